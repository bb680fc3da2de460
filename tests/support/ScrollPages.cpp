/*
 * Paints the pages that tests scroll, the frames a window over them would show, and their sideways
 * form. makeScrollPage draws all its randomness from one seeded generator, so a test can ask for
 * the same page again; scrollFrame then cuts a view out of it. Every image written here is
 * Format_RGB32, which is what allows its scan lines to be addressed as QRgb arrays.
 */
#include "support/ScrollPages.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace pelmot::test {

QImage makeScrollPage(int rows, int width, std::uint32_t seed)
{
    QImage page(width, rows, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> channel(0, 255);
    for (int y = 0; y < rows; ++y) {
        const QRgb colour = qRgb(channel(random), channel(random), channel(random));
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        std::fill(line, line + width, colour);
    }
    // Blocks may begin up to 40 pixels left of or above the page, hence the clipping below. With
    // x0 = -40 and a width of 8, x1 is -32; both ends of the fill become 0 and nothing is written
    // before the line.
    std::uniform_int_distribution<int> left(-40, width), top(-40, rows), wide(8, 160), high(2, 40);
    const int blocks = rows * width / 1500;
    for (int i = 0; i < blocks; ++i) {
        const int x0 = left(random), y0 = top(random);
        const int x1 = std::min(width, x0 + wide(random)), y1 = std::min(rows, y0 + high(random));
        const QRgb colour = qRgb(channel(random), channel(random), channel(random));
        for (int y = std::max(0, y0); y < y1; ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            std::fill(line + std::max(0, x0), line + std::max(0, x1), colour);
        }
    }
    return page;
}

QImage scrollFrame(const QImage& page, int header, int footer, int frameRows, double position)
{
    QImage frame(page.width(), frameRows, QImage::Format_RGB32);
    const auto pageRow = [&](int y) { return reinterpret_cast<const QRgb*>(page.constScanLine(y)); };
    const auto copyRow = [&](int to, int from) {
        std::copy_n(pageRow(from), page.width(), reinterpret_cast<QRgb*>(frame.scanLine(to)));
    };
    for (int y = 0; y < header; ++y)
        copyRow(y, y);
    for (int y = 0; y < footer; ++y)
        copyRow(frameRows - footer + y, page.height() - footer + y);

    // Position 12.25 gives whole 12 and part 0.25, so frame row 20 mixes page row 32 at 0.75 with
    // row 33 at 0.25.
    const int whole = int(std::floor(position));
    const double part = position - whole;
    for (int y = header; y < frameRows - footer; ++y) {
        const int from = y + whole;
        if (part == 0) {
            copyRow(y, from);
            continue;
        }
        const QRgb* a = pageRow(from);
        // The limit keeps footer rows out of the mix. The first row has no such limit, so position
        // must stay between 0 and page.height() - frameRows.
        const QRgb* b = pageRow(std::min(from + 1, page.height() - footer - 1));
        auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const auto mix = [&](int u, int v) { return int(std::lround(u * (1 - part) + v * part)); };
        for (int x = 0; x < page.width(); ++x)
            out[x] = qRgb(mix(qRed(a[x]), qRed(b[x])), mix(qGreen(a[x]), qGreen(b[x])),
                          mix(qBlue(a[x]), qBlue(b[x])));
    }
    return frame;
}

QImage transposed(const QImage& image)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage result(source.height(), source.width(), QImage::Format_RGB32);
    uchar* out = result.bits();
    const qsizetype stride = result.bytesPerLine();
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            reinterpret_cast<QRgb*>(out + x * stride)[y] = in[x];
    }
    return result;
}

} // namespace pelmot::test
