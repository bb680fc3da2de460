#include "CaptureKit/ScrollShiftSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pelmot {

namespace {

constexpr int bins = ScrollShiftSearch::bins;
constexpr float infinity = std::numeric_limits<float>::infinity();

// Lines are compared in chunks so that the inner loop stays branch-free (and vectorises) while a
// clearly different line still stops early.
constexpr int chunkPixels = 64;

inline int channelDifference(std::uint32_t x, std::uint32_t y, int shift)
{
    return std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF));
}

inline int pixelDiffers(std::uint32_t x, std::uint32_t y)
{
    constexpr int limit = ScrollShiftSearch::channelTolerance;
    return (channelDifference(x, y, 0) > limit) | (channelDifference(x, y, 8) > limit)
        | (channelDifference(x, y, 16) > limit);
}

inline std::uint32_t blend(std::uint32_t a, std::uint32_t b)
{
    // Per-byte (a + b + 1) / 2 without unpacking: the carry-free average rounded up.
    return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

int countDiffering(const std::uint32_t* a, const std::uint32_t* b, int count)
{
    int differing = 0;
    for (int i = 0; i < count; ++i)
        differing += pixelDiffers(a[i], b[i]);
    return differing;
}

int countDifferingFromBlend(const std::uint32_t* line, const std::uint32_t* a, const std::uint32_t* b,
                            int count)
{
    int differing = 0;
    for (int i = 0; i < count; ++i)
        differing += pixelDiffers(line[i], blend(a[i], b[i]));
    return differing;
}

float squaredDistance(const float* a, const float* b, int count)
{
    // Independent partial sums let the compiler keep several vector lanes busy.
    float partial[16] = {};
    int i = 0;
    for (; i + 16 <= count; i += 16)
        for (int j = 0; j < 16; ++j) {
            const float d = a[i + j] - b[i + j];
            partial[j] += d * d;
        }
    float sum = 0;
    for (; i < count; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    for (float p : partial)
        sum += p;
    return sum;
}

// Mean squared profile difference of the overlap of a region of `count` lines starting at `base`
// when the new frame is moved by `shift` against the reference; lower is better.
float score(const std::vector<float>& reference, const std::vector<float>& next, int base, int count,
            int shift)
{
    const int overlap = count - std::abs(shift);
    if (overlap <= 0)
        return infinity;
    const float* q = next.data() + std::size_t(base + std::max(0, -shift)) * bins;
    const float* p = reference.data() + std::size_t(base + std::max(0, shift)) * bins;
    return squaredDistance(q, p, overlap * bins) / (float(overlap) * bins);
}

struct Candidate {
    int shift;
    float score;
};

void sortByScore(std::vector<Candidate>& candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
}

} // namespace

ScrollShiftSearch::ScrollShiftSearch(int lineCount, int lineLength)
    : m_lineCount(std::max(0, lineCount))
    , m_lineLength(std::max(0, lineLength))
    , m_allowance(std::max(1, 3 * m_lineLength / 100))
{
}

std::vector<float> ScrollShiftSearch::profile(std::span<const std::uint32_t> pixels, int lines, int length)
{
    std::vector<float> result;
    profile(pixels, lines, length, result);
    return result;
}

void ScrollShiftSearch::profile(std::span<const std::uint32_t> pixels, int lines, int length,
                                std::vector<float>& result)
{
    result.assign(std::size_t(std::max(0, lines)) * bins, 0.0f);
    if (lines <= 0 || length <= 0 || pixels.size() < std::size_t(lines) * std::size_t(length))
        return;
    int edges[bins + 1];
    for (int b = 0; b <= bins; ++b)
        edges[b] = int(std::int64_t(b) * length / bins);
    for (int i = 0; i < lines; ++i) {
        const std::uint32_t* line = pixels.data() + std::size_t(i) * length;
        float* out = result.data() + std::size_t(i) * bins;
        for (int b = 0; b < bins; ++b) {
            const int from = edges[b];
            const int to = edges[b + 1];
            if (to <= from)
                continue;
            std::uint32_t sum = 0;
            for (int x = from; x < to; ++x) {
                const std::uint32_t p = line[x];
                sum += (p & 0xFF) + ((p >> 7) & 0x1FE) + ((p >> 16) & 0xFF);
            }
            out[b] = float(double(sum) / (4.0 * (to - from)));
        }
    }
}

std::vector<float> ScrollShiftSearch::downsample(std::span<const float> profile, int from, int lines,
                                                 int factor)
{
    std::vector<float> result(std::size_t(std::max(0, lines)) * bins, 0.0f);
    if (lines <= 0)
        return result;
    if (factor <= 1) {
        std::copy_n(profile.begin() + std::size_t(from) * bins, result.size(), result.begin());
        return result;
    }
    const float scale = 1.0f / float(factor);
    for (int j = 0; j < lines; ++j) {
        float* out = result.data() + std::size_t(j) * bins;
        for (int i = 0; i < factor; ++i) {
            const float* in = profile.data() + std::size_t(from + j * factor + i) * bins;
            for (int b = 0; b < bins; ++b)
                out[b] += in[b];
        }
        for (int b = 0; b < bins; ++b)
            out[b] *= scale;
    }
    return result;
}

bool ScrollShiftSearch::linesMatch(const std::uint32_t* a, const std::uint32_t* b) const
{
    if (std::memcmp(a, b, std::size_t(m_lineLength) * sizeof(std::uint32_t)) == 0)
        return true;
    int differing = 0;
    for (int x = 0; x < m_lineLength; x += chunkPixels) {
        differing += countDiffering(a + x, b + x, std::min(chunkPixels, m_lineLength - x));
        if (differing > m_allowance)
            return false;
    }
    return true;
}

bool ScrollShiftSearch::linesMatchBlend(const std::uint32_t* line, const std::uint32_t* a,
                                        const std::uint32_t* b) const
{
    int differing = 0;
    for (int x = 0; x < m_lineLength; x += chunkPixels) {
        differing += countDifferingFromBlend(line + x, a + x, b + x, std::min(chunkPixels, m_lineLength - x));
        if (differing > m_allowance)
            return false;
    }
    return true;
}

bool ScrollShiftSearch::verify(const ScrollFrame& reference, const ScrollFrame& next, int header,
                               int footer, int shift) const
{
    const int n = m_lineCount;
    const int start = header + std::max(0, -shift);
    const int end = n - footer - std::max(0, shift);
    if (start >= end)
        return false;
    const int span = end - start;
    const int step = span < 256 ? 1 : span / 256;
    const auto line = [this](const ScrollFrame& frame, int index) {
        return frame.pixels.data() + std::size_t(index) * m_lineLength;
    };

    std::vector<bool> matches;
    matches.reserve(std::size_t(span / step + 1));
    for (int y = start; y < end; y += step) {
        const int x = y + shift;
        const bool matched = linesMatch(line(next, y), line(reference, x))
            || (x + 1 < n && linesMatchBlend(line(next, y), line(reference, x), line(reference, x + 1)))
            || (x >= 1 && linesMatchBlend(line(next, y), line(reference, x - 1), line(reference, x)))
            || (y + 1 < n && linesMatchBlend(line(reference, x), line(next, y), line(next, y + 1)))
            || (y >= 1 && linesMatchBlend(line(reference, x), line(next, y - 1), line(next, y)));
        matches.push_back(matched);
    }

    const int c = int(matches.size());
    const int m = int(std::count(matches.begin(), matches.end(), true));
    if (100 * m >= 85 * c)
        return true;

    const auto firstMatch = std::find(matches.begin(), matches.end(), true);
    const int leading = int(firstMatch - matches.begin());
    const int trailing = m == 0 ? 0 : int(std::find(matches.rbegin(), matches.rend(), true) - matches.rbegin());
    const int window = c - leading - trailing;
    return 3 * leading <= c && 3 * trailing <= c && 2 * window > c - 1 && 100 * m >= 85 * window;
}

std::optional<ScrollShiftSearch::Shift> ScrollShiftSearch::findShift(const ScrollFrame& reference,
                                                                     const ScrollFrame& next, int header,
                                                                     int footer) const
{
    const int n = m_lineCount - header - footer;
    const int margin = n < 64 ? 8 : n / 8;
    const int maxShift = n - margin;
    if (maxShift < 1)
        return std::nullopt;

    // Above 127 movable lines the coarse pass compares averages of four lines, which is enough to
    // find the neighbourhood of the answer at a sixteenth of the cost.
    const int factor = n > 127 ? 4 : 1;
    const int coarseLines = n / factor;
    const int coarseMax = maxShift / factor;
    const auto coarseReference = downsample(reference.profile, header, coarseLines, factor);
    const auto coarseNext = downsample(next.profile, header, coarseLines, factor);

    std::vector<Candidate> coarse;
    coarse.reserve(std::size_t(2 * coarseMax + 1));
    for (int s = -coarseMax; s <= coarseMax; ++s)
        coarse.push_back({s, score(coarseReference, coarseNext, 0, coarseLines, s)});
    sortByScore(coarse);

    std::vector<int> chosen;
    for (const Candidate& candidate : coarse) {
        const bool nearChosen = std::any_of(chosen.begin(), chosen.end(),
                                            [&](int taken) { return std::abs(candidate.shift - taken) <= 1; });
        if (nearChosen)
            continue;
        chosen.push_back(candidate.shift);
        if (chosen.size() == 4)
            break;
    }

    // The small penalty makes the smaller of two equally good shifts win, so repeating content
    // (or none at all) resolves to the least movement.
    std::vector<Candidate> refined;
    std::vector<int> visited;
    for (int c : chosen) {
        for (int s = c * factor - factor; s <= c * factor + factor; ++s) {
            if (std::abs(s) > maxShift || std::find(visited.begin(), visited.end(), s) != visited.end())
                continue;
            visited.push_back(s);
            const float penalty = float(std::abs(s)) * 0.01f / float(n);
            refined.push_back({s, score(reference.profile, next.profile, header, n, s) + penalty});
        }
    }
    sortByScore(refined);

    std::optional<int> found;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, refined.size()); ++i) {
        if (verify(reference, next, header, footer, refined[i].shift)) {
            found = refined[i].shift;
            break;
        }
    }
    if (!found)
        return std::nullopt;

    const int s = *found;
    const float before = score(reference.profile, next.profile, header, n, s - 1);
    const float at = score(reference.profile, next.profile, header, n, s);
    const float after = score(reference.profile, next.profile, header, n, s + 1);
    const float curvature = (before - 2 * at) + after;
    double fraction = 0;
    if (std::isfinite(before) && std::isfinite(after) && curvature > 0.000001f)
        fraction = std::clamp(double((before - after) / (2 * curvature)), -0.5, 0.5);
    return Shift{s, fraction};
}

ScrollAdvance scrollAdvance(double referencePosition, ScrollShiftSearch::Shift found,
                            const std::function<bool(int lines)>& confirms)
{
    const double position = referencePosition + found.shift + found.fraction;
    const int lines = int(std::round(position) - std::round(referencePosition));
    if (lines == found.shift || (lines > 0 && confirms(lines)))
        return {lines, position};
    return {found.shift, std::round(referencePosition) + found.shift};
}

} // namespace pelmot
