// ctest-labels: unit
#include "RecordingKit/RecordingError.h"
#include "RecordingKit/RecordingGeometry.h"
#include "RecordingKit/RecordingOptions.h"

#include <gtest/gtest.h>

namespace pelmot {
namespace {

// Checks the starting values of the recording options, the codec names and the rectangle
// arithmetic behind a recording's area. The geometry tests run tables of cases: one picks the
// frame that a rectangle overlaps most, the other moves a rectangle's edges onto the pixel grid
// and clips it to bounds. Both give an empty optional when no usable area is left.
TEST(RecordingOptionsTest, DefaultsAndCodecNames)
{
    const RecordingOptions options;
    EXPECT_EQ(options.fps, 30);
    EXPECT_EQ(options.codec, RecordingOptions::Codec::h264);
    EXPECT_TRUE(options.showsCursor);
    EXPECT_FALSE(options.systemAudio);
    EXPECT_FALSE(options.microphone);
    EXPECT_FALSE(options.microphoneDeviceID);
    EXPECT_FALSE(options.monoAudio);
    EXPECT_TRUE(options.separateAudioTracks);
    EXPECT_FALSE(options.scaleRetinaTo1x);
    EXPECT_FALSE(options.maxResolution);

    EXPECT_EQ(CodecInfo::fromRawValue(QStringLiteral("hevc")), RecordingOptions::Codec::hevc);
    EXPECT_EQ(CodecInfo::fromRawValue(QStringLiteral("h264")), RecordingOptions::Codec::h264);
    // Raw values match by exact case, so the title "HEVC" is not accepted as a raw value.
    EXPECT_FALSE(CodecInfo::fromRawValue(QStringLiteral("HEVC")));
    EXPECT_FALSE(CodecInfo::fromRawValue(QString()));
    EXPECT_EQ(CodecInfo::title(RecordingOptions::Codec::hevc), QStringLiteral("HEVC"));
    EXPECT_EQ(CodecInfo::title(RecordingOptions::Codec::h264), QStringLiteral("H.264"));

    EXPECT_EQ(RecordingError(QStringLiteral("a")), RecordingError(QStringLiteral("a")));
    EXPECT_NE(RecordingError(QStringLiteral("a")), RecordingError(QStringLiteral("b")));
    EXPECT_EQ(RecordingError(QStringLiteral("Not recording.")).errorDescription(), QStringLiteral("Not recording."));
}

struct MatchCase {
    const char* name;
    Rect rect;
    std::vector<Rect> frames;
    // An index into frames, or empty when no frame shares any area with rect.
    std::optional<std::size_t> expected;
};

TEST(RecordingGeometryTest, BestMatchPicksTheLargestPositiveOverlap)
{
    const Rect left(0, 0, 1440, 900);
    const Rect right(1440, 0, 1920, 1080);
    // In the first case x runs from 1400 to 1600, so 40 units fall on left and 160 on right, which
    // gives index 1. From 1340 to 1540 each side gets 100, and the earlier frame wins the tie.
    const MatchCase cases[] = {
        {"larger overlap wins", Rect(1400, 100, 200, 100), {left, right}, 1},
        {"touching an edge is no overlap", Rect(1440, 0, 100, 100), {left}, std::nullopt},
        {"equal overlaps keep the first", Rect(1340, 100, 200, 100), {left, right}, 0},
        {"outside every display", Rect(5000, 5000, 10, 10), {left, right}, std::nullopt},
        {"no displays", Rect(0, 0, 10, 10), {}, std::nullopt},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(RecordingGeometry::bestMatch(c.rect, c.frames), c.expected) << c.name;
}

struct SnapCase {
    const char* name;
    Rect rect;
    double scale;
    std::optional<Rect> expected;
};

TEST(RecordingGeometryTest, SnappedMovesEdgesToTheNearestPixel)
{
    const Rect bounds(0, 0, 2000, 2000);
    // Edges are multiplied by the scale, rounded and divided back: at scale 2, 10.2 becomes 20.4,
    // then 20, then 10, while 10.25 becomes 20.5, then 21, then 10.5. At scale 1 the edges 10.1
    // and 10.3 both land on 10, which leaves no width and so no rectangle.
    const SnapCase cases[] = {
        {"fractions round to the pixel grid", Rect(10.2, 10.2, 100, 100), 2, Rect(10, 10, 100, 100)},
        {"half pixels go away from zero", Rect(10.25, 0, 50, 50), 2, Rect(10.5, 0, 50, 50)},
        {"narrower than half a pixel", Rect(10.1, 10, 0.2, 10), 1, std::nullopt},
        {"zero scale", Rect(10, 10, 10, 10), 0, std::nullopt},
        {"negative scale", Rect(10, 10, 10, 10), -1, std::nullopt},
        {"wholly outside", Rect(3000, 3000, 10, 10), 1, std::nullopt},
        {"clipped to the bounds", Rect(1990, -5, 20, 10), 1, Rect(1990, 0, 10, 5)},
    };
    for (const SnapCase& c : cases)
        EXPECT_EQ(RecordingGeometry::snapped(c.rect, c.scale, bounds), c.expected) << c.name;
}

} // namespace
} // namespace pelmot
