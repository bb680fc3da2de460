#include "Quillmark/Shared/AreaScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelmot {

namespace {

// Where each source pixel of a line of `from` goes in a line of `to`: the new pixel it starts in,
// its weight there and its weight in the next one, in 256ths of a new pixel, so that the weights
// each new pixel gathers add up to exactly 256.
struct Taps {
    std::vector<int> first;
    std::vector<uint32_t> here;
    std::vector<uint32_t> next;
};

Taps taps(int from, int to)
{
    const double step = double(from) / to;
    const auto at = [step](double position) { return int64_t(std::llround(position * 256 / step)); };
    Taps t;
    t.first.resize(std::size_t(from));
    t.here.resize(std::size_t(from));
    t.next.resize(std::size_t(from));
    for (int i = 0; i < from; ++i) {
        const int first = std::min(int(i / step), to - 1);
        const double boundary = std::min(double(i + 1), (first + 1) * step);
        t.first[std::size_t(i)] = first;
        t.here[std::size_t(i)] = uint32_t(at(boundary) - at(i));
        t.next[std::size_t(i)] = uint32_t(at(i + 1) - at(boundary));
    }
    return t;
}

// Sums of pixels weighted in 256ths, two channels a word: red and blue, alpha and green. A new
// pixel's weights add up to 256, so no channel's sum outgrows its half of the word.
struct Sums {
    explicit Sums(int width) : redBlue(std::size_t(width) + 1), alphaGreen(std::size_t(width) + 1) {}

    void add(std::size_t at, QRgb pixel, uint32_t weight)
    {
        redBlue[at] += (pixel & 0x00ff00ffu) * weight;
        alphaGreen[at] += ((pixel >> 8) & 0x00ff00ffu) * weight;
    }
    QRgb pixel(std::size_t at) const
    {
        return (((redBlue[at] + 0x00800080u) >> 8) & 0x00ff00ffu) | ((alphaGreen[at] + 0x00800080u) & 0xff00ff00u);
    }
    void clear()
    {
        std::ranges::fill(redBlue, 0u);
        std::ranges::fill(alphaGreen, 0u);
    }

    std::vector<uint32_t> redBlue;
    std::vector<uint32_t> alphaGreen;
};

} // namespace

QImage areaScaled(const QImage& picture, QSize size)
{
    const QImage source = picture.format() == QImage::Format_RGB32
            || picture.format() == QImage::Format_ARGB32_Premultiplied
        ? picture
        : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = std::clamp(size.width(), 1, std::max(1, source.width()));
    const int height = std::clamp(size.height(), 1, std::max(1, source.height()));
    QImage scaled(width, height, source.format());
    if (source.isNull() || scaled.isNull())
        return {};
    scaled.setDevicePixelRatio(source.devicePixelRatio());
    const Taps across = taps(source.width(), width);
    const Taps down = taps(source.height(), height);

    // Each source line is gathered across into `line`, then into the new line it starts in and
    // the one after.
    Sums line(width);
    Sums rows[2] = {Sums(width), Sums(width)};
    int current = 0;
    const auto finishRow = [&] {
        auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(current++));
        for (int x = 0; x < width; ++x)
            out[x] = rows[0].pixel(std::size_t(x));
        std::swap(rows[0], rows[1]);
        rows[1].clear();
    };
    for (int y = 0; y < source.height(); ++y) {
        line.clear();
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const auto first = std::size_t(across.first[std::size_t(x)]);
            line.add(first, in[x], across.here[std::size_t(x)]);
            line.add(first + 1, in[x], across.next[std::size_t(x)]);
        }
        while (current < down.first[std::size_t(y)])
            finishRow();
        for (int x = 0; x < width; ++x) {
            const QRgb gathered = line.pixel(std::size_t(x));
            rows[0].add(std::size_t(x), gathered, down.here[std::size_t(y)]);
            rows[1].add(std::size_t(x), gathered, down.next[std::size_t(y)]);
        }
    }
    while (current < height)
        finishRow();
    return scaled;
}

} // namespace pelmot
