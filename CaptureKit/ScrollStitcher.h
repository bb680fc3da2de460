#pragma once

#include "CaptureKit/ScrollShiftSearch.h"

#include <QColorSpace>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pelmot {

// Joins successive captures of one fixed screen rectangle, taken while the content inside it
// scrolls, into one tall (vertical) or wide (horizontal) image. Each frame appends only the lines
// it newly reveals; bars that stay put at the start and end of the rectangle (the static header
// and footer) appear once, at the start and at the end of the result. Not thread-safe: one owner
// feeds it from one thread.
class ScrollStitcher {
public:
    enum class Direction { vertical, horizontal };

    struct AddResult {
        enum class Kind { appended, first, unchanged, scrolledBackward, noMatch, reachedLimit };
        Kind kind = Kind::noMatch;
        // For `appended`: the accepted forward movement in frame lines, at least 1. It is the
        // advance, not the number of lines copied, which is larger when a footer shrinks.
        int pixels = 0;

        static constexpr AddResult appended(int pixels) { return {Kind::appended, pixels}; }
        static constexpr AddResult first() { return {Kind::first, 0}; }
        static constexpr AddResult unchanged() { return {Kind::unchanged, 0}; }
        static constexpr AddResult scrolledBackward() { return {Kind::scrolledBackward, 0}; }
        static constexpr AddResult noMatch() { return {Kind::noMatch, 0}; }
        static constexpr AddResult reachedLimit() { return {Kind::reachedLimit, 0}; }
        bool operator==(const AddResult&) const = default;
    };

    // Lines at the start and at the end of every frame that do not scroll, in device pixels.
    struct StaticBands {
        int header = 0;
        int footer = 0;
        bool operator==(const StaticBands&) const = default;
    };

    using Frame = ScrollFrame;

    // How many pixels across the lines `preview()` is at most: it starts at the smallest whole
    // factor that brings the lines down to this (the widest preview box at twice the density).
    static constexpr int previewTargetWidth = 640;
    // `preview()` halves its resolution whenever it would grow beyond this many pixels.
    static constexpr qsizetype previewPixelBudget = 4'000'000;
    // The most lines a scrolling capture stitches.
    static constexpr int longestCapture = 30000;

    // A `maxLength` below 1 becomes 1.
    ScrollStitcher(Direction direction, int maxLength);
    ScrollStitcher(const ScrollStitcher&) = delete;
    ScrollStitcher& operator=(const ScrollStitcher&) = delete;

    // One captured frame. Never throws and never damages what was stitched so far.
    AddResult add(const QImage& frame);

    // The stitched result in Format_ARGB32_Premultiplied, tagged with the stitcher's colour
    // space; null before the first frame. Built on demand and kept until the next append, so
    // repeated calls are free but the first after an append copies every stitched pixel.
    QImage image();
    // The whole stitched result scaled down by a whole factor (the same along both axes, so the
    // aspect ratio is the result's), for showing the capture as it grows. Kept up to date
    // incrementally: a call after an append scales only the newly appended lines and copies the
    // preview itself, never the whole result. Null before the first frame.
    QImage preview();

    // Nothing until the first append fixes them.
    std::optional<StaticBands> staticBands() const { return m_bands; }
    // Stitched length in lines; 0 before the first frame.
    int length() const;
    Direction direction() const { return m_direction; }
    int maxLength() const { return m_maxLength; }
    // How many `noMatch` answers came in a row.
    int consecutiveMisses() const { return m_consecutiveMisses; }

    // Forgets the stitch; direction, limit, frame size and colour space stay.
    void reset();

private:
    // Whole lines in blocks of fixed size: growing never moves or copies what is already stored,
    // and a long stitch never needs one huge allocation.
    class LineStore {
    public:
        void reset(int lineLength, int maxLines);
        int lines() const { return m_lines; }
        const std::uint32_t* line(int index) const;
        void append(const std::uint32_t* lines, int count);
        void truncate(int lines);

    private:
        std::vector<std::unique_ptr<std::uint32_t[]>> m_blocks;
        int m_lineLength = 0;
        int m_linesPerBlock = 1;
        int m_lines = 0;
    };

    AddResult start(const QImage& image);
    AddResult addFrame(const QImage& image);
    // Draws `image` into `frame`, reusing its buffers.
    bool makeFrame(const QImage& image, Frame& frame) const;
    StaticBands detectStaticBands(const Frame& a, const Frame& b) const;
    const std::uint32_t* line(const Frame& frame, int index) const;
    // Line `index` of the result: the body followed by the footer.
    const std::uint32_t* resultLine(int index) const;
    void dropPreviewBeyond(int bodyLines);
    void extendPreview();

    Direction m_direction;
    int m_maxLength;
    int m_lineCount = 0;
    int m_lineLength = 0;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    QColorSpace m_colorSpace;
    ScrollShiftSearch m_search;
    std::optional<Frame> m_reference;
    // The frame being examined; it trades places with the reference on every append, so frame
    // buffers are allocated once per stitch rather than once per capture.
    Frame m_next;
    LineStore m_body;
    std::vector<std::uint32_t> m_footer;
    std::optional<StaticBands> m_bands;
    int m_referenceFooter = 0;
    double m_referencePosition = 0;
    QImage m_cachedImage;
    int m_consecutiveMisses = 0;

    // The preview: whole lines of the body scaled down by `m_previewFactor`, each from
    // `m_previewFactor` body lines; the rest of the body and the footer are scaled on demand.
    int m_previewFactor = 1;
    std::vector<std::uint32_t> m_previewBody;
    int m_previewSourceLines = 0;
    QImage m_cachedPreview;
};

} // namespace pelmot
