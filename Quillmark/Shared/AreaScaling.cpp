#include "Quillmark/Shared/AreaScaling.h"

#include "Platform/FreshPages.h"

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
    // The memory of a picture this large is new, and each of its lines would stop for its pages.
    platform::prepareForWriting(scaled.bits(), std::size_t(scaled.sizeInBytes()));
    scaled.setDevicePixelRatio(source.devicePixelRatio());
    const Taps horizontal = taps(source.width(), width);
    const Taps vertical = taps(source.height(), height);

    // Source lines are gathered down into the new line they start in and the one after, a whole
    // line at a time; a finished line is then gathered across.
    Sums rows[2] = {Sums(source.width()), Sums(source.width())};
    std::vector<QRgb> gathered(std::size_t(source.width()));
    Sums across(width);
    int current = 0;
    const auto finishRow = [&] {
        for (std::size_t x = 0; x < gathered.size(); ++x)
            gathered[x] = rows[0].pixel(x);
        across.clear();
        for (std::size_t x = 0; x < gathered.size(); ++x) {
            const auto first = std::size_t(horizontal.first[x]);
            across.add(first, gathered[x], horizontal.here[x]);
            if (horizontal.next[x] != 0)
                across.add(first + 1, gathered[x], horizontal.next[x]);
        }
        auto* out = reinterpret_cast<QRgb*>(scaled.scanLine(current++));
        for (int x = 0; x < width; ++x)
            out[x] = across.pixel(std::size_t(x));
        std::swap(rows[0], rows[1]);
        rows[1].clear();
    };
    for (int y = 0; y < source.height(); ++y) {
        while (current < vertical.first[std::size_t(y)])
            finishRow();
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const uint32_t here = vertical.here[std::size_t(y)];
        const uint32_t next = vertical.next[std::size_t(y)];
        // Most lines lie inside one new line: they add nothing to the next.
        for (std::size_t x = 0; x < gathered.size(); ++x)
            rows[0].add(x, in[x], here);
        if (next != 0)
            for (std::size_t x = 0; x < gathered.size(); ++x)
                rows[1].add(x, in[x], next);
    }
    while (current < height)
        finishRow();
    return scaled;
}

} // namespace pelmot
