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

// Whether every pixel of a line is the colour of its first.
bool oneColour(const std::uint32_t* line, int count)
{
    int differing = 0;
    for (int x = 0; x < count && differing == 0; x += chunkPixels) {
        const int now = std::min(chunkPixels, count - x);
        for (int i = 0; i < now; ++i)
            differing += pixelDiffers(line[x + i], line[0]);
    }
    return differing == 0;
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

// Mean squared difference of two runs of profile lines, `q` holding `qLines` and `p` holding
// `pLines`, when line j of `q` is set against line j + `offset` of `p`; lower is better.
float offsetScore(const float* p, int pLines, const float* q, int qLines, int offset)
{
    const int from = std::max(0, -offset);
    const int to = std::min(qLines, pLines - offset);
    const int overlap = to - from;
    if (overlap <= 0)
        return infinity;
    return squaredDistance(q + std::size_t(from) * bins, p + std::size_t(from + offset) * bins, overlap * bins)
        / (float(overlap) * bins);
}

// Mean squared profile difference of the overlap of a region of `count` lines starting at `base`
// when the new frame is moved by `shift` against the reference; lower is better.
float score(const std::vector<float>& reference, const std::vector<float>& next, int base, int count,
            int shift)
{
    const float* p = reference.data() + std::size_t(base) * bins;
    const float* q = next.data() + std::size_t(base) * bins;
    return offsetScore(p, count, q, count, shift);
}

struct Candidate {
    int shift;
    float score;
};

// Neighbourhoods of the coarse pass looked at closely.
constexpr std::size_t chosenShifts = 4;

// The lines of the new frame that `verify` and `fit` look at for one shift: every `step`-th from
// `start` up to `end`, at most 511 of them.
struct Samples {
    int start;
    int end;
    int step;
    int count() const { return (end - start + step - 1) / step; }
};

std::optional<Samples> samples(int lineCount, int header, int footer, int shift)
{
    const int start = header + std::max(0, -shift);
    const int end = lineCount - footer - std::max(0, shift);
    if (start >= end)
        return std::nullopt;
    const int span = end - start;
    return Samples{start, end, span < 256 ? 1 : span / 256};
}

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

bool ScrollShiftSearch::linesEqual(const std::uint32_t* a, const std::uint32_t* b) const
{
    if (std::memcmp(a, b, std::size_t(m_lineLength) * sizeof(std::uint32_t)) == 0)
        return true;
    for (int x = 0; x < m_lineLength; x += chunkPixels)
        if (countDiffering(a + x, b + x, std::min(chunkPixels, m_lineLength - x)) > 0)
            return false;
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
    const auto sampled = samples(n, header, footer, shift);
    if (!sampled)
        return false;
    std::vector<bool> matches;
    matches.reserve(std::size_t(sampled->count()));
    for (int y = sampled->start; y < sampled->end; y += sampled->step) {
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

ScrollShiftSearch::Fit ScrollShiftSearch::fit(const ScrollFrame& reference, const ScrollFrame& next, int header,
                                              int footer, int shift) const
{
    const int n = m_lineCount;
    const auto sampled = samples(n, header, footer, shift);
    if (!sampled)
        return {std::numeric_limits<double>::infinity(), false};
    const int length = m_lineLength;
    std::int64_t differing = 0;
    int counted = 0;
    Fit result;
    result.exact = true;
    // The first and last line of the overlap are left out: a blend there may need a line from
    // beyond it, and which of two neighbouring shifts fits best must not turn on that.
    const int first = sampled->start + 1;
    const int end = sampled->end - 1;
    const int total = first < end ? (end - first + sampled->step - 1) / sampled->step : 0;
    for (int y = first; y < end; y += sampled->step, ++counted) {
        // Even if every line still to come agreed, the shift could not be proved any more.
        if (result.agreeing + (total - counted) - Fit::agreeingPerDiffering * result.disagreeing < Fit::evidenceLines)
            return {std::numeric_limits<double>::infinity(), false, 0, result.disagreeing};
        const int x = y + shift;
        int least = countDiffering(line(next, y), line(reference, x), length);
        if (least > 0) {
            result.exact = false;
            least = std::min({least, countDifferingFromBlend(line(next, y), line(reference, x), line(reference, x + 1), length),
                              countDifferingFromBlend(line(next, y), line(reference, x - 1), line(reference, x), length),
                              countDifferingFromBlend(line(reference, x), line(next, y), line(next, y + 1), length),
                              countDifferingFromBlend(line(reference, x), line(next, y - 1), line(next, y), length)});
        }
        differing += least;
        if (least > 0)
            ++result.disagreeing;
        else if (!oneColour(line(next, y), length))
            ++result.agreeing;
    }
    if (counted == 0)
        return {std::numeric_limits<double>::infinity(), false};
    result.differing = double(differing) / counted;
    return result;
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

    // Above 127 movable lines the coarse pass compares averages of four lines. The new frame is
    // averaged from each of the four lines it may start at, so that every shift is scored with
    // its lines in step: rows of text whose spacing is no multiple of four would otherwise line
    // up best at a wrong number of rows.
    const int factor = n > 127 ? 4 : 1;
    const int referenceLines = n / factor;
    const auto coarseReference = downsample(reference.profile, header, referenceLines, factor);
    std::vector<Candidate> coarse;
    coarse.reserve(std::size_t(2 * maxShift + 1));
    for (int phase = 0; phase < factor; ++phase) {
        const int nextLines = (n - phase) / factor;
        const auto coarseNext = downsample(next.profile, header + phase, nextLines, factor);
        // Line j of this run starts at new line phase + factor × j, which shows reference line
        // phase + factor × j + s: averaged reference line j + (s + phase) / factor.
        for (int s = -maxShift; s <= maxShift; ++s) {
            if ((s + phase) % factor != 0)
                continue;
            coarse.push_back({s, offsetScore(coarseReference.data(), referenceLines, coarseNext.data(), nextLines,
                                             (s + phase) / factor)});
        }
    }
    std::sort(coarse.begin(), coarse.end(), [](const Candidate& a, const Candidate& b) { return a.shift < b.shift; });
    sortByScore(coarse);

    std::vector<int> chosen;
    for (const Candidate& candidate : coarse) {
        const bool nearChosen = std::any_of(chosen.begin(), chosen.end(),
                                            [&](int taken) { return std::abs(candidate.shift - taken) <= factor; });
        if (nearChosen)
            continue;
        chosen.push_back(candidate.shift);
        if (chosen.size() == chosenShifts)
            break;
    }

    // Each chosen neighbourhood is refined line by line to its best shift. The small penalty
    // makes the smaller of two equally good shifts win, so repeating content (or none at all)
    // resolves to the least movement.
    std::vector<Candidate> refined;
    std::vector<int> visited;
    for (int c : chosen) {
        std::optional<Candidate> best;
        for (int s = c - factor; s <= c + factor; ++s) {
            if (std::abs(s) > maxShift || std::find(visited.begin(), visited.end(), s) != visited.end())
                continue;
            visited.push_back(s);
            const float penalty = float(std::abs(s)) * 0.01f / float(n);
            const Candidate candidate{s, score(reference.profile, next.profile, header, n, s) + penalty};
            if (!best || candidate.score < best->score)
                best = candidate;
        }
        if (best)
            refined.push_back(*best);
    }
    sortByScore(refined);

    // Profiles only narrow the search: at rows of text they can favour a shift by whole rows,
    // where every line passes `verify` as well. So each neighbourhood's shift, and the lines next
    // to it, are checked pixel by pixel, and the one with the fewest differing pixels is taken.
    struct Checked {
        int shift;
        Fit fit;
    };
    // A shift must also be proved by the lines the frames share: the best of a few shifts that
    // all fit only by chance is no movement of the page, nor is it a page that stood still.
    std::vector<Checked> checked;
    for (const Candidate& candidate : refined) {
        std::optional<Checked> best;
        for (int s : {candidate.shift, candidate.shift - 1, candidate.shift + 1}) {
            if (std::abs(s) > maxShift)
                continue;
            const Fit f = fit(reference, next, header, footer, s);
            if (!f.proves() || !verify(reference, next, header, footer, s))
                continue;
            if (!best || f.differing < best->fit.differing)
                best = Checked{s, f};
            if (s == candidate.shift && f.exact)
                break;
        }
        if (best)
            checked.push_back(*best);
    }
    if (checked.empty())
        return std::nullopt;
    const auto winner = std::min_element(checked.begin(), checked.end(), [](const Checked& a, const Checked& b) {
        return a.fit.differing < b.fit.differing;
    });
    const int s = winner->shift;
    // Content that repeats (ruled lines, identical rows) is proved as well at another place:
    // which place the page moved to cannot be told.
    const bool rivalled = std::any_of(checked.begin(), checked.end(),
                                      [&](const Checked& other) { return std::abs(other.shift - s) > 1; });
    if (rivalled)
        return std::nullopt;

    double fraction = 0;
    // Whole lines that agree exactly moved by a whole number of lines: no fraction to carry.
    if (!winner->fit.exact) {
        const float before = score(reference.profile, next.profile, header, n, s - 1);
        const float at = score(reference.profile, next.profile, header, n, s);
        const float after = score(reference.profile, next.profile, header, n, s + 1);
        const float curvature = (before - 2 * at) + after;
        if (std::isfinite(before) && std::isfinite(after) && curvature > 0.000001f)
            fraction = std::clamp(double((before - after) / (2 * curvature)), -0.5, 0.5);
    }
    return Shift{s, fraction, winner->fit.differing};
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
