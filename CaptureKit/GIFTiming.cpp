#include "CaptureKit/GIFTiming.h"

#include "Platform/RegularFile.h"

#include <QFile>

#include <utility>

namespace pelmot::GIFTiming {

namespace {

constexpr qint64 headerSize = 6;
constexpr qint64 screenDescriptorSize = 7;
constexpr qint64 imageDescriptorSize = 9;
// Where the packed field that announces a colour table lies in each descriptor.
constexpr qint64 screenPackedField = 4;
constexpr qint64 imagePackedField = 8;
constexpr char extensionIntroducer = '\x21';
constexpr char imageSeparator = '\x2c';
constexpr char trailer = '\x3b';
constexpr char graphicControlLabel = '\xf9';
constexpr qint64 graphicControlSize = 4;
constexpr double centisecond = 0.01;

qint64 colorTableSize(char packed)
{
    const auto bits = uchar(packed);
    return (bits & 0x80) ? 3 * (qint64(1) << ((bits & 0x07) + 1)) : 0;
}

// Walks the blocks of one file; any read past its end or block out of place stops it for good.
class Blocks {
public:
    explicit Blocks(QFile& file) : m_file(file) {}

    bool byte(char& out) { return m_file.getChar(&out); }

    QByteArray take(qint64 size)
    {
        QByteArray bytes = m_file.read(size);
        return bytes.size() == size ? bytes : QByteArray();
    }

    bool skip(qint64 size) { return size == 0 || m_file.skip(size) == size; }

    // Data sub-blocks, each preceded by its size, up to the empty one that ends them.
    bool skipSubBlocks()
    {
        for (char size = 0; byte(size);) {
            if (size == 0)
                return true;
            if (!skip(uchar(size)))
                return false;
        }
        return false;
    }

private:
    QFile& m_file;
};

} // namespace

std::optional<double> duration(const QString& path)
{
    const auto opened = platform::openRegularFile(path, platform::LinkHandling::follow);
    if (!opened)
        return std::nullopt;
    Blocks blocks(**opened);
    const QByteArray start = blocks.take(headerSize + screenDescriptorSize);
    if (start.isEmpty() || !(start.startsWith("GIF87a") || start.startsWith("GIF89a"))
        || !blocks.skip(colorTableSize(start[headerSize + screenPackedField])))
        return std::nullopt;
    // A graphic control extension gives the delay of the picture that follows it.
    qint64 total = 0;
    qint64 pending = 0;
    for (char block = 0; blocks.byte(block);) {
        if (block == trailer)
            return total > 0 ? std::optional(double(total) * centisecond) : std::nullopt;
        if (block == imageSeparator) {
            const QByteArray descriptor = blocks.take(imageDescriptorSize);
            // The table, then the code size of the picture's data.
            if (descriptor.isEmpty() || !blocks.skip(colorTableSize(descriptor[imagePackedField]) + 1)
                || !blocks.skipSubBlocks())
                return std::nullopt;
            total += std::exchange(pending, 0);
            continue;
        }
        char label = 0;
        if (block != extensionIntroducer || !blocks.byte(label))
            return std::nullopt;
        if (label == graphicControlLabel) {
            const QByteArray control = blocks.take(1 + graphicControlSize);
            if (control.isEmpty() || control[0] != char(graphicControlSize))
                return std::nullopt;
            pending = uchar(control[2]) | (qint64(uchar(control[3])) << 8);
        }
        if (!blocks.skipSubBlocks())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pelmot::GIFTiming
