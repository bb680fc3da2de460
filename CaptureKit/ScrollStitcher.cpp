/*
 * Turns frames into lines of pixels, works out which lines of a new frame continue the stitch, and
 * stores, renders and downscales the result. Horizontal captures are transposed on the way in by
 * `makeFrame` and back on the way out by `imageFromLines`, so the code between them knows only
 * lines. `addFrame` compares each frame with `m_reference`, the last one appended, and replaces
 * that reference only after a successful append. The result is `m_body` followed by `m_footer`;
 * `m_referenceFooter` records how many lines at the end of the reference were kept out of the
 * body. `image` and `preview` render from these on demand.
 */
#include "CaptureKit/ScrollStitcher.h"

#include <QPixelFormat>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelmot {

namespace {

// Transpositions walk square tiles so that both the rows read and the rows written stay in cache.
constexpr int tile = 32;

// Frames whose lines differ over no more than this many lines count as not having moved.
constexpr int stillLines = 16;

// Rounds up, for a value of 0 or more and a divisor of 1 or more: 1300 pixels at a factor of 3
// need 434 blocks, the last one partly filled.
int ceilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Grayscale and other models take no part in colour space handling: `start` does not adopt their
// space and `makeFrame` only converts their format.
bool hasRgbModel(const QImage& image)
{
    const auto model = image.pixelFormat().colorModel();
    return model == QPixelFormat::RGB || model == QPixelFormat::BGR;
}

// Writes `count` lines of `length` pixels into an image, one line per row (vertical) or one line
// per column (horizontal); `lineAt(i)` gives line i.
template <typename LineAt>
QImage imageFromLines(ScrollStitcher::Direction direction, int count, int length, LineAt lineAt)
{
    const bool vertical = direction == ScrollStitcher::Direction::vertical;
    QImage image(vertical ? length : count, vertical ? count : length, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    if (vertical) {
        for (int i = 0; i < count; ++i)
            std::memcpy(bits + i * stride, lineAt(i), std::size_t(length) * sizeof(std::uint32_t));
        return image;
    }
    // Line l becomes column l, so each pixel written lands in a different row. `lineAt` is called
    // again for every tile and therefore has to be cheap and give the same line each time.
    for (int l0 = 0; l0 < count; l0 += tile) {
        const int l1 = std::min(count, l0 + tile);
        for (int p0 = 0; p0 < length; p0 += tile) {
            const int p1 = std::min(length, p0 + tile);
            for (int l = l0; l < l1; ++l) {
                const std::uint32_t* source = lineAt(l);
                for (int p = p0; p < p1; ++p)
                    reinterpret_cast<std::uint32_t*>(bits + p * stride)[l] = source[p];
            }
        }
    }
    return image;
}

// Blocks of the line store: about 4 MB each.
constexpr std::size_t blockWords = std::size_t(1) << 20;

// One preview line: the per-channel mean of `lines` source lines over blocks of `factor` pixels.
template <typename LineAt>
void downscaleLines(LineAt lineAt, int lines, int length, int factor, std::uint32_t* out)
{
    const int outLength = ceilDiv(length, factor);
    for (int i = 0; i < outLength; ++i) {
        const int x0 = i * factor;
        // The last block can be narrower than `factor`; dividing by the pixels really summed keeps
        // the edge from darkening.
        const int x1 = std::min(length, x0 + factor);
        std::uint32_t sums[4] = {};
        for (int l = 0; l < lines; ++l) {
            const std::uint32_t* row = lineAt(l);
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = row[x];
                sums[0] += p & 0xFF;
                sums[1] += (p >> 8) & 0xFF;
                sums[2] += (p >> 16) & 0xFF;
                sums[3] += p >> 24;
            }
        }
        const std::uint32_t count = std::uint32_t(lines * (x1 - x0));
        std::uint32_t pixel = 0;
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 =
        // 3. All four channels round alike, so a premultiplied colour never ends up above its
        // alpha.
        for (int c = 0; c < 4; ++c)
            pixel |= ((sums[c] + count / 2) / count) << (8 * c);
        out[i] = pixel;
    }
}

} // namespace

