#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pelmot {

// One prepared capture of the scrolling rectangle: `lineCount` lines of `lineLength` pixels, line
// after line (rows for vertical scrolling, columns for horizontal), plus 32 brightness bins per
// line. Pixels are premultiplied 32-bit words with 8-bit channels; alpha is never compared.
struct ScrollFrame {
    std::vector<std::uint32_t> pixels;
    std::vector<float> profile;
};

// Finds how far the content moved between two frames of one scrolling capture and checks that
// the frames really agree at that offset. A shift s means that line k of the new frame shows
// what line k + s of the reference showed; s > 0 is scrolling forward. Holds only the geometry
// shared by every frame of one run, so one instance serves the whole run.
class ScrollShiftSearch {
public:
    static constexpr int bins = 32;
    // Channel differences up to this still count as the same colour (compression, subpixel text).
    static constexpr int channelTolerance = 16;

    struct Shift {
        int shift = 0;
        // Where between shift − 1 and shift + 1 the best match really lies, −0.5 … +0.5.
        double fraction = 0;
        // How well the frames agree at `shift`: see `Fit::differing`.
        double differing = 0;
        bool operator==(const Shift&) const = default;
    };

    // How closely two frames agree at one shift, over the lines `verify` samples.
    struct Fit {
        // Differing pixels per sampled line, each line compared as it stands or as the blend of
        // two neighbours, whichever differs least.
        double differing = 0;
        // Every sampled line is the same as it stands: the content moved by whole lines.
        bool exact = false;
        // Sampled lines with something drawn on them (not one colour across) that are the same in
        // both frames, as they stand or as a blend.
        int agreeing = 0;
        // Sampled lines that differ in any pixel however they are compared.
        int disagreeing = 0;

        // Lines that agree by chance are common: blank lines agree with blank lines anywhere,
        // and a row of text agrees with another row in most of its lines. Content the frames
        // share agrees in nearly every line, so it takes many agreeing lines for each one that
        // differs before the frames count as showing the same content at this shift.
        static constexpr int evidenceLines = 8;
        static constexpr int agreeingPerDiffering = 8;
        bool proves() const { return agreeing - agreeingPerDiffering * disagreeing >= evidenceLines; }
    };

    ScrollShiftSearch() = default;
    ScrollShiftSearch(int lineCount, int lineLength);

    int lineCount() const { return m_lineCount; }
    int lineLength() const { return m_lineLength; }
    // How many differing pixels a line may have and still match: 3 % of it, at least one.
    int mismatchAllowance() const { return m_allowance; }

    // Per line, the mean of (R + 2G + B) / 4 over each of 32 equal stretches of the line.
    static std::vector<float> profile(std::span<const std::uint32_t> pixels, int lines, int length);
    static void profile(std::span<const std::uint32_t> pixels, int lines, int length, std::vector<float>& into);
    // `lines` lines starting at line `from`, each the mean of `factor` consecutive profile lines.
    static std::vector<float> downsample(std::span<const float> profile, int from, int lines, int factor);

    bool linesMatch(const std::uint32_t* a, const std::uint32_t* b) const;
    // No pixel differs. Lines of text a few rows apart often differ by fewer pixels than a match
    // allows, so what stays put (bars, a page that did not move) is told by this test.
    bool linesEqual(const std::uint32_t* a, const std::uint32_t* b) const;
    // Does `line` match the rounded per-channel average of `a` and `b`, as a scroll by half a
    // device pixel draws it.
    bool linesMatchBlend(const std::uint32_t* line, const std::uint32_t* a, const std::uint32_t* b) const;

    // Sampled line-by-line check that `next` shows `reference` moved by `shift`, forgiving a
    // run of mismatches at either end (content still loading at the edge of the page).
    bool verify(const ScrollFrame& reference, const ScrollFrame& next, int header, int footer,
                int shift) const;
    // Gives up as soon as the shift can no longer be proved (`Fit::proves`): `differing` is then
    // infinite.
    Fit fit(const ScrollFrame& reference, const ScrollFrame& next, int header, int footer, int shift) const;
    // The shift of the movable region between the bands at which the frames agree best, or
    // nothing when no offset can be trusted: none verifies; the frames share too few lines to
    // prove a movement (the page went further than the frames overlap, or they show nothing
    // alike); or another shift, not next to it, is proved as well (repeating content).
    std::optional<Shift> findShift(const ScrollFrame& reference, const ScrollFrame& next, int header,
                                   int footer) const;

private:
    const std::uint32_t* line(const ScrollFrame& frame, int index) const
    {
        return frame.pixels.data() + std::size_t(index) * std::size_t(m_lineLength);
    }

    int m_lineCount = 0;
    int m_lineLength = 0;
    int m_allowance = 1;
};

// How many lines to append for a measured shift. Fractions are carried from frame to frame in
// the scroll position so that the stitched length follows the sum of the real movements; a
// rounded advance that differs from the whole shift is used only when `confirms` accepts it.
struct ScrollAdvance {
    int lines = 0;
    double position = 0;
    bool operator==(const ScrollAdvance&) const = default;
};
ScrollAdvance scrollAdvance(double referencePosition, ScrollShiftSearch::Shift found,
                            const std::function<bool(int lines)>& confirms);

} // namespace pelmot
