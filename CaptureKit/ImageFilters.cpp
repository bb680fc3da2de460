/*
 * Pixelates images and blurs images or alpha masks, working on raw bytes and splitting large jobs
 * across threads. A blur runs three box passes along the rows and then three down the columns,
 * each keeping a running sum that gains one sample and drops one per step, so the work per pixel
 * does not grow with sigma. The entry points first bring the image to a layout the byte loops
 * expect; plain row pointers are then taken on the calling thread before parallel work starts on
 * separate rows or byte columns.
 */
#include "CaptureKit/ImageFilters.h"

#include "CaptureKit/SharedWork.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pelmot::ImageFilters {

namespace {

// Three successive box blurs approximate a Gaussian closely; the widths follow the usual
// derivation from the target variance.
std::array<int, 3> boxRadii(double sigma)
{
    // Widths are odd so that each box has a centre pixel. For sigma 3 the ideal width is about
    // 6.08, so lower is 5 and upper 7; mIdeal is 1.5, m is 2, and the radii are 2, 2 and 3. A very
    // small sigma such as 0.1 yields three zero radii, which leave the pixels unchanged.
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double mIdeal = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// Division by the box width through a 32-bit fixed-point reciprocal, rounded to nearest.
struct Divider {
    // The added 1 makes up for the truncated reciprocal. For width 3 and sum 5, half raises the
    // sum to 6 and the result is 2; with the reciprocal one lower, the product would fall just
    // short of 2 and give 1.
    explicit Divider(int d) : reciprocal((std::uint64_t(1) << 32) / std::uint64_t(d) + 1), half(std::uint32_t(d / 2)) {}
    std::uint8_t operator()(std::uint32_t sum) const
    {
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(((sum + half) * reciprocal) >> 32, 255));
    }
    std::uint64_t reciprocal;
    std::uint32_t half;
};

// What lies beyond the border: clamp repeats the outermost pixel, transparent counts as zero.
enum class Edge { clamp, transparent };

// Blurs one row of C interleaved channels. src and dst must not overlap, because the sample
// leaving the window at x - r is read after that position of dst has been written.
template <int C, Edge edge>
void boxRow(const std::uint8_t* src, std::uint8_t* dst, int w, int r)
{
    const Divider divide(2 * r + 1);
    const auto at = [&](int x, int c) -> std::uint32_t {
        if constexpr (edge == Edge::transparent) {
            if (x < 0 || x >= w)
                return 0;
        }
        return src[std::clamp(x, 0, w - 1) * C + c];
    };
    std::uint32_t sum[C];
    for (int c = 0; c < C; ++c) {
        sum[c] = 0;
        for (int k = -r; k <= r; ++k)
            sum[c] += at(k, c);
    }
    const auto edgeStep = [&](int x) {
        for (int c = 0; c < C; ++c) {
            dst[x * C + c] = divide(sum[c]);
            // The difference may wrap below zero in unsigned arithmetic, but the sum wraps back
            // with it and stays exact.
            sum[c] += at(x + r + 1, c) - at(x - r, c);
        }
    };
    // Only the first and last r pixels read past the row; the stretch between needs no checks.
    const int safeBegin = std::min(r, w), safeEnd = std::max(safeBegin, w - r - 1);
    // With w = 10 and r = 2 the unchecked loop covers x = 2 to 6, and its furthest read, x + r +
    // 1, is 9, the last pixel. A row too short for the window is handled by edgeStep alone.
    int x = 0;
    for (; x < safeBegin; ++x)
        edgeStep(x);
    for (; x < safeEnd; ++x) {
        const std::uint8_t* add = src + (x + r + 1) * C;
        const std::uint8_t* sub = src + (x - r) * C;
        for (int c = 0; c < C; ++c) {
            dst[x * C + c] = divide(sum[c]);
            sum[c] += std::uint32_t(add[c]) - sub[c];
        }
    }
    for (; x < w; ++x)
        edgeStep(x);
}

// Rows of an image as plain pointers, taken once: QImage::scanLine() may detach and counts its
// detaches, which must not happen from several threads at once.
struct Rows {
    explicit Rows(QImage& image) : bits(image.bits()), stride(image.bytesPerLine()), height(image.height()) {}
    std::uint8_t* operator[](int y) const { return bits + qsizetype(y) * stride; }
    std::uint8_t* bits;
    qsizetype stride;
    int height;
};

// Blurs the byte columns from begin up to end, going row by row with one running sum per column,
// which reads memory in order instead of jumping a whole row per sample. src and dst must be
// different images, for the same reason as in boxRow. sums is scratch space that the caller keeps
// between passes.
template <Edge edge>
void boxColumns(const Rows& src, const Rows& dst, int begin, int end, int r, std::vector<std::uint32_t>& sums)
{
    const int h = src.height;
    const Divider divide(2 * r + 1);
    const int n = end - begin;
    sums.assign(std::size_t(n), 0);
    // Stands in for rows outside the image. It must be at least as long as the range being
    // blurred; separableBlur passes at most 1024 bytes.
    static const std::vector<std::uint8_t> zeros(1 << 16, 0);
    const auto row = [&](int y) -> const std::uint8_t* {
        if constexpr (edge == Edge::transparent) {
            if (y < 0 || y >= h)
                return zeros.data();
        }
        return src[std::clamp(y, 0, h - 1)] + begin;
    };
    for (int k = -r; k <= r; ++k) {
        const std::uint8_t* line = row(k);
        for (int i = 0; i < n; ++i)
            sums[std::size_t(i)] += line[i];
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = dst[y] + begin;
        const std::uint8_t* add = row(y + r + 1);
        const std::uint8_t* sub = row(y - r);
        for (int i = 0; i < n; ++i) {
            out[i] = divide(sums[std::size_t(i)]);
            sums[std::size_t(i)] += std::uint32_t(add[i]) - sub[i];
        }
    }
}

// Small images are worked inline: handing their few rows to the pool costs more than it saves.
template <typename F>
void parallelFor(int count, qsizetype workPerItem, F&& body)
{
    // The product is an estimate in bytes touched, and below 262144 the loop stays on the calling
    // thread. Otherwise body is captured by reference, so this relies on run returning only after
    // the last call has ended.
    if (qsizetype(count) * workPerItem < (qsizetype(1) << 18)) {
        for (int i = 0; i < count; ++i)
            body(i);
        return;
    }
    SharedWork::run(count, [&body](int i) { body(i); });
}

// Blurs `image` in place, with `other` (same size and format) as the buffer between passes.
template <int C, Edge edge>
void separableBlur(QImage& image, QImage& other, double sigma)
{
    const std::array<int, 3> radii = boxRadii(sigma);
    const int w = image.width(), h = image.height();

    const Rows rows(image);
    constexpr int rowsPerChunk = 16;
    // The count is rounded up, so 50 rows make four chunks, the last with two rows. The three
    // passes go from the line to a, to b and back to the line, so no pass reads what it is
    // writing.
    parallelFor((h + rowsPerChunk - 1) / rowsPerChunk, qsizetype(w) * C * rowsPerChunk, [&](int chunk) {
        std::vector<std::uint8_t> a(std::size_t(w) * C), b(std::size_t(w) * C);
        for (int y = chunk * rowsPerChunk; y < std::min(h, (chunk + 1) * rowsPerChunk); ++y) {
            std::uint8_t* line = rows[y];
            boxRow<C, edge>(line, a.data(), w, radii[0]);
            boxRow<C, edge>(a.data(), b.data(), w, radii[1]);
            boxRow<C, edge>(b.data(), line, w, radii[2]);
        }
    });

    const Rows otherRows(other);
    const int bytes = w * C;
    constexpr int stripe = 1024;
    // Columns do not depend on each other, so a stripe can run all three passes without waiting
    // for its neighbours, even if its border splits a pixel. The passes alternate between the
    // images, and as their number is odd the finished blur ends up in other, while image holds an
    // intermediate result.
    parallelFor((bytes + stripe - 1) / stripe, qsizetype(stripe) * h, [&](int index) {
        const int begin = index * stripe, end = std::min(bytes, begin + stripe);
        std::vector<std::uint32_t> sums;
        boxColumns<edge>(rows, otherRows, begin, end, radii[0], sums);
        boxColumns<edge>(otherRows, rows, begin, end, radii[1], sums);
        boxColumns<edge>(rows, otherRows, begin, end, radii[2], sums);
    });
}

// Gives the filters four bytes per pixel. Premultiplied alpha lets each byte be averaged on its
// own without the colour of transparent pixels bleeding into visible ones.
QImage workingCopy(const QImage& image)
{
    QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        format = QImage::Format_ARGB32_Premultiplied;
    QImage copy = image.convertToFormat(format);
    // A conversion to the same format shares the pixels; the filters write in place.
    copy.detach();
    return copy;
}

} // namespace

