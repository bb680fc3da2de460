// ctest-labels: unit
// Export sizes and estimates against worked examples.
#include "RecordingKit/ExportSettings.h"
#include "support/EnglishTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelmot {
namespace {

TEST(ExportSettingsTest, ChoicesFromStoredValues)
{
    EXPECT_EQ(ExportResolutionInfo::fromLines(1080), ExportResolution::p1080);
    EXPECT_EQ(ExportResolutionInfo::fromLines(720), ExportResolution::p720);
    EXPECT_EQ(ExportResolutionInfo::fromLines(480), ExportResolution::p480);
    // A line count without a choice of its own falls back to the original size instead of failing,
    // unlike the raw values below, which give nothing when they don't match.
    for (int64_t other : {0, 1440, -1})
        EXPECT_EQ(ExportResolutionInfo::fromLines(other), ExportResolution::original) << other;
    EXPECT_EQ(ExportQualityInfo::fromRawValue(QStringLiteral("high")), ExportQuality::high);
    // Raw values match by exact case, so "High" is no quality.
    EXPECT_FALSE(ExportQualityInfo::fromRawValue(QStringLiteral("High")));
    EXPECT_EQ(ExportResolutionInfo::fromRawValue(QStringLiteral("p720")), ExportResolution::p720);
    EXPECT_EQ(GIFWidthInfo::fromRawValue(960), GIFWidth::w960);
    // A width must match exactly; 961 is not moved to the nearest choice.
    EXPECT_FALSE(GIFWidthInfo::fromRawValue(961));
    EXPECT_EQ(GIFWidthInfo::title(GIFWidth::w960), QStringLiteral("960 px wide"));
    EXPECT_EQ(GIFWidthInfo::title(GIFWidth::original), QStringLiteral("Original"));
    EXPECT_EQ(ExportResolutionInfo::title(ExportResolution::p480), QStringLiteral("480p"));
}

TEST(ExportSettingsTest, ResolutionSizesAreFittedEvenAndNeverEnlarged)
{
    struct Case {
        ExportResolution resolution;
        QSizeF source;
        QSize expected;
    };
    // The scale is the one that fits both sides: 2880×1800 at 1080 lines is scaled by 0.6 to
    // 1728×1080. A portrait source turns the limits round, so 1000×3000 is held to 1280 high and
    // becomes 426.7 wide, then 426. Odd results go down to the even number below, as 853 does to
    // 852, but no side goes under 2, even from 0 or 1. 1280×720 is already smaller than 1080p and
    // stays.
    const Case cases[] = {
        {ExportResolution::p1080, {2880, 1800}, {1728, 1080}},
        {ExportResolution::p1080, {3840, 2160}, {1920, 1080}},
        {ExportResolution::p1080, {1280, 720}, {1280, 720}},
        {ExportResolution::p720, {1920, 1080}, {1280, 720}},
        {ExportResolution::p720, {1440, 900}, {1152, 720}},
        {ExportResolution::p720, {1000, 3000}, {426, 1280}},
        {ExportResolution::p480, {1920, 1080}, {852, 480}},
        {ExportResolution::p480, {1080, 1920}, {480, 852}},
        {ExportResolution::original, {1917, 1079}, {1916, 1078}},
        {ExportResolution::original, {1, 1}, {2, 2}},
        {ExportResolution::original, {3, 3}, {2, 2}},
        {ExportResolution::p720, {0, 500}, {2, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportResolutionInfo::size(c.resolution, c.source), c.expected)
            << c.source.width() << "×" << c.source.height();
}

TEST(ExportSettingsTest, GIFWidthsNarrowOnly)
{
    // The height follows the width and is rounded: 768 × 640 / 1366 is 359.8, so 360. A source
    // narrower than the choice keeps its size, and the original choice keeps even fractions of a
    // pixel.
    EXPECT_EQ(GIFWidthInfo::size(GIFWidth::w640, {1920, 1080}), QSizeF(640, 360));
    EXPECT_EQ(GIFWidthInfo::size(GIFWidth::w640, {1366, 768}), QSizeF(640, 360));
    EXPECT_EQ(GIFWidthInfo::size(GIFWidth::w640, {2880, 1800}), QSizeF(640, 400));
    EXPECT_EQ(GIFWidthInfo::size(GIFWidth::w1280, {1000, 700}), QSizeF(1000, 700));
    EXPECT_EQ(GIFWidthInfo::size(GIFWidth::original, {1000.5, 700.25}), QSizeF(1000.5, 700.25));
}

TEST(ExportSettingsTest, Estimates)
{
    // The last two arguments are the seconds and the number of sound tracks, each track adding
    // 160,000 bits a second. Here 9,331,200 for the picture and 160,000 for the sound, over 10 s
    // and divided by 8, make 11,864,000 bytes.
    EXPECT_EQ(ExportEstimate::mp4Bytes(1920, 1080, 30, ExportQuality::high, 10, 1),
              int64_t(10 * (160000 + 0.15 * 1920 * 1080 * 30) / 8));
    // The picture's rate is cut to whole bits before the sound is added, so the expected value
    // truncates in the same place.
    EXPECT_EQ(ExportEstimate::mp4Bytes(1920, 1080, 60, ExportQuality::medium, 10, 2),
              int64_t(10 * (2 * 160000 + std::trunc(0.08 * 1920 * 1080 * std::sqrt(2.0) * 30)) / 8));
    EXPECT_EQ(ExportEstimate::mp4Bytes(1280, 720, 30, ExportQuality::low, 60, 0),
              int64_t(60 * 0.04 * 1280 * 720 * 30 / 8));
    // The picture alone would need 276,480 bits a second; the estimate uses the encoder's floor of
    // 500,000 instead.
    EXPECT_EQ(ExportEstimate::mp4Bytes(640, 360, 30, ExportQuality::low, 10, 1), 10 * (160000 + 500000) / 8);
    EXPECT_EQ(ExportEstimate::mp4Bytes(1920, 1080, 30, ExportQuality::high, 0, 1), 0);
    EXPECT_EQ(ExportEstimate::gifBytes({640, 360}, 15, 10), int64_t(640 * 360 * 150 * 0.15));
    // No duration still counts as one frame, while the MP4 estimate above is zero.
    EXPECT_EQ(ExportEstimate::gifBytes({640, 360}, 15, 0), int64_t(640 * 360 * 0.15));
    // 2.05 s at 10 fps is 20.5 frames, counted as 21.
    EXPECT_EQ(ExportEstimate::gifBytes({1280, 720}, 10, 2.05), int64_t(1280 * 720 * 21 * 0.15));
    // Only the start is compared, so the unit's wording is left open; 1.5 does show that a
    // megabyte is counted as a million bytes.
    EXPECT_TRUE(ExportEstimate::label(1'500'000).startsWith(QStringLiteral("≈ 1.5")));
}

} // namespace
} // namespace pelmot
