#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace pelmot {

// A capsule with an optional symbol and a text, drawn with its top-left corner at `origin`; a
// text too long for `maxWidth` (longer in some languages) is cut with an ellipsis. The badges and
// marks over the history previews are all drawn this way.
QRectF paintCapsule(QPainter& painter, QPointF origin, const QString& symbol, const QString& fullText, const QFont& font,
                    const QColor& fill, const QColor& ink, QMarginsF padding, double maxWidth = 178);

QFont semiboldFont(double pointSize);

} // namespace pelmot
