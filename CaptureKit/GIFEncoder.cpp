/*
 * Writes an animated GIF frame by frame: create opens the file, addFrame reduces a picture to at
 * most 256 colours, compresses it and appends it, and finish adds the trailer and closes. The
 * first frame fixes the canvas size and brings the header with it; later frames of another size
 * are scaled to fit. Each frame carries its own palette, so only the canvas size and the failure
 * state pass from one to the next. A failure sticks, so a caller may add frames without checking
 * and rely on the result of finish.
 */
#include "CaptureKit/GIFEncoder.h"

#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include <sys/stat.h>

namespace pelmot {

namespace {

constexpr int maxColors = 256;
constexpr int maxCode = 4096;

constexpr std::pair<mode_t, QFileDevice::Permission> permissionBits[] = {
    {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IRGRP, QFileDevice::ReadGroup},
    {S_IWGRP, QFileDevice::WriteGroup}, {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther},
};

// One index per pixel, row by row from the top, each pointing into `colors`, which holds at most
// 256 entries so that a byte is enough.
struct Palette {
    std::vector<QRgb> colors;
    std::vector<uint8_t> indices;
};

// Frames of few colours (most screen content) keep them exactly; others get a median-cut
// palette over a 5-bit-per-channel histogram.
class Quantizer {
public:
    static Palette quantize(const QImage& image)
    {
        if (auto exact = exactPalette(image))
            return std::move(*exact);
        return medianCut(image);
    }

private:
    // Packs the top five bits of each channel into a 15-bit key, red highest: (255, 128, 8) gives
    // 31, 16 and 1, so 31 * 1024 + 16 * 32 + 1 = 32257.
    static int bin(QRgb pixel) { return (qRed(pixel) >> 3) << 10 | (qGreen(pixel) >> 3) << 5 | (qBlue(pixel) >> 3); }

    static std::optional<Palette> exactPalette(const QImage& image)
    {
        QHash<QRgb, uint8_t> seen;
        Palette palette;
        palette.indices.reserve(std::size_t(image.width()) * std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // The top byte of an RGB32 pixel carries no colour, so it is forced to one value;
                // otherwise equal colours could be counted twice.
                const QRgb color = line[x] | 0xff000000u;
                auto found = seen.constFind(color);
                if (found == seen.constEnd()) {
                    // The 257th distinct colour ends the attempt. Past this check the size is at
                    // most 255, so the new index fits a byte.
                    if (palette.colors.size() == maxColors)
                        return std::nullopt;
                    found = seen.insert(color, uint8_t(palette.colors.size()));
                    palette.colors.push_back(color);
                }
                palette.indices.push_back(found.value());
            }
        }
        return palette;
    }

    // The sums keep the full 8-bit channel values, so averages taken from them are finer than the
    // 5-bit keys.
    struct Bin {
        uint32_t count = 0;
        uint64_t red = 0, green = 0, blue = 0;
    };
    // A set of occupied histogram bins. The other fields are derived from `bins` by measure, which
    // must run again whenever the bins change.
    struct Box {
        std::vector<int> bins;
        uint64_t pixels = 0;
        int longestAxis = 0;
        int extent = 0;
    };

    // Axis 0 is red, 1 green and 2 blue, matching the shifts 10, 5 and 0 in bin.
    static int channel(int key, int axis) { return (key >> (10 - 5 * axis)) & 31; }

    static void measure(Box& box, const std::vector<Bin>& histogram)
    {
        std::array<int, 3> low{31, 31, 31};
        std::array<int, 3> high{0, 0, 0};
        box.pixels = 0;
        for (int key : box.bins) {
            box.pixels += histogram[std::size_t(key)].count;
            for (int axis = 0; axis < 3; ++axis) {
                low[std::size_t(axis)] = std::min(low[std::size_t(axis)], channel(key, axis));
                high[std::size_t(axis)] = std::max(high[std::size_t(axis)], channel(key, axis));
            }
        }
        // Starting below zero lets the first axis win even when the box holds a single bin and
        // every range is 0.
        box.extent = -1;
        for (int axis = 0; axis < 3; ++axis)
            if (high[std::size_t(axis)] - low[std::size_t(axis)] > box.extent) {
                box.extent = high[std::size_t(axis)] - low[std::size_t(axis)];
                box.longestAxis = axis;
            }
    }

