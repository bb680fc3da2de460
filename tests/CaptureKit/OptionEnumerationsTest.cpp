// ctest-labels: unit
#include "CaptureKit/FileNameTemplate.h"
#include "CaptureKit/OptionEnumerations.h"
#include "Localization/L10n.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace pelmot;

namespace {

template <OptionEnumeration E>
QStringList rawValues()
{
    QStringList list;
    for (E value : allCases<E>())
        list << rawValue(value);
    return list;
}

// A text that matches no case gives an empty result, which never equals a value and so fails here.
// Two cases sharing one raw value would fail as well, because the text can lead back to only one
// of them.
template <OptionEnumeration E>
void expectRoundTrip()
{
    for (E value : allCases<E>())
        EXPECT_EQ(fromRawValue<E>(rawValue(value)), value) << rawValue(value).toStdString();
}

TEST(OptionEnumerationsTest, RawValuesInDeclarationOrder)
{
    // List equality covers spelling, order and number, so a case that is added, renamed or moved
    // needs its line changed here. The parentheses around each list keep the macro from taking its
    // commas as separators between arguments.
    EXPECT_EQ(rawValues<CloudQuality>(), (QStringList{"original", "optimized"}));
    EXPECT_EQ(rawValues<AutoCloseAction>(), (QStringList{"close", "saveAndClose"}));
    EXPECT_EQ(rawValues<ClipboardMode>(), (QStringList{"fileAndImage", "imageOnly", "fileOnly"}));
    EXPECT_EQ(rawValues<ScreenEdge>(), (QStringList{"left", "right"}));
    EXPECT_EQ(rawValues<QuickAccessScreen>(), (QStringList{"active", "main"}));
    EXPECT_EQ(rawValues<OverlaySize>(), (QStringList{"extraSmall", "small", "medium", "large", "extraLarge"}));
    EXPECT_EQ(rawValues<ClickHighlightColor>(), (QStringList{"yellow", "red", "blue", "green", "purple", "white"}));
    EXPECT_EQ(rawValues<CameraBubbleSize>(), (QStringList{"small", "medium", "large"}));
    EXPECT_EQ(rawValues<CameraBubbleShape>(), (QStringList{"circle", "roundedSquare"}));
    EXPECT_EQ(rawValues<VideoUploadQuality>(), (QStringList{"high", "medium", "low"}));
    EXPECT_EQ(rawValues<VideoCodec>(), (QStringList{"h264", "hevc"}));
    EXPECT_EQ(rawValues<HistoryRetention>(), (QStringList{"never", "day", "threeDays", "week", "month", "forever"}));
    EXPECT_EQ(rawValues<FileNameTemplate::Token>(), (QStringList{"date", "time", "year", "month", "day", "hour",
                                                                  "minute", "second", "app", "type", "counter"}));

    expectRoundTrip<CloudQuality>();
    expectRoundTrip<ClipboardMode>();
    expectRoundTrip<OverlaySize>();
    expectRoundTrip<ClickHighlightColor>();
    expectRoundTrip<HistoryRetention>();
    expectRoundTrip<FileNameTemplate::Token>();
}

TEST(OptionEnumerationsTest, OnlyTheExactRawValueMatches)
{
    // A different case, a space on either side and an empty text must each give no value, not the
    // nearest match or a default.
    for (const char* text : {"Left", "LEFT", " left", "left ", ""})
        EXPECT_FALSE(fromRawValue<ScreenEdge>(text)) << text;
    EXPECT_EQ(fromRawValue<ScreenEdge>("left"), ScreenEdge::left);
    EXPECT_FALSE(fromRawValue<FileNameTemplate::Token>("Date"));
}

TEST(OptionEnumerationsTest, TitlesFollowTheLanguageExceptCodecNames)
{
    // There is no fixture here to set the language, which the whole process shares, so a test that
    // compares titles chooses it first.
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(title(ClipboardMode::fileAndImage), "File & Image (default)");
    EXPECT_EQ(title(OverlaySize::extraSmall), "Extra small");
    EXPECT_EQ(title(HistoryRetention::threeDays), "3 days");
    EXPECT_EQ(title(FileNameTemplate::Token::app), "App name");
    // The placeholder is the token's raw value in braces, not its translated title.
    EXPECT_EQ(FileNameTemplate::placeholder(FileNameTemplate::Token::counter), "{counter}");

    L10n::setLanguage(AppLanguage::uk);
    // The codec's name reads the same in Ukrainian, unlike the titles looked up in the language's
    // table.
    EXPECT_EQ(title(VideoCodec::hevc), "HEVC (H.265)");
    EXPECT_EQ(title(OverlaySize::medium), L("Medium")) << "looked up at each call";
}

TEST(OptionEnumerationsTest, DerivedValues)
{
    EXPECT_EQ(cardSize(OverlaySize::extraSmall), (Size{150, 106}));
    EXPECT_EQ(cardSize(OverlaySize::extraLarge), (Size{282, 200}));
    EXPECT_EQ(rgb(ClickHighlightColor::red), (RGB{1.0, 0.23, 0.19}));
    EXPECT_EQ(side(CameraBubbleSize::large), 240);
    EXPECT_EQ(interval(HistoryRetention::never), 0.0) << "never keeps nothing, it is not unlimited";
    // A month counts as 30 days: 30 × 86,400 seconds = 2,592,000.
    EXPECT_EQ(interval(HistoryRetention::month), 2592000.0);
    // No value stands for no limit, which callers have to tell apart from the 0.0 of never.
    EXPECT_EQ(interval(HistoryRetention::forever), std::nullopt);
}

} // namespace
