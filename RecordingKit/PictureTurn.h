#pragma once

#include <QImage>
#include <QSize>

namespace pelmot {

// The quarter turn that players give a track's pictures, clockwise: 0, 90, 180 or 270 degrees. A
// picture is scaled as stored and turned afterwards, so that it is scaled only once.
struct PictureTurn {
    int clockwise = 0;

    bool sideways() const { return clockwise % 180 != 0; }
    // The stored size to scale a picture of `stored` pixels to, so that once turned it fits
    // `bounds`, never enlarged and never empty.
    QSize storedSizeFitting(QSize stored, QSize bounds) const;
    QImage applied(const QImage& picture) const;
};

} // namespace pelmot
