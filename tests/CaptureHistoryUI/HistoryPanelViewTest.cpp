// ctest-labels: gui
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryFilterChip.h"
#include "CaptureHistoryUI/HistoryPanelGrid.h"
#include "CaptureHistoryUI/HistoryPanelView.h"
#include "CaptureHistoryUI/HistoryStripServices.h"
#include "CaptureHistoryUI/HistoryTile.h"
#include "Localization/L10n.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Drives the history panel as a user would, with clicks, keys, resizing and scrolling, and
// compares what its grid, chips, search field and menus show with the state of the store. The
// fixture fills a store with four records and shows a real view on it; input to the view changes
// the store's filter or query, and the grid is then read back. Changes made directly in the store
// must reach the view as well. Opening and revealing end in callbacks that only note the URL, so
// no file is touched.
CaptureMedia record(const QString& name, std::optional<AppMetadata> app = std::nullopt,
                    std::optional<QString> duration = std::nullopt)
{
    // The counter outlives each call, so each record is a minute older than the one before it.
    // Records listed in a braced list are therefore already newest first.
    static int age = 0;
    return CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/captures/") + name),
                        QDateTime::currentDateTime().addSecs(-60 * ++age), std::move(app), std::move(duration));
}

QStringList fileNames(const HistoryPanelGrid& grid)
{
    // Names are read in tile order, so a comparison checks the sorting as well as the selection.
    QStringList names;
    for (const HistoryTile* tile : grid.tiles())
        names << tile->media().url.fileName();
    return names;
}

QStringList rows(const QMenu& menu)
{
    // A separator keeps a place of its own in the list, so a row's position here is also its index
    // in the menu's actions.
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// The view is built on the store and the services and its callback writes to the list of opened
// URLs, so those members stand before it: they are made first and destroyed last.
class HistoryPanelViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Menu rows and chip titles are compared as English text, so the language must not depend
        // on the machine.
        L10n::setLanguage(AppLanguage::en);
        store.replaceAll({record("shot.png", AppMetadata{QStringLiteral("Editor"), QStringLiteral("notes.txt")}),
                          record("clip.mp4", std::nullopt, QStringLiteral("0:42")), record("loop.gif"),
                          record("other.png")});
        // Set after the view was built, so the view has to look the callback up in the shared
        // services when it is needed.
        services.reveal = [this](const QUrl& url) { revealed << url; };
        view.resize(600, 400);
        view.show();
        // Geometry and visibility mean little before the window is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void TearDown() override { L10n::setLanguage(AppLanguage::en); }

    QMap<HistoryFilter, qsizetype> chipCounts() const
    {
        QMap<HistoryFilter, qsizetype> counts;
        for (HistoryFilter filter : HistoryFilterInfo::allCases)
            counts[filter] = view.chip(filter)->count();
        return counts;
    }

    CaptureHistoryStore store;
    HistoryStripServices services;
    QList<QUrl> opened;
    QList<QUrl> revealed;
    HistoryPanelView view{store, [this](const CaptureMedia& media) { opened << media.url; }, services};
};

} // namespace

TEST(HistoryPanelGridColumns, AsManyColumnsOfAtLeast160AsFit)
{
    // Padding 12 each side, 12 between columns.
    const std::vector<std::pair<int, int>> cases{{100, 1}, {184, 1}, {355, 1}, {356, 2}, {560, 3}, {1000, 5}};
    // With 12 at each side and 12 between, n columns need 172n + 12 pixels: 184 for one, 356 for
    // two, 528 for three and 872 for five. So 355 still gives one column, and 1000 gives five
    // because a sixth would need 1044. A width too small even for one column, such as 100, gives
    // one all the same.
    for (auto [width, columns] : cases)
        EXPECT_EQ(HistoryPanelGrid::columnsFor(width), columns) << width;
}

TEST_F(HistoryPanelViewTest, GridFillsTheWidthInAdaptiveColumnsNewestFirst)
{
    const HistoryPanelGrid& grid = *view.grid();
    EXPECT_EQ(fileNames(grid), (QStringList{"shot.png", "clip.mp4", "loop.gif", "other.png"}));
    const int columns = grid.columnCount();
    // The columns are reckoned from the viewport and not from the view, since a scroll bar takes
    // its share of the width.
    EXPECT_EQ(columns, HistoryPanelGrid::columnsFor(view.scrollArea()->viewport()->width()));
    // The second tile is compared as the right-hand neighbour of the first, which holds only with
    // two columns or more.
    ASSERT_GE(columns, 2);
    const QRect first = grid.tiles()[0]->geometry();
    const QRect second = grid.tiles()[1]->geometry();
    // The index of the first tile in the second row equals the column count. At a width of 600 at
    // most three columns fit, so the four records reach that far.
    const QRect below = grid.tiles()[columns]->geometry();
    EXPECT_EQ(first.topLeft(), QPoint(12, 12));
    EXPECT_GE(first.width(), 160);
    // QRect::right() is the last pixel inside the rectangle, so one more is taken off to get the
    // gap: a tile ending at pixel 171 and the next starting at 184 leave 12.
    EXPECT_EQ(second.left() - first.right() - 1, 12);
    EXPECT_EQ(below.top() - first.bottom() - 1, 12);
    EXPECT_EQ(below.left(), first.left());

    view.resize(1000, 400);
    ASSERT_TRUE(waitUntil([&] { return grid.columnCount() == HistoryPanelGrid::columnsFor(view.scrollArea()->viewport()->width()); }));
    EXPECT_GT(grid.columnCount(), columns);
}

