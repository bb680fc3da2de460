#pragma once

#include <QByteArray>

namespace pelmot::test {

// A PNG whose header declares `width` × `height` RGB pixels of `bitDepth` bits a channel and
// carries one tiny data chunk: enough for a reader to learn the size, nowhere near enough pixels.
QByteArray declaredPNG(quint32 width, quint32 height, int bitDepth = 8);

// A whole, valid PNG of `width` × `height` RGB pixels of `bitDepth` (8 or 16) bits a channel, all
// of one mid grey: however large, it is small and quick to write and to decode.
QByteArray plainPNG(quint32 width, quint32 height, int bitDepth);

// A GIF's header with its logical screen and an empty global palette, and no picture.
QByteArray declaredGIF(quint16 width, quint16 height);

} // namespace pelmot::test
