#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <expected>
#include <vector>

class QPainter;

namespace pelmot {

// The application icon, drawn in code: a dark lens with six coloured shutter blades around a
// hexagonal aperture. Geometry is in a y-up space, like the rest of the model.
namespace AppIconArt {

// The six blade outlines around the hexagon of radius `inner`, out to the circle of radius `outer`.
std::vector<QPainterPath> blades(QPointF center, double outer, double inner, double rotation);
QPainterPath hexagon(QPointF center, double radius, double rotation);

// Draws the icon into `rect` of a painter whose coordinates grow upwards.
void draw(QPainter& painter, const QRectF& rect);
// The icon rendered at `pixels` × `pixels`.
QImage image(int pixels);

struct ExportError {
    QString message;
};
// Writes the ten PNG files of an icon set (16…512 points at scales 1 and 2) into `folder`,
// creating it when missing.
std::expected<void, ExportError> exportTo(const QString& folder);

// Makes the drawn icon the window icon of every window of the application, unless the icon theme
// has Pelmot's own installed icon, which is then used instead.
void useAsWindowIconUnlessInstalled();

// Turns a painter into the y-up space the drawing is specified in, for a target `height` high.
void flipVertically(QPainter& painter, double height);

} // namespace AppIconArt
} // namespace pelmot