TEST_F(HistoryPanelViewTest, ChipsAndSearchNarrowTheGridThroughTheStore)
{
    // The two .png records count as screenshots, and the .mp4 and the .gif fill the other two
    // chips.
    EXPECT_EQ(chipCounts(), (QMap<HistoryFilter, qsizetype>{{HistoryFilter::all, 4}, {HistoryFilter::screenshots, 2},
                                                            {HistoryFilter::videos, 1}, {HistoryFilter::gifs, 1}}));
    EXPECT_TRUE(view.chip(HistoryFilter::all)->isSelected());

    QTest::mouseClick(view.chip(HistoryFilter::screenshots), Qt::LeftButton);
    EXPECT_EQ(store.filter(), HistoryFilter::screenshots);
    EXPECT_TRUE(view.chip(HistoryFilter::screenshots)->isSelected());
    EXPECT_FALSE(view.chip(HistoryFilter::all)->isSelected());
    EXPECT_EQ(fileNames(*view.grid()), (QStringList{"shot.png", "other.png"}));
    // Clicking the chosen chip keeps it chosen.
    QTest::mouseClick(view.chip(HistoryFilter::screenshots), Qt::LeftButton);
    EXPECT_TRUE(view.chip(HistoryFilter::screenshots)->isSelected());

    // This asks for the focus inside the view, which does not need the window to be the active
    // one.
    EXPECT_TRUE((view.focusWidget() == view.searchField()));
    EXPECT_FALSE(view.clearButton()->isVisible());
    // Only shot.png has "edit" in its texts, through the application name "Editor".
    QTest::keyClicks(view.searchField(), QStringLiteral("edit"));
    EXPECT_EQ(store.query(), QStringLiteral("edit"));
    EXPECT_EQ(fileNames(*view.grid()), QStringList{"shot.png"});
    // The counts on the chips follow the query: one of the four records matches.
    EXPECT_EQ(chipCounts()[HistoryFilter::all], 1);
    EXPECT_TRUE(view.clearButton()->isVisible());

    // Escape empties the query and keeps the focus in the field.
    QTest::keyClick(view.searchField(), Qt::Key_Escape);
    // Only the query is emptied; the screenshots filter stays, so two records come back and not
    // four.
    EXPECT_EQ(store.query(), QString());
    EXPECT_TRUE(view.searchField()->text().isEmpty());
    EXPECT_TRUE((view.focusWidget() == view.searchField()));
    EXPECT_EQ(fileNames(*view.grid()), (QStringList{"shot.png", "other.png"}));

    // Blanks are text: the clear button shows, nothing is filtered out.
    QTest::keyClicks(view.searchField(), QStringLiteral("  "));
    EXPECT_TRUE(view.clearButton()->isVisible());
    EXPECT_EQ(fileNames(*view.grid()), (QStringList{"shot.png", "other.png"}));
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_EQ(store.query(), QString());
    EXPECT_FALSE(view.clearButton()->isVisible());

    // A change made elsewhere reaches the field.
    store.setQuery(QStringLiteral("loop"));
    EXPECT_EQ(view.searchField()->text(), QStringLiteral("loop"));
}

TEST_F(HistoryPanelViewTest, EmptyStatesTakeTheGridsPlace)
{
    store.setQuery(QStringLiteral("zzz"));
    EXPECT_FALSE(view.showsGrid());
    // The message is an optional, present here because the query leaves nothing to show.
    EXPECT_EQ(view.emptyLabel()->text(), *store.localizedEmptyMessage());
    EXPECT_TRUE(view.emptyLabel()->text().contains(QStringLiteral("zzz")));
    for (qsizetype count : chipCounts())
        EXPECT_EQ(count, 0);

    store.setQuery(QString());
    EXPECT_TRUE(view.showsGrid());
    store.removeAll();
    // An empty store has its own sentence, different from the one for a query without matches.
    EXPECT_FALSE(view.showsGrid());
    EXPECT_EQ(view.emptyLabel()->text(), L("No captures yet."));
    EXPECT_TRUE(view.grid()->tiles().isEmpty());
}

