// ctest-labels: unit
//
// The program loads some libraries at their first call through generated stubs. This program is
// linked the same way against one of them, and calls functions whose arguments travel in every
// way a stub must pass on untouched: integer and structure registers, vector registers, the
// variadic vector count and the stack.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <fstream>
#include <string>

namespace {
bool isMapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(library) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(LazyLibraries, ALibraryLoadsAtItsFirstCallAndEveryCallGetsItsArguments)
{
    EXPECT_FALSE(isMapped("libavutil.so"));

    EXPECT_EQ(av_rescale_q(90000, AVRational{1, 90000}, AVRational{1, 1000}), 1000);
    EXPECT_TRUE(isMapped("libavutil.so"));

    const AVRational threeQuarters = av_d2q(0.75, 100);
    EXPECT_EQ(threeQuarters.num, 3);
    EXPECT_EQ(threeQuarters.den, 4);

    char text[128] = "";
    av_strlcatf(text, sizeof text, "%d %d %d %d %d %d %.2f %s %.1f %.3f", 1, 2, 3, 4, 5, 6, 1.5, "x", 2.25, 0.125);
    EXPECT_STREQ(text, "1 2 3 4 5 6 1.50 x 2.2 0.125");
}
