/*
 * Fits a stored picture's size to bounds that apply after its quarter turn, and makes that turn.
 */
#include "RecordingKit/PictureTurn.h"

#include <QTransform>

namespace pelmot {

QSize PictureTurn::storedSizeFitting(QSize stored, QSize bounds) const
{
    QSize shown = sideways() ? stored.transposed() : stored;
    if (shown.width() > bounds.width() || shown.height() > bounds.height())
        shown = shown.scaled(bounds, Qt::KeepAspectRatio);
    // Scaling rounds a thin side down to nothing: 4000x1 within 100x100 becomes 100x0, raised here
    // to 100x1.
    shown = shown.expandedTo(QSize(1, 1));
    return sideways() ? shown.transposed() : shown;
}

QImage PictureTurn::applied(const QImage& picture) const
{
    if (clockwise == 0 || picture.isNull())
        return picture;
    return picture.transformed(QTransform().rotate(clockwise));
}

} // namespace pelmot