TEST_F(HistoryPanelViewTest, DoubleClickAndMenuReachTheCallbacksWhileASingleClickDoesNothing)
{
    HistoryTile* tile = view.grid()->tiles()[0];
    const QUrl url = tile->media().url;
    QTest::mouseClick(tile, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseDClick(tile, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{url});

    // The view is the menu's parent, yet the unique_ptr deletes it first; a QObject deleted that
    // way takes itself off its parent's list, so it is not deleted twice.
    std::unique_ptr<QMenu> menu(view.makeTileMenu(tile->media(), &view));
    EXPECT_EQ(rows(*menu), (QStringList{"Open", "Show in Folder", "—", "Remove from History"}));
    // The actions are triggered by index without showing the menu: 0 opens, 1 reveals, 2 is the
    // separator and 3 removes.
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{url, url}));
    EXPECT_EQ(revealed, QList<QUrl>{url});

    // Removing the only visible record brings the empty sentence; the file is left alone.
    store.setFilter(HistoryFilter::gifs);
    ASSERT_EQ(view.grid()->tiles().size(), 1);
    std::unique_ptr<QMenu> gifMenu(view.makeTileMenu(view.grid()->tiles()[0]->media(), &view));
    gifMenu->actions()[3]->trigger();
    // One of the four records is gone from the store. The GIF filter is still set and had only
    // that one, so the grid gives way to the empty state.
    EXPECT_EQ(store.allMedia().size(), 3);
    EXPECT_FALSE(view.showsGrid());
}

TEST_F(HistoryPanelViewTest, PreviewsAreAskedForOnlyForTilesInView)
{
    QSet<QUrl> asked;
    services.thumbnail = [&](QUrl url, QSizeF) -> QCoro::Task<std::optional<QImage>> {
        // The URL is noted as soon as the coroutine starts, so the set holds what was asked for
        // and not only what was delivered.
        asked.insert(url);
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        co_return image;
    };
    // The video is the newest, so it stands in view from the start; the oldest tile is a picture.
    QList<CaptureMedia> many{record(QStringLiteral("long.mp4"), std::nullopt, QStringLiteral("3:10"))};
    for (int i = 0; i < 200; ++i)
        many << record(QStringLiteral("shot-%1.png").arg(i));
    store.replaceAll(many);

    const HistoryPanelGrid& grid = *view.grid();
    // Tile 0 is the video, which gets no preview, so the first picture to wait for is tile 1.
    ASSERT_TRUE(waitUntil([&] { return grid.tiles()[1]->thumbnail().has_value(); }));
    // Three rows are the most allowed for a window 400 high. With three columns the count must lie
    // between 3 and 9; as the video asks for nothing, the first row alone gives 2 and would not
    // do.
    const int inView = grid.columnCount() * 3;
    EXPECT_GE(asked.size(), grid.columnCount());
    EXPECT_LE(asked.size(), inView);
    EXPECT_FALSE(asked.contains(grid.tiles()[100]->media().url));

    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    // The bar jumps to its end in one step, so the tiles in the middle never come into view and
    // must not be asked for.
    bar->setValue(bar->maximum());
    // The video still leads the grid, so the last check covers a tile that has been in view.
    ASSERT_EQ(grid.tiles().front()->media().kind(), CaptureMedia::Kind::video);
    EXPECT_TRUE(grid.tiles().back()->thumbnailRequested());
    EXPECT_TRUE(asked.contains(grid.tiles().back()->media().url));
    EXPECT_FALSE(asked.contains(grid.tiles()[100]->media().url));
    // A video shows its symbol and never asks for a preview.
    for (const QUrl& url : asked)
        EXPECT_FALSE(url.fileName().endsWith(QStringLiteral(".mp4")));
}

TEST(HistoryTileTexts, TitleAndTooltipFollowTheApplicationData)
{
    struct Case {
        CaptureMedia media;
        QString title;
        QString toolTip;
    };
    // Without application data the title is the file name less its last extension, so the dots in
    // "2024.10.01" stay. With it, the title is the application's name and the tooltip adds the
    // window title.
    const std::vector<Case> cases{
        {record("Shot 2024.10.01.png"), "Shot 2024.10.01", "Shot 2024.10.01.png"},
        {record("a.png", AppMetadata{QStringLiteral("Editor"), QStringLiteral("notes.txt")}), "Editor", "Editor — notes.txt"},
        // An untitled window still leaves the separator, trailing blank included.
        {record("b.png", AppMetadata{QStringLiteral("Terminal"), QString()}), "Terminal", "Terminal — "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryTile::title(c.media), c.title);
        EXPECT_EQ(HistoryTile::toolTipText(c.media), c.toolTip);
    }
}
