// ctest-labels: media
#include "Platform/AudioInputs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmot::platform;

// Checks audioInputs() against the sound server that PULSE_SERVER names: its microphone is listed,
// the monitor of its output is not, and an unreachable server gives an empty result.
TEST(AudioInputs, ListsTheServersInputsButNotTheMonitorsOfItsOutputs)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no test sound server";
    const AudioInputs inputs = audioInputs();
    const auto named = [&](const QString& id) {
        return std::ranges::any_of(inputs.devices, [&](const AudioInput& input) { return input.id == id; });
    };
    EXPECT_TRUE(named(QStringLiteral("test_mic")));
    EXPECT_FALSE(named(QStringLiteral("test_sink.monitor")));
    for (const AudioInput& input : inputs.devices)
        EXPECT_FALSE(input.name.isEmpty()) << input.id.toStdString();
    ASSERT_TRUE(inputs.defaultID.has_value()) << "a running server always names its default";
}

TEST(AudioInputs, IsEmptyWithoutAServer)
{
    // The variable stays changed for the rest of the process, so a test that needs the test server
    // must run before this one.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    const AudioInputs inputs = audioInputs();
    EXPECT_TRUE(inputs.devices.empty());
    EXPECT_FALSE(inputs.defaultID);
}
