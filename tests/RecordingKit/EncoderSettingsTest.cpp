// ctest-labels: unit
#include "RecordingKit/EncoderSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pelmot {
namespace {

using Codec = RecordingOptions::Codec;

// One row of the table: the arguments for EncoderSettings::video and the two numbers worked out
// from them. `name` is only printed when a check fails, so a failing row can be told from the
// others.
struct VideoCase {
    const char* name;
    Codec codec;
    int64_t width, height, fps;
    double bitsPerPixel;
    int64_t bitRate;
    int64_t keyFrameInterval;
};

TEST(EncoderSettingsTest, VideoBitRateAndKeyFrames)
{
    // Key frames come every two seconds of pictures: 30 fps gives 60, 60 fps gives 120, and 0 fps,
    // taken as 1, gives 2. The first row works out to 6,220,800 bits a second. The HEVC row passes
    // the smaller 0.06 itself, so the codec must not lower the rate a second time. 320×240 would
    // come to 230,400, hence the floor of 500,000.
    const VideoCase cases[] = {
        {"1080p30 H.264", Codec::h264, 1920, 1080, 30, 0.1, int64_t(1920 * 1080 * 30 * 0.1), 60},
        {"1080p30 HEVC is 0.6 of it", Codec::hevc, 1920, 1080, 30, 0.06, int64_t(1920.0 * 1080 * 30 * 0.06), 60},
        {"60 fps grows by the square root", Codec::h264, 1920, 1080, 60, 0.1,
         int64_t(1920.0 * 1080 * (std::sqrt(2.0) * 30) * 0.1), 120},
        {"small pictures get the floor", Codec::h264, 320, 240, 30, 0.1, 500000, 60},
        {"zero fps counts as one", Codec::h264, 1920, 1080, 0, 0.1,
         std::max<int64_t>(500000, int64_t(1920.0 * 1080 * (std::sqrt(1.0 / 30) * 30) * 0.1)), 2},
    };
    for (const VideoCase& c : cases) {
        const auto settings = EncoderSettings::video(c.codec, c.width, c.height, c.fps, c.bitsPerPixel);
        EXPECT_EQ(settings.averageBitRate, c.bitRate) << c.name;
        EXPECT_EQ(settings.maxKeyFrameInterval, c.keyFrameInterval) << c.name;
        EXPECT_EQ(settings.expectedSourceFrameRate, std::max<int64_t>(1, c.fps)) << c.name;
        // Only H.264 carries a profile level; for HEVC the optional stays empty.
        EXPECT_EQ(settings.profileLevel.has_value(), c.codec == Codec::h264) << c.name;
        EXPECT_EQ(settings.codec, c.codec) << c.name;
        EXPECT_EQ(settings.width, c.width) << c.name;
        EXPECT_EQ(settings.primaries, VideoEncoderSettings::ColorStandard::bt709) << c.name;
    }
}

TEST(EncoderSettingsTest, AudioFormats)
{
    // One channel gets 96,000 and two get 160,000; six channels stay at the stereo rate instead of
    // growing with the count.
    EXPECT_EQ(EncoderSettings::aac(1).bitRate, 96000);
    EXPECT_EQ(EncoderSettings::aac(2).bitRate, 160000);
    EXPECT_EQ(EncoderSettings::aac(6).bitRate, 160000);
    EXPECT_EQ(EncoderSettings::aac(2).sampleRate, 48000);

    // Uncompressed sound is 32-bit float, interleaved and little-endian. Code that hands over
    // samples relies on all of these together, so each flag is pinned, and no bit rate is set.
    const auto pcm = EncoderSettings::pcm(2);
    EXPECT_EQ(pcm.format, AudioEncoderSettings::Format::linearPCM);
    EXPECT_EQ(pcm.sampleRate, 48000);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.linearPCMBitDepth, 32);
    EXPECT_TRUE(pcm.linearPCMIsFloat);
    EXPECT_FALSE(pcm.linearPCMIsNonInterleaved);
    EXPECT_FALSE(pcm.linearPCMIsBigEndian);
    EXPECT_FALSE(pcm.bitRate);
}

} // namespace
} // namespace pelmot