ScrollStitcher::ScrollStitcher(Direction direction, int maxLength)
    : m_direction(direction)
    , m_maxLength(std::max(1, maxLength))
    , m_colorSpace(QColorSpace::SRgb)
{
}

void ScrollStitcher::LineStore::reset(int lineLength, int maxLines)
{
    m_blocks.clear();
    m_lineLength = std::max(1, lineLength);
    // A line of 1000 pixels gives 1048 lines per block. The lower bound keeps a line longer than a
    // whole block storable, and the upper bound keeps a small limit from allocating a full-sized
    // block.
    m_linesPerBlock = int(std::clamp<std::size_t>(blockWords / std::size_t(m_lineLength), 1, std::size_t(std::max(1, maxLines))));
    m_lines = 0;
}

// The pointer is good for one line only, since the following line may lie in another block.
// `index` has to be below `lines()`.
const std::uint32_t* ScrollStitcher::LineStore::line(int index) const
{
    return m_blocks[std::size_t(index / m_linesPerBlock)].get() + std::size_t(index % m_linesPerBlock) * m_lineLength;
}

void ScrollStitcher::LineStore::append(const std::uint32_t* lines, int count)
{
    const std::size_t blockSize = std::size_t(m_linesPerBlock) * m_lineLength;
    while (count > 0) {
        const int inBlock = m_lines % m_linesPerBlock;
        if (inBlock == 0 && std::size_t(m_lines / m_linesPerBlock) == m_blocks.size())
            m_blocks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(blockSize));
        // Copies stop at block ends: with 1048 lines per block and 1000 stored, appending 100
        // writes 48, then 52 into a new block.
        const int now = std::min(count, m_linesPerBlock - inBlock);
        std::uint32_t* to = m_blocks[std::size_t(m_lines / m_linesPerBlock)].get() + std::size_t(inBlock) * m_lineLength;
        std::memcpy(to, lines, std::size_t(now) * m_lineLength * sizeof(std::uint32_t));
        lines += std::size_t(now) * m_lineLength;
        count -= now;
        m_lines += now;
    }
}

void ScrollStitcher::LineStore::truncate(int lines)
{
    m_lines = std::clamp(lines, 0, m_lines);
    // Frees only blocks that lie wholly past the new end. A block cut in the middle stays, and the
    // next append overwrites its tail.
    m_blocks.resize(std::size_t((m_lines + m_linesPerBlock - 1) / m_linesPerBlock));
}

ScrollStitcher::AddResult ScrollStitcher::add(const QImage& frame)
{
    // Taken before the frame, since a first frame starts by resetting the stitch.
    const int misses = m_consecutiveMisses;
    const AddResult result = addFrame(frame);
    // Any other answer ends the run of misses, including `unchanged` and `scrolledBackward`,
    // because those frames were recognised.
    m_consecutiveMisses = result.kind == AddResult::Kind::noMatch ? misses + 1 : 0;
    return result;
}

int ScrollStitcher::length() const
{
    // Also guards the division below, as the line length is 0 until a first frame is accepted.
    if (m_lineLength == 0)
        return 0;
    return m_body.lines() + int(m_footer.size() / std::size_t(m_lineLength));
}

const std::uint32_t* ScrollStitcher::resultLine(int index) const
{
    const int bodyLines = m_body.lines();
    return index < bodyLines ? m_body.line(index) : m_footer.data() + std::size_t(index - bodyLines) * m_lineLength;
}

void ScrollStitcher::reset()
{
    m_reference.reset();
    // Assigning empty containers hands a long stitch's memory back at once.
    m_next = {};
    m_body.reset(0, 1);
    m_footer = {};
    m_bands.reset();
    m_referenceFooter = 0;
    m_consecutiveMisses = 0;
    m_referencePosition = 0;
    m_cachedImage = QImage();
    m_lineCount = 0;
    m_lineLength = 0;
    m_search = ScrollShiftSearch();
    m_previewFactor = 1;
    m_previewBody = {};
    m_previewSourceLines = 0;
    m_cachedPreview = QImage();
}

