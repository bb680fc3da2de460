// ctest-labels: unit
#include "RecordingKit/RecordingError.h"
#include "RecordingKit/RecordingOptions.h"

#include <gtest/gtest.h>

namespace pelmot {
namespace {

// Checks the values a default-constructed set of recording options holds, the mapping between
// codecs and their names, and how recording errors compare. Raw names are lower case and matched
// exactly, so an upper-case or null string gives no codec, while titles are separate display
// strings. Errors are equal when their messages are, and the description returns the message
// unchanged.
TEST(RecordingOptionsTest, DefaultsAndCodecNames)
{
    const RecordingOptions options;
    EXPECT_EQ(options.fps, 30);
    EXPECT_EQ(options.codec, RecordingOptions::Codec::h264);
    EXPECT_TRUE(options.showsCursor);
    EXPECT_FALSE(options.systemAudio);
    EXPECT_FALSE(options.microphone);
    // Tests that no device is chosen, as the option is empty by default.
    EXPECT_FALSE(options.microphoneDeviceID);
    EXPECT_FALSE(options.monoAudio);
    EXPECT_TRUE(options.separateAudioTracks);
    EXPECT_FALSE(options.scaleRetinaTo1x);
    EXPECT_FALSE(options.maxResolution);

    EXPECT_EQ(CodecInfo::fromRawValue(QStringLiteral("hevc")), RecordingOptions::Codec::hevc);
    EXPECT_EQ(CodecInfo::fromRawValue(QStringLiteral("h264")), RecordingOptions::Codec::h264);
    EXPECT_FALSE(CodecInfo::fromRawValue(QStringLiteral("HEVC")));
    EXPECT_FALSE(CodecInfo::fromRawValue(QString()));
    EXPECT_EQ(CodecInfo::title(RecordingOptions::Codec::hevc), QStringLiteral("HEVC"));
    EXPECT_EQ(CodecInfo::title(RecordingOptions::Codec::h264), QStringLiteral("H.264"));

    EXPECT_EQ(RecordingError(QStringLiteral("a")), RecordingError(QStringLiteral("a")));
    EXPECT_NE(RecordingError(QStringLiteral("a")), RecordingError(QStringLiteral("b")));
    EXPECT_EQ(RecordingError(QStringLiteral("Not recording.")).errorDescription(), QStringLiteral("Not recording."));
}

} // namespace
} // namespace pelmot