QImage pixelated(const QImage& image, int block)
{
    if (image.isNull() || block < 1)
        return {};
    QImage result = workingCopy(image);
    if (result.isNull())
        return {};
    const int w = result.width(), h = result.height();
    const Rows rows(result);
    const int bands = (h + block - 1) / block;
    parallelFor(bands, qsizetype(w) * block, [&](int band) {
        // Bands are counted from the bottom edge, where the grid starts.
        const int y1 = h - band * block, y0 = std::max(0, y1 - block);
        for (int x0 = 0; x0 < w; x0 += block) {
            const int x1 = std::min(w, x0 + block);
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* line = rows[y] + x0 * 4;
                for (int i = 0; i < (x1 - x0) * 4; i += 4) {
                    sum[0] += line[i];
                    sum[1] += line[i + 1];
                    sum[2] += line[i + 2];
                    sum[3] += line[i + 3];
                }
            }
            // Half the count is added before dividing to round to nearest, so a sum of 10 over 4
            // pixels gives 3. The sums are 64-bit because a block of about 16.8 million bright
            // pixels would overflow 32 bits.
            const std::uint64_t count = std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0);
            std::uint8_t average[4];
            for (int c = 0; c < 4; ++c)
                average[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            for (int y = y0; y < y1; ++y) {
                std::uint8_t* line = rows[y] + x0 * 4;
                for (int i = 0; i < (x1 - x0) * 4; i += 4)
                    std::copy(average, average + 4, line + i);
            }
        }
    });
    return result;
}