    static Palette medianCut(const QImage& image)
    {
        std::vector<Bin> histogram(1 << 15);
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                Bin& entry = histogram[std::size_t(bin(line[x]))];
                ++entry.count;
                entry.red += qRed(line[x]);
                entry.green += qGreen(line[x]);
                entry.blue += qBlue(line[x]);
            }
        }
        std::vector<Box> boxes(1);
        for (int key = 0; key < int(histogram.size()); ++key)
            if (histogram[std::size_t(key)].count)
                boxes.front().bins.push_back(key);
        measure(boxes.front(), histogram);

        while (boxes.size() < maxColors) {
            // Split where most pixels spread over the widest range of colour.
            auto widest = std::ranges::max_element(boxes, {}, [](const Box& box) {
                // A box of one bin cannot be split and scores zero. With two or more bins some
                // axis differs, so the score is positive and such a box is preferred.
                return box.bins.size() < 2 ? 0.0 : double(box.pixels) * double(box.extent);
            });
            // The best box being a single bin means that no box can be split any more, so the
            // palette stays below 256 colours.
            if (widest->bins.size() < 2)
                break;
            const int axis = widest->longestAxis;
            std::ranges::sort(widest->bins, {}, [axis](int key) { return channel(key, axis); });
            uint64_t half = widest->pixels / 2;
            uint64_t running = 0;
            // The cut stays between 1 and size - 1, so neither half is empty and the averages
            // below never divide by zero. With bins of 10, 70 and 20 pixels, half is 50: 10 is not
            // enough, the loop ends at cut 2, and the split is 80 against 20.
            std::size_t cut = 1;
            for (; cut < widest->bins.size() - 1; ++cut) {
                running += histogram[std::size_t(widest->bins[cut - 1])].count;
                if (running >= half)
                    break;
            }
            Box upper;
            upper.bins.assign(widest->bins.begin() + std::ptrdiff_t(cut), widest->bins.end());
            widest->bins.resize(cut);
            measure(*widest, histogram);
            measure(upper, histogram);
            // This may reallocate the vector and invalidate `widest`, so both halves are measured
            // before it.
            boxes.push_back(std::move(upper));
        }

        Palette palette;
        std::vector<int> binColor(histogram.size(), -1);
        for (const Box& box : boxes) {
            Bin sum;
            for (int key : box.bins) {
                const Bin& entry = histogram[std::size_t(key)];
                sum.count += entry.count;
                sum.red += entry.red;
                sum.green += entry.green;
                sum.blue += entry.blue;
            }
            palette.colors.push_back(qRgb(int(sum.red / sum.count), int(sum.green / sum.count),
                                          int(sum.blue / sum.count)));
        }
        // Each colour goes to its nearest palette entry, not merely to its box's average.
        for (const Box& box : boxes)
            for (int key : box.bins) {
                const Bin& entry = histogram[std::size_t(key)];
                const int r = int(entry.red / entry.count), g = int(entry.green / entry.count),
                          b = int(entry.blue / entry.count);
                int best = 0;
                int bestDistance = INT32_MAX;
                for (int i = 0; i < int(palette.colors.size()); ++i) {
                    const QRgb c = palette.colors[std::size_t(i)];
                    const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
                    // A weighted squared distance in which green counts most and blue least. Its
                    // largest value, 9 * 255 * 255 = 585225, fits an int easily.
                    const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                // Indexed by key, so the pixel loop below needs one lookup per pixel. Each pixel's
                // bin was counted above, so none of them meets the initial -1.
                binColor[std::size_t(key)] = best;
            }
        palette.indices.reserve(std::size_t(image.width()) * std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                palette.indices.push_back(uint8_t(binColor[std::size_t(bin(line[x]))]));
        }
        return palette;
    }
};

// Variable-width LZW as the format wants it: codes packed from the lowest bit, in blocks of at
// most 255 bytes.
class LZWWriter {
public:
    // The table has a slot for every pair of prefix code and next index. A slot holds the
    // generation in its upper 16 bits and the code in its lower 16.
    explicit LZWWriter(int minimumCodeSize) : m_minimum(minimumCodeSize), m_children(std::size_t(maxCode) * 256, 0) {}

