#pragma once

#include <QImage>
#include <QSize>

namespace pelmot {

// `picture` shrunk to `size` (no larger than the picture in either direction), each new pixel the
// average of the area of the picture it covers, on the calling thread alone. Qt's smooth scaling
// does the same, but splits a large picture across its GUI thread pool and wakes a thread per
// core, each created anew after half a minute idle, for a few milliseconds of work. Pictures
// with an alpha channel are averaged premultiplied.
QImage areaScaled(const QImage& picture, QSize size);

} // namespace pelmot
