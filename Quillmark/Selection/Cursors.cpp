/*
 * Builds a cursor once, in a static's initialiser, by stacking shifted black copies of a symbol
 * under a white one.
 */
#include "Quillmark/Selection/Cursors.h"

#include "Platform/Symbols.h"
#include "Quillmark/Selection/ColorHelpers.h"

#include <QPainter>
#include <QPixmap>

namespace pelmot::Cursors {

const QCursor& camera()
{
    static const QCursor cursor = [] {
        QPixmap canvas(28, 24);
        canvas.fill(Qt::transparent);
        const QPixmap symbol = platform::Symbols::pixmap(QStringLiteral("camera.fill"), 16, Qt::white);
        if (!symbol.isNull()) {
            const QRect inner = canvas.rect().adjusted(3, 3, -3, -3);
            const QPixmap outline = ColorHelpers::tinted(symbol, Qt::black);
            QPainter painter(&canvas);
            // The white copy must come last: it covers the middle and leaves a one-pixel black
            // rim.
            for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
                painter.drawPixmap(inner.translated(offset), outline);
            painter.drawPixmap(inner, ColorHelpers::tinted(symbol, Qt::white));
        }
        // The hot spot is the canvas centre: 28 / 2 = 14, 24 / 2 = 12.
        return QCursor(canvas, 14, 12);
    }();
    return cursor;
}

} // namespace pelmot::Cursors