const std::uint32_t* ScrollStitcher::line(const Frame& frame, int index) const
{
    return frame.pixels.data() + std::size_t(index) * m_lineLength;
}

bool ScrollStitcher::makeFrame(const QImage& image, Frame& frame) const
{
    QImage source = image;
    // Untagged images are taken to be in the stitch's colour space already and pass through
    // unconverted.
    if (source.colorSpace().isValid() && source.colorSpace() != m_colorSpace && hasRgbModel(source))
        source = source.convertedToColorSpace(m_colorSpace);
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Tested after the conversions, since a failed one yields a null image. The frame's buffers
    // are untouched up to here.
    if (source.isNull() || source.width() != m_frameWidth || source.height() != m_frameHeight)
        return false;

    // Opaque captures may leave the unused top byte at zero; the result must still be opaque.
    const std::uint32_t opaque = source.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    const int width = m_frameWidth;
    const int height = m_frameHeight;
    const auto row = [&](int r) { return reinterpret_cast<const std::uint32_t*>(source.constScanLine(r)); };

    frame.pixels.resize(std::size_t(width) * height);
    std::uint32_t* out = frame.pixels.data();
    if (m_direction == Direction::vertical) {
        for (int r = 0; r < height; ++r) {
            const std::uint32_t* in = row(r);
            std::uint32_t* line = out + std::size_t(r) * width;
            for (int c = 0; c < width; ++c)
                line[c] = in[c] | opaque;
        }
    } else {
        for (int r0 = 0; r0 < height; r0 += tile) {
            const int r1 = std::min(height, r0 + tile);
            for (int c0 = 0; c0 < width; c0 += tile) {
                const int c1 = std::min(width, c0 + tile);
                for (int r = r0; r < r1; ++r) {
                    const std::uint32_t* in = row(r);
                    for (int c = c0; c < c1; ++c)
                        out[std::size_t(c) * height + r] = in[c] | opaque;
                }
            }
        }
    }
    ScrollShiftSearch::profile(frame.pixels, m_lineCount, m_lineLength, frame.profile);
    return true;
}

ScrollStitcher::AddResult ScrollStitcher::start(const QImage& image)
{
    reset();
    // The first frame decides the colour space of the whole stitch. Without a usable one, the
    // space already held stays in force: sRGB at first, or that of an earlier stitch.
    if (image.colorSpace().isValid() && hasRgbModel(image))
        m_colorSpace = image.colorSpace();
    // The sizes have to be set before `makeFrame`, which rejects an image that differs from them
    // and measures lines by them.
    m_frameWidth = image.width();
    m_frameHeight = image.height();
    const bool vertical = m_direction == Direction::vertical;
    m_lineCount = vertical ? m_frameHeight : m_frameWidth;
    m_lineLength = vertical ? m_frameWidth : m_frameHeight;
    if (m_frameWidth > 0 && m_frameHeight > 0) {
        m_search = ScrollShiftSearch(m_lineCount, m_lineLength);
        Frame frame;
        if (makeFrame(image, frame)) {
            m_body.reset(m_lineLength, m_maxLength);
            // The whole first frame goes into the body, footer included, because nothing can tell
            // a bar from content yet. It is not clipped either: 900 lines under a limit of 500 are
            // kept, and the next `add` answers `reachedLimit`.
            m_body.append(frame.pixels.data(), m_lineCount);
            m_reference = std::move(frame);
            m_previewFactor = std::max(1, ceilDiv(m_lineLength, previewTargetWidth));
            return AddResult::first();
        }
    }
    reset();
    return AddResult::noMatch();
}

ScrollStitcher::StaticBands ScrollStitcher::detectStaticBands(const Frame& a, const Frame& b) const
{
    const int n = m_lineCount;
    int header = 0;
    while (header < n && m_search.linesEqual(line(a, header), line(b, header)))
        ++header;
    int footer = 0;
    // Counts only lines the header left over, so the bands never overlap; two identical frames
    // give a header of n and a footer of 0.
    while (footer < n - header && m_search.linesEqual(line(a, n - 1 - footer), line(b, n - 1 - footer)))
        ++footer;
    return {header, footer};
}

