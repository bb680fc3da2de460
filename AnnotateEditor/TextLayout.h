#pragma once

#include "AnnotateEditor/AnnotationStyle.h"
#include "Platform/Geometry.h"

#include <QFont>
#include <QPainterPath>
#include <QString>

class QPaintDevice;
class QPainter;

namespace pelmot {

// Measuring and drawing text marks. Lengths are canvas pixels; `scale` turns the style's point
// sizes into them. The same measures serve the mark's bounds and the inline text editor, so what
// is typed lines up with what is drawn.
namespace TextLayout {
// The bold interface font at `pixelSize` pixels (fractional sizes kept), for measuring and drawing
// here, where a point is a pixel.
QFont font(double pixelSize);
// The same font at `pixelSize` pixels of `device`, which counts its points at its own resolution.
QFont font(double pixelSize, const QPaintDevice& device);
// The space between the box's edge and the text, per side.
Size padding(const AnnotationStyle& style, double scale);
// The text alone; lines break only at line breaks, and an empty text measures like " ".
Size textSize(const QString& text, const AnnotationStyle& style, double scale);
// The whole mark, padding included.
Size size(const QString& text, const AnnotationStyle& style, double scale);
// The glyph outlines of the text with its first line's top-left corner at `origin`.
QPainterPath glyphPath(const QString& text, double pixelSize, Point origin);
// Draws a text mark whose box has its top-left corner at `at`.
void draw(const QString& text, const AnnotationStyle& style, double scale, Point at, QPainter& painter);
} // namespace TextLayout

} // namespace pelmot
