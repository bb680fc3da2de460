#pragma once

#include <QByteArray>

namespace pelmot::test {

// A 64 × 64 vector drawing of `squares` one-pixel squares, gzip-compressed as a drawing file
// whose name ends in "z" is. Compression makes it tiny: 600 000 squares take some 40 kB, which a
// vector reader inflates and parses into a few hundred megabytes over several seconds merely to
// tell the drawing's size.
QByteArray compressedDrawing(int squares);
// The same drawing uncompressed.
QByteArray plainDrawing(int squares);

} // namespace pelmot::test