ScrollStitcher::AddResult ScrollStitcher::addFrame(const QImage& image)
{
    if (!m_reference)
        return start(image);
    if (length() >= m_maxLength)
        return AddResult::reachedLimit();
    if (image.width() != m_frameWidth || image.height() != m_frameHeight)
        return AddResult::noMatch();
    if (!makeFrame(image, m_next))
        return AddResult::noMatch();
    const Frame& next = m_next;

    const int n = m_lineCount;
    const std::size_t lineLength = std::size_t(m_lineLength);
    const StaticBands detected = detectStaticBands(*m_reference, next);
    if (detected.header + detected.footer >= n - stillLines)
        return AddResult::unchanged();

    StaticBands chosen = detected;
    if (m_bands) {
        // The bands of the first append are a minimum, and a frame may widen them for itself.
        // Combining the two can leave too little to search: with 100 lines, {80, 0} and {10, 10}
        // make {80, 10}, only 10 lines, so the fixed bands are used instead.
        chosen = {std::max(detected.header, m_bands->header), std::max(detected.footer, m_bands->footer)};
        if (n - chosen.header - chosen.footer < stillLines)
            chosen = *m_bands;
    }
    const int header = chosen.header;
    const int footer = chosen.footer;
    if (n - header - footer < stillLines)
        return AddResult::noMatch();

    const auto found = m_search.findShift(*m_reference, next, header, footer);
    if (!found)
        return AddResult::noMatch();
    if (found->shift == 0)
        return AddResult::unchanged();
    // The reference stays at the furthest point appended, so stitching resumes once the content
    // scrolls forward past it again.
    if (found->shift < 0)
        return AddResult::scrolledBackward();

    // A rounded advance that fits worse than the measured shift would skip or repeat a line.
    const ScrollAdvance advance = scrollAdvance(m_referencePosition, *found, [&](int lines) {
        // A shift that cannot be proved has an infinite `differing` and so fails this comparison.
        return m_search.verify(*m_reference, next, header, footer, lines)
            && m_search.fit(*m_reference, next, header, footer, lines).differing <= found->differing;
    });
    if (!m_bands)
        m_bands = chosen;

    // First line of `next` the body lacks. The body ends where the larger of the two footers
    // begins in the reference, and that content now sits `advance.lines` earlier. With n = 900,
    // both footers 50 and an advance of 120, start is 730 and 120 lines are new; had the
    // reference's footer been 80, start would be 700 and 150 lines new.
    const int start = n - std::max(footer, m_referenceFooter) - advance.lines;
    if (start < 0)
        return AddResult::noMatch();

    if (footer > m_referenceFooter) {
        // Lines appended as content before the footer was recognised belong to the footer band.
        m_body.truncate(m_body.lines() - (footer - m_referenceFooter));
        dropPreviewBeyond(m_body.lines());
    }

    const int newLines = (n - footer) - start;
    const int current = m_body.lines() + footer;
    // The new footer counts towards the limit. With 29950 of 30000 lines used and 120 new ones, 50
    // are still appended and the answer is `reachedLimit`.
    const int take = std::min(newLines, std::max(0, m_maxLength - current));
    if (take > 0)
        m_body.append(next.pixels.data() + std::size_t(start) * lineLength, take);
    m_footer.assign(next.pixels.begin() + std::ptrdiff_t(std::size_t(n - footer) * lineLength), next.pixels.end());

    m_referenceFooter = footer;
    m_referencePosition = advance.position;
    // `next` refers to `m_next`, which holds the old reference after this swap, so body and footer
    // have to be copied first.
    std::swap(*m_reference, m_next);
    m_cachedImage = QImage();
    m_cachedPreview = QImage();
    return take < newLines ? AddResult::reachedLimit() : AddResult::appended(advance.lines);
}