QImage gaussianBlurred(const QImage& image, double sigma)
{
    if (image.isNull())
        return {};
    QImage result = workingCopy(image);
    // Written as a negation so that a NaN sigma is caught along with zero and negative ones; the
    // copy is then returned unblurred.
    if (result.isNull() || !(sigma > 0))
        return result;
    QImage other(result.size(), result.format());
    if (other.isNull())
        return {};
    separableBlur<4, Edge::clamp>(result, other, sigma);
    // The blurred pixels are in other, which was created without a colour space, so it takes over
    // the source's.
    other.setColorSpace(result.colorSpace());
    return other;
}

void blurAlphaMask(QImage& mask, double sigma)
{
    if (mask.format() != QImage::Format_Alpha8)
        mask = mask.convertToFormat(QImage::Format_Alpha8);
    if (mask.isNull() || !(sigma > 0))
        return;
    // Shadows blur a mask per mark on every frame; one buffer per thread spares the allocations.
    thread_local std::vector<std::uint8_t> scratch;
    const qsizetype stride = mask.bytesPerLine();
    // The buffer only ever grows, so masks of varying size do not shrink and refill it. The image
    // below borrows this memory and has the mask's own stride.
    scratch.resize(std::size_t(std::max<qsizetype>(qsizetype(scratch.size()), stride * mask.height())));
    QImage other(scratch.data(), mask.width(), mask.height(), stride, QImage::Format_Alpha8);
    separableBlur<1, Edge::transparent>(mask, other, sigma);
    const Rows target(mask);
    // The blur ended in the scratch buffer, so it is copied back, leaving out the padding at the
    // end of each row.
    for (int y = 0; y < mask.height(); ++y)
        std::memcpy(target[y], other.constScanLine(y), std::size_t(mask.width()));
}

} // namespace pelmot::ImageFilters