    // Extends the current run while the table knows it; otherwise writes the run's code, stores
    // the longer run and starts again from the current index. The output and bit buffers are not
    // cleared here, so a writer serves one call.
    QByteArray encode(const std::vector<uint8_t>& indices)
    {
        // The two control codes sit right above the colour indices: with a minimum size of 2,
        // clear is 4, end is 5 and the first free code is 6.
        const int clear = 1 << m_minimum;
        const int end = clear + 1;
        reset();
        put(clear);
        int prefix = -1;
        for (uint8_t index : indices) {
            if (prefix < 0) {
                prefix = index;
                continue;
            }
            uint32_t& child = m_children[std::size_t(prefix) * 256 + index];
            // A slot from an earlier generation counts as empty. The first reset makes the
            // generation 1, so the zeros the table starts with do not match either.
            if (child >> 16 == m_generation) {
                prefix = int(child & 0xffff);
                continue;
            }
            put(prefix);
            const int added = m_next++;
            child = m_generation << 16 | uint32_t(added);
            // Codes widen as soon as the newest entry needs another bit: at 3 bits, adding entry 8
            // makes the next code 4 bits wide.
            if (added >= (1 << m_width))
                ++m_width;
            // A full table starts again rather than growing past the format's 12-bit codes.
            if (added == maxCode - 1) {
                // Clear goes out before the reset, because the reader still expects it at the old
                // width.
                put(clear);
                reset();
            }
            prefix = index;
        }
        // The last run is still pending when the input ends.
        if (prefix >= 0)
            put(prefix);
        put(end);
        // Writes the remaining bits, with zeros filling the top of the last byte.
        if (m_bitCount > 0)
            m_bytes.append(char(m_bits & 0xff));
        return blocks();
    }

private:
    void reset()
    {
        // Raising the generation empties the whole table at once, without touching its 1048576
        // slots.
        ++m_generation;
        m_width = m_minimum + 1;
        m_next = (1 << m_minimum) + 2;
    }

    void put(int code)
    {
        // Fewer than 8 bits are left over from the previous call, so a code of up to 12 bits fits.
        // At width 3, code 4 followed by code 1 gives 4 | 1 << 3 = 12.
        m_bits |= uint32_t(code) << m_bitCount;
        m_bitCount += m_width;
        while (m_bitCount >= 8) {
            m_bytes.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    QByteArray blocks() const
    {
        QByteArray out;
        out.reserve(m_bytes.size() + m_bytes.size() / 255 + 2);
        out.append(char(m_minimum));
        // Each block starts with its length: 600 bytes become blocks of 255, 255 and 90.
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const qsizetype length = std::min<qsizetype>(255, m_bytes.size() - at);
            out.append(char(length));
            out.append(m_bytes.constData() + at, length);
        }
        // A block of length zero ends the image data.
        out.append(char(0));
        return out;
    }

    int m_minimum;
    int m_width = 0;
    int m_next = 0;
    uint32_t m_generation = 0;
    std::vector<uint32_t> m_children;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    QByteArray m_bytes;
};

void appendShort(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

QByteArray encodeFrame(const QImage& image, double delay)
{
    const Palette palette = Quantizer::quantize(image);
    // The colour table's size must be a power of two: 5 colours need 3 bits and so 8 entries, and
    // a single colour still gets 2.
    int bits = 1;
    while ((1 << bits) < int(palette.colors.size()))
        ++bits;
    QByteArray out;
    // Graphic control: each frame replaces the last whole, for the given hundredths of a second.
    out.append("\x21\xF9\x04\x04", 4);
    // The delay comes in seconds and is stored as hundredths in 16 bits: 0.04 becomes 4, and
    // negative values become 0.
    appendShort(out, int(std::clamp<long>(std::lround(delay * 100), 0, 0xffff)));
    out.append("\x00\x00", 2);
    out.append(char(0x2C));
    appendShort(out, 0);
    appendShort(out, 0);
    appendShort(out, image.width());
    appendShort(out, image.height());
    // The high bit announces a colour table for this frame, and the low three bits hold its size
    // as bits - 1: 0x82 for 8 entries.
    out.append(char(0x80 | (bits - 1)));
    for (int i = 0; i < (1 << bits); ++i) {
        // Unused entries are filled with black, as the reader takes the full announced size.
        const QRgb color = i < int(palette.colors.size()) ? palette.colors[std::size_t(i)] : 0;
        out.append(char(qRed(color)));
        out.append(char(qGreen(color)));
        out.append(char(qBlue(color)));
    }
    // The format wants a minimum code size of at least 2, even for a table of two colours.
    out.append(LZWWriter(std::max(2, bits)).encode(palette.indices));
    return out;
}

} // namespace

GIFEncoder::GIFEncoder(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}

int GIFEncoder::handle() const { return m_file->handle(); }
GIFEncoder::GIFEncoder(GIFEncoder&&) noexcept = default;
GIFEncoder& GIFEncoder::operator=(GIFEncoder&&) noexcept = default;
GIFEncoder::~GIFEncoder() = default;

std::expected<GIFEncoder, CaptureError> GIFEncoder::create(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    const mode_t mode = platform::newFileMode(path);
    QFileDevice::Permissions permissions;
    // The mode is translated to Qt's flags and passed to open, so a new file has its permissions
    // from the moment it is created.
    for (const auto& [bit, permission] : permissionBits)
        if (mode & bit)
            permissions |= permission;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate, permissions))
        return std::unexpected(CaptureError(L("Can’t create GIF encoder.")));
    return GIFEncoder(std::move(file));
}