QImage ScrollStitcher::image()
{
    if (!m_cachedImage.isNull())
        return m_cachedImage;
    const int total = length();
    if (m_lineLength == 0 || total < 1)
        return {};
    QImage result = imageFromLines(m_direction, total, m_lineLength, [&](int i) { return resultLine(i); });
    if (result.isNull())
        return {};
    result.setColorSpace(m_colorSpace);
    m_cachedImage = result;
    return result;
}

void ScrollStitcher::dropPreviewBeyond(int bodyLines)
{
    if (m_previewSourceLines <= bodyLines)
        return;
    // Rounds down, dropping a preview line that mixes kept and removed body lines: at a factor of
    // 3, 850 body lines keep 283 preview lines, made from 849.
    const int keep = bodyLines / m_previewFactor;
    m_previewBody.resize(std::size_t(keep) * std::size_t(ceilDiv(m_lineLength, m_previewFactor)));
    m_previewSourceLines = keep * m_previewFactor;
}

void ScrollStitcher::extendPreview()
{
    const int factor = m_previewFactor;
    const std::size_t outLength = std::size_t(ceilDiv(m_lineLength, factor));
    // Only full groups are stored, as a partial one would change with the next append. With 1000
    // body lines, 849 done and a factor of 3, 50 groups bring the count to 999 and one line waits.
    const int groups = (m_body.lines() - m_previewSourceLines) / factor;
    if (groups <= 0)
        return;
    std::size_t at = m_previewBody.size();
    m_previewBody.resize(at + std::size_t(groups) * outLength);
    for (int g = 0; g < groups; ++g, at += outLength) {
        const int first = m_previewSourceLines;
        downscaleLines([&](int l) { return m_body.line(first + l); }, factor, m_lineLength, factor,
                       m_previewBody.data() + at);
        m_previewSourceLines += factor;
    }
}

QImage ScrollStitcher::preview()
{
    if (!m_cachedPreview.isNull())
        return m_cachedPreview;
    const int total = length();
    if (m_lineLength == 0 || total < 1)
        return {};

    int factor = m_previewFactor;
    // Doubling cuts the pixels to about a quarter: 30000 lines of 1300 pixels at 3 make 10000 ×
    // 434, over the budget, and at 6 make 5000 × 217. The coarser factor then stays until the
    // stitch is reset.
    while (qsizetype(ceilDiv(total, factor)) * ceilDiv(m_lineLength, factor) > previewPixelBudget)
        factor *= 2;
    if (factor != m_previewFactor) {
        // A coarser preview is rebuilt once from the body; it happens a handful of times at most.
        m_previewFactor = factor;
        m_previewBody.clear();
        m_previewSourceLines = 0;
    }
    extendPreview();

    // What is not yet in whole preview lines: the last few body lines and the footer band.
    const int outLength = ceilDiv(m_lineLength, factor);
    // The footer is scaled afresh each time because every append replaces it. With 1000 body
    // lines, 50 footer lines and 999 done, 51 lines remain and make 17 preview lines, the first
    // blending body and footer.
    const int restLines = total - m_previewSourceLines;
    const int restOut = ceilDiv(restLines, factor);
    std::vector<std::uint32_t> restPreview(std::size_t(restOut) * outLength);
    for (int j = 0; j < restOut; ++j) {
        const int first = m_previewSourceLines + j * factor;
        downscaleLines([&](int l) { return resultLine(first + l); }, std::min(factor, total - first), m_lineLength,
                       factor, restPreview.data() + std::size_t(j) * outLength);
    }

    const int doneOut = m_previewSourceLines / factor;
    QImage result = imageFromLines(m_direction, doneOut + restOut, outLength, [&](int i) {
        return i < doneOut ? m_previewBody.data() + std::size_t(i) * outLength
                           : restPreview.data() + std::size_t(i - doneOut) * outLength;
    });
    if (result.isNull())
        return {};
    result.setColorSpace(m_colorSpace);
    m_cachedPreview = result;
    return result;
}

} // namespace pelmot
