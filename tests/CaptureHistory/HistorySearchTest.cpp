// ctest-labels: unit
#include "CaptureHistory/HistoryFilter.h"
#include "CaptureHistory/HistorySearch.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks how search text is folded and split into terms, which parts of a record a query can find,
// and which records each filter lets through. The helper builds records in memory from a path and
// the epoch, so no capture has to exist on disk and the clock plays no part. The cases go from
// folding to terms to matching, because a match rests on the first two.
CaptureMedia record(const QString& path, std::optional<AppMetadata> metadata = std::nullopt)
{
    return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::fromSecsSinceEpoch(0, Qt::UTC), std::move(metadata));
}

TEST(HistorySearch, FoldingRemovesCaseMarksAndWidth)
{
    struct Case {
        QString text;
        QString folded;
    };
    const Case cases[] = {
        {"Café", "cafe"},
        {"CAFE\u0301", "cafe"},
        {"ＦＵＬＬ ｗｉｄｔｈ１２", "full width12"},
        {"ﾃｽﾄ", "テスト"},
        {"ÅNGSTRÖM", "angstrom"},
        {"Привіт Йосип", "привіт иосип"},
        {"ΣΊΣΥΦΟΣ", "σισυφοσ"},
        {"\U0001D400x", "ax"},
        {"plain-ascii_123", "plain-ascii_123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Both sides are folded, so the table may hold a readable form that folding itself would
        // still change. The literal check after the loop pins the real output, which this
        // comparison alone would not.
        EXPECT_EQ(foldForSearch(c.text), foldForSearch(c.folded));
        // Folding must be stable: text that has been folded once comes out the same when folded
        // again.
        EXPECT_EQ(foldForSearch(foldForSearch(c.text)), foldForSearch(c.text));
    }
    EXPECT_EQ(foldForSearch("Café"), "cafe");
}

TEST(HistorySearch, TermsSplitAtAnyWhiteSpace)
{
    EXPECT_TRUE(HistorySearch("   \n").isEmpty());
    EXPECT_TRUE(HistorySearch("\u3000\u2028\t").isEmpty());
    // A no-break space splits too. Terms keep their order and repeats, so "bar" and "BAR" give two
    // equal entries.
    EXPECT_EQ(HistorySearch("  Foo\tbar\u00A0BAR\nfoo ").terms, (QStringList{"foo", "bar", "bar", "foo"}));
    // A query without terms filters nothing out.
    EXPECT_TRUE(HistorySearch(" \n ").matches(record("/c/a.png")));
}

TEST(HistorySearch, AllTermsMustOccurAcrossNameAppAndWindow)
{
    const CaptureMedia media = record("/shots/Pelmot 2024-05-01 at 10.00.00.png",
                                      AppMetadata{"Safari", "Café Menu — Ｐｒｉｃｅｓ", "com.apple.Safari",
                                                  QUrl::fromLocalFile("/Applications/Secret.app")});
    struct Case {
        const char* query;
        bool matches;
    };
    // "apple.saf" occurs only in the bundle identifier and is found; "secret" and "Applications"
    // occur only in the bundle's path and are not. A line break in the query separates terms like
    // a blank, so order does not matter there either.
    const Case cases[] = {
        {"safari menu", true},
        {"menu safari", true},
        {"safari invoices", false},
        {"cafe", true},
        {"CAFÉ prices", true},
        {".png", true},
        {"2024-05-01", true},
        {"apple.saf", true},
        {"secret", false},
        {"Applications", false},
        {"safari\nmenu", true},
        {"menu\nsafari", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(HistorySearch(QString::fromUtf8(c.query)).matches(media), c.matches);
    }
}

TEST(HistorySearch, CloudLinkAndBundleAreNeverSearched)
{
    CaptureMedia media = record("/c/a.png");
    media.cloudURL = QUrl("https://share.example/zebra");
    EXPECT_FALSE(HistorySearch("zebra").matches(media));
    EXPECT_FALSE(HistorySearch("com.apple").matches(media));
    EXPECT_TRUE(HistorySearch("a.png").matches(media));
    EXPECT_EQ(HistorySearch::searchableText(media), "a.png");

    const CaptureMedia withEmptyApp = record("/c/b.png", AppMetadata{"", "", std::nullopt, std::nullopt});
    // Empty metadata still adds its two separators, while a record without metadata gives the bare
    // file name.
    EXPECT_EQ(HistorySearch::searchableText(withEmptyApp), "b.png\n\n");
}

TEST(HistoryFilter, RawValuesTitlesAndInclusion)
{
    EXPECT_EQ(HistoryFilterInfo::fromRawValue("videos"), HistoryFilter::videos);
    // Raw values are matched by exact case.
    EXPECT_FALSE(HistoryFilterInfo::fromRawValue("Videos"));
    EXPECT_FALSE(HistoryFilterInfo::fromRawValue(""));
    QStringList titles;
    for (const HistoryFilter filter : HistoryFilterInfo::allCases) {
        EXPECT_EQ(HistoryFilterInfo::fromRawValue(HistoryFilterInfo::rawValue(filter)), filter);
        titles << HistoryFilterInfo::title(filter);
    }
    EXPECT_EQ(titles, (QStringList{"All", "Screenshots", "Videos", "GIFs"}));

    struct Case {
        const char* path;
        bool all, screenshots, videos, gifs;
    };
    // The kind comes from the extension, in either case: ".MOV" is a video, and a name with no
    // extension counts as a screenshot.
    const Case cases[] = {
        {"/c/a.png", true, true, false, false},
        {"/c/a.pdf", true, true, false, false},
        {"/c/noextension", true, true, false, false},
        {"/c/a.MOV", true, false, true, false},
        {"/c/a.gif", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CaptureMedia media = record(QString::fromUtf8(c.path));
        EXPECT_EQ(HistoryFilterInfo::includes(HistoryFilter::all, media), c.all);
        EXPECT_EQ(HistoryFilterInfo::includes(HistoryFilter::screenshots, media), c.screenshots);
        EXPECT_EQ(HistoryFilterInfo::includes(HistoryFilter::videos, media), c.videos);
        EXPECT_EQ(HistoryFilterInfo::includes(HistoryFilter::gifs, media), c.gifs);
    }
}

} // namespace
