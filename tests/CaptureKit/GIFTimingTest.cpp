// ctest-labels: unit
// The length of GIF files read from their frames' delays, as the encoder and other writers lay
// them out.
#include "CaptureKit/GIFEncoder.h"
#include "CaptureKit/GIFTiming.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace pelmot {
namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One 1×1 picture with a delay in hundredths of a second, or none without a graphic control block.
QByteArray frame(std::optional<int> delay)
{
    QByteArray bytes;
    if (delay)
        bytes += QByteArray("\x21\xf9\x04\x00", 4) + char(*delay & 0xff) + char(*delay >> 8) + QByteArray("\x00\x00", 2);
    return bytes + QByteArray("\x2c\0\0\0\0\x01\0\x01\0\x00", 10) + QByteArray("\x02\x02\x4c\x01\x00", 5);
}

// As other writers than ours lay a GIF out: one colour table for all frames, a loop count and a
// comment between the frames.
QByteArray sharedTableGIF(const QList<std::optional<int>>& delays)
{
    QByteArray bytes = QByteArray("GIF89a\x01\0\x01\0\x80\0\0", 13) + QByteArray("\0\0\0\xff\xff\xff", 6)
        + QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19);
    for (const auto& delay : delays)
        bytes += frame(delay) + QByteArray("\x21\xfe\x03hi!\x00", 7);
    return bytes + "\x3b";
}

TEST(GIFTimingTest, ALengthIsTheSumOfTheFramesDelaysOfAWholeGIF)
{
    const QString encoded = test::isolatedPath(QStringLiteral("encoded.gif"));
    {
        auto encoder = GIFEncoder::create(encoded);
        ASSERT_TRUE(encoder);
        QImage picture(40, 30, QImage::Format_RGB32);
        for (const double delay : {0.1, 0.3, 0.5}) {
            picture.fill(QColor::fromHsvF(delay, 1, 1));
            ASSERT_TRUE(encoder->addFrame(picture, delay));
        }
        ASSERT_TRUE(encoder->finish());
    }
    const QByteArray ours = bytesOf(encoded);
    const QByteArray shared = sharedTableGIF({7, 13});
    const QByteArray png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "png");
        return bytes;
    }();
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<double> seconds;
    } cases[] = {
        {"ours, a colour table for each frame", ours, 0.9},
        {"one colour table, with other blocks between the frames", shared, 0.2},
        {"a frame without a delay", sharedTableGIF({std::nullopt, 50}), 0.5},
        {"a still picture", sharedTableGIF({std::nullopt}), std::nullopt},
        {"without its trailer", ours.chopped(1), std::nullopt},
        {"cut in a frame", ours.left(ours.size() / 2), std::nullopt},
        {"cut in its colour table", shared.left(16), std::nullopt},
        {"a picture of another kind", png, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString path = test::isolatedPath(QStringLiteral("case.gif"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(c.bytes) == c.bytes.size());
        file.close();
        const auto seconds = GIFTiming::duration(path);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value()) << c.what;
        if (seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9) << c.what;
        }
    }
    EXPECT_EQ(GIFTiming::duration(test::isolatedPath(QStringLiteral("missing.gif"))), std::nullopt);
}

} // namespace
} // namespace pelmot
