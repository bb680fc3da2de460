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

int ceilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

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

// One preview line: the per-channel mean of `lines` source lines over blocks of `factor` pixels.
void downscaleLines(const std::uint32_t* source, int lines, int length, int factor, std::uint32_t* out)
{
    const int outLength = ceilDiv(length, factor);
    for (int i = 0; i < outLength; ++i) {
        const int x0 = i * factor;
        const int x1 = std::min(length, x0 + factor);
        std::uint32_t sums[4] = {};
        for (int l = 0; l < lines; ++l) {
            const std::uint32_t* row = source + std::size_t(l) * length;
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

ScrollStitcher::AddResult ScrollStitcher::add(const QImage& frame)
{
    // Taken before the frame, since a first frame starts by resetting the stitch.
    const int misses = m_consecutiveMisses;
    const AddResult result = addFrame(frame);
    m_consecutiveMisses = result.kind == AddResult::Kind::noMatch ? misses + 1 : 0;
    return result;
}

int ScrollStitcher::length() const
{
    if (m_lineLength == 0)
        return 0;
    return int((m_body.size() + m_footer.size()) / std::size_t(m_lineLength));
}

void ScrollStitcher::reset()
{
    m_reference.reset();
    // Swapping with empty vectors hands a long stitch's memory back at once.
    m_body = {};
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

std::optional<ScrollStitcher::Frame> ScrollStitcher::makeFrame(const QImage& image) const
{
    QImage source = image;
    if (source.colorSpace().isValid() && source.colorSpace() != m_colorSpace && hasRgbModel(source))
        source = source.convertedToColorSpace(m_colorSpace);
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull() || source.width() != m_frameWidth || source.height() != m_frameHeight)
        return std::nullopt;

    // Opaque captures may leave the unused top byte at zero; the result must still be opaque.
    const std::uint32_t opaque = source.format() == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    const int width = m_frameWidth;
    const int height = m_frameHeight;
    const auto row = [&](int r) { return reinterpret_cast<const std::uint32_t*>(source.constScanLine(r)); };

    Frame frame;
    if (m_direction == Direction::vertical) {
        frame.pixels.reserve(std::size_t(width) * height);
        for (int r = 0; r < height; ++r) {
            const std::uint32_t* in = row(r);
            const std::size_t at = frame.pixels.size();
            frame.pixels.insert(frame.pixels.end(), in, in + width);
            if (opaque)
                for (std::size_t i = at; i < frame.pixels.size(); ++i)
                    frame.pixels[i] |= opaque;
        }
    } else {
        frame.pixels.resize(std::size_t(width) * height);
        std::uint32_t* out = frame.pixels.data();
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
    frame.profile = ScrollShiftSearch::profile(frame.pixels, m_lineCount, m_lineLength);
    return frame;
}

ScrollStitcher::AddResult ScrollStitcher::start(const QImage& image)
{
    reset();
    if (image.colorSpace().isValid() && hasRgbModel(image))
        m_colorSpace = image.colorSpace();
    m_frameWidth = image.width();
    m_frameHeight = image.height();
    const bool vertical = m_direction == Direction::vertical;
    m_lineCount = vertical ? m_frameHeight : m_frameWidth;
    m_lineLength = vertical ? m_frameWidth : m_frameHeight;
    if (m_frameWidth > 0 && m_frameHeight > 0) {
        m_search = ScrollShiftSearch(m_lineCount, m_lineLength);
        if (auto frame = makeFrame(image)) {
            m_body = frame->pixels;
            m_reference = std::move(*frame);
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
    while (header < n && m_search.linesMatch(line(a, header), line(b, header)))
        ++header;
    int footer = 0;
    while (footer < n - header && m_search.linesMatch(line(a, n - 1 - footer), line(b, n - 1 - footer)))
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
    std::optional<Frame> next = makeFrame(image);
    if (!next)
        return AddResult::noMatch();

    const int n = m_lineCount;
    const std::size_t lineLength = std::size_t(m_lineLength);
    const StaticBands detected = detectStaticBands(*m_reference, *next);
    if (detected.header + detected.footer >= n - stillLines)
        return AddResult::unchanged();

    StaticBands chosen = detected;
    if (m_bands) {
        chosen = {std::max(detected.header, m_bands->header), std::max(detected.footer, m_bands->footer)};
        if (n - chosen.header - chosen.footer < stillLines)
            chosen = *m_bands;
    }
    const int header = chosen.header;
    const int footer = chosen.footer;
    if (n - header - footer < stillLines)
        return AddResult::noMatch();

    const auto found = m_search.findShift(*m_reference, *next, header, footer);
    if (!found)
        return AddResult::noMatch();
    if (found->shift == 0)
        return AddResult::unchanged();
    if (found->shift < 0)
        return AddResult::scrolledBackward();

    const ScrollAdvance advance = scrollAdvance(m_referencePosition, *found, [&](int lines) {
        return m_search.verify(*m_reference, *next, header, footer, lines);
    });
    if (!m_bands)
        m_bands = chosen;

    const int start = n - std::max(footer, m_referenceFooter) - advance.lines;
    if (start < 0)
        return AddResult::noMatch();

    if (footer > m_referenceFooter) {
        // Lines appended as content before the footer was recognised belong to the footer band.
        const std::size_t extra = std::min(m_body.size(), std::size_t(footer - m_referenceFooter) * lineLength);
        m_body.resize(m_body.size() - extra);
        dropPreviewBeyond(int(m_body.size() / lineLength));
    }

    const int newLines = (n - footer) - start;
    const int current = int(m_body.size() / lineLength) + footer;
    const int take = std::min(newLines, std::max(0, m_maxLength - current));
    if (take > 0)
        m_body.insert(m_body.end(), next->pixels.begin() + std::ptrdiff_t(start * lineLength),
                      next->pixels.begin() + std::ptrdiff_t((start + take) * lineLength));
    m_footer.assign(next->pixels.begin() + std::ptrdiff_t((n - footer) * lineLength), next->pixels.end());

    m_referenceFooter = footer;
    m_referencePosition = advance.position;
    m_reference = std::move(next);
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
    const int bodyLines = int(m_body.size() / std::size_t(m_lineLength));
    QImage result = imageFromLines(m_direction, total, m_lineLength, [&](int i) {
        return i < bodyLines ? m_body.data() + std::size_t(i) * m_lineLength
                             : m_footer.data() + std::size_t(i - bodyLines) * m_lineLength;
    });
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
    const int keep = bodyLines / m_previewFactor;
    m_previewBody.resize(std::size_t(keep) * std::size_t(ceilDiv(m_lineLength, m_previewFactor)));
    m_previewSourceLines = keep * m_previewFactor;
}

void ScrollStitcher::extendPreview()
{
    const int factor = m_previewFactor;
    const std::size_t outLength = std::size_t(ceilDiv(m_lineLength, factor));
    const int bodyLines = int(m_body.size() / std::size_t(m_lineLength));
    const int groups = (bodyLines - m_previewSourceLines) / factor;
    if (groups <= 0)
        return;
    const std::size_t at = m_previewBody.size();
    m_previewBody.resize(at + std::size_t(groups) * outLength);
    for (int g = 0; g < groups; ++g) {
        const std::uint32_t* source = m_body.data() + std::size_t(m_previewSourceLines) * m_lineLength;
        downscaleLines(source, factor, m_lineLength, factor, m_previewBody.data() + at + g * outLength);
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
    std::vector<std::uint32_t> rest(m_body.begin() + std::ptrdiff_t(std::size_t(m_previewSourceLines) * m_lineLength),
                                    m_body.end());
    rest.insert(rest.end(), m_footer.begin(), m_footer.end());
    const int restLines = total - m_previewSourceLines;
    const int restOut = ceilDiv(restLines, factor);
    std::vector<std::uint32_t> restPreview(std::size_t(restOut) * outLength);
    for (int j = 0; j < restOut; ++j) {
        const int from = j * factor;
        downscaleLines(rest.data() + std::size_t(from) * m_lineLength, std::min(factor, restLines - from),
                       m_lineLength, factor, restPreview.data() + std::size_t(j) * outLength);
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
