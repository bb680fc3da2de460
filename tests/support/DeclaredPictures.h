#pragma once

#include <QByteArray>

namespace pelmot::test {

// A PNG whose header declares `width` × `height` and carries one tiny data chunk: enough for a
// reader to learn the size, nowhere near enough pixels.
QByteArray declaredPNG(quint32 width, quint32 height);

// A GIF's header with its logical screen and an empty global palette, and no picture.
QByteArray declaredGIF(quint16 width, quint16 height);

} // namespace pelmot::test
