/*
 * Repeats one small rect element into an SVG text, then packs that same text into a gzip stream in
 * memory.
 */
#include "support/CompressedDrawing.h"

#include <zlib.h>

namespace pelmot::test {

QByteArray plainDrawing(int squares)
{
    QByteArray drawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)");
    const QByteArray square(R"(<rect width="1" height="1"/>)");
    // The 6 is the length of the closing tag, so the appends below need no further allocation.
    drawing.reserve(drawing.size() + square.size() * squares + 6);
    for (int i = 0; i < squares; ++i)
        drawing += square;
    drawing += "</svg>";
    return drawing;
}

QByteArray compressedDrawing(int squares)
{
    QByteArray drawing = plainDrawing(squares);
    z_stream stream{};
    // 16 over the window bits asks for a gzip wrapper rather than zlib's own.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst case for this stream's settings, so a single Z_FINISH call has
    // room to end the stream; total_out then trims the buffer to what was written.
    QByteArray compressed(qsizetype(deflateBound(&stream, uLong(drawing.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(drawing.data());
    stream.avail_in = uInt(drawing.size());
    stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
    stream.avail_out = uInt(compressed.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    compressed.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return done ? compressed : QByteArray();
}

} // namespace pelmot::test