bool GIFEncoder::addFrame(const QImage& frame, double delay)
{
    // A null frame fails the whole encoder, not just this call.
    if (m_failed || frame.isNull())
        return m_failed = true, false;
    // The quantizer reads scan lines as 32-bit QRgb values, so the format must be settled first.
    QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    // An empty canvas size also means that the header has not been written yet.
    if (m_canvas.isEmpty()) {
        m_canvas = pixels.size();
        QByteArray header("GIF89a");
        appendShort(header, m_canvas.width());
        appendShort(header, m_canvas.height());
        // The zero flags announce no global colour table; each frame brings its own.
        header.append("\x00\x00\x00", 3);
        // Loop for ever.
        header.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
        noteWrite(m_file->write(header) == header.size());
    } else if (pixels.size() != m_canvas) {
        pixels = pixels.scaled(m_canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QByteArray encoded = encodeFrame(pixels, delay);
    if (!m_failed)
        noteWrite(m_file->write(encoded) == encoded.size());
    return !m_failed;
}

// Keeps the error number of the first failure only; later ones do not replace it.
void GIFEncoder::noteWrite(bool written)
{
    // Read before anything else can touch it.
    const int error = errno;
    if (!written && !m_failed)
        m_writeError = error;
    m_failed = m_failed || !written;
}

bool GIFEncoder::finish()
{
    // Without a single frame there is no header either, so the result is not a GIF and counts as
    // failed.
    if (m_canvas.isEmpty())
        m_failed = true;
    // Flushing here lets an error in still buffered data show up in the result, before the file is
    // closed.
    if (!m_failed)
        noteWrite(m_file->putChar(0x3B) && m_file->flush());
    m_file->close();
    return !m_failed;
}

std::expected<void, CaptureError> GIFEncoder::write(const std::vector<QImage>& frames, double delay,
                                                    const QString& path)
{
    if (frames.empty())
        return std::unexpected(CaptureError(L("No frames to write.")));
    auto encoder = create(path);
    if (!encoder)
        return std::unexpected(encoder.error());
    // The results can be ignored, because a failed frame makes finish return false.
    for (const QImage& frame : frames)
        encoder->addFrame(frame, delay);
    if (!encoder->finish())
        return std::unexpected(CaptureError(L("Can’t write %@.", QFileInfo(path).fileName())));
    return {};
}

// Each frame lasts until the next one starts, and the last until `total`, but at least 0.02 s.
// Times 0, 0.1 and 0.3 with a total of 0.5 give 0.1, 0.2 and 0.2. The times must ascend, or delays
// turn negative.
std::vector<double> GIFEncoder::frameDelays(const std::vector<double>& times, double total)
{
    std::vector<double> delays;
    delays.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double next = i + 1 < times.size() ? times[i + 1] : std::max(total, times[i] + 0.02);
        delays.push_back(next - times[i]);
    }
    return delays;
}

} // namespace pelmot
