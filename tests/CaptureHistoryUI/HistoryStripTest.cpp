// ctest-labels: x11
// Runs on a private X server with two screens side by side: 1920×1080 (primary) and 1280×1024.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryItemMenu.h"
#include "CaptureHistoryUI/HistoryItemView.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "CaptureHistoryUI/HistoryPanel.h"
#include "CaptureHistoryUI/HistoryStripModel.h"
#include "CaptureHistoryUI/HistoryStripRow.h"
#include "CaptureHistoryUI/HistoryStripView.h"
#include "Localization/L10n.h"
#include "Platform/Screens.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCoroTimer>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <time.h>

using namespace pelmot;
using namespace pelmot::test;
using namespace std::chrono_literals;

namespace {

// Exercises the history strip on a private X server: where its band drops in, how keys, clicks and
// filters move through the cards, and how previews, links, icons and motion behave. The server
// starts while static objects are set up, before any test runs, and the fixture refuses to go on
// without it. Tests place the real pointer, open the strip through its controller, send input to
// the panel and then read the store, the strip model or the cards. The model and the store outlast
// a panel, so state is also compared across closing and reopening. Slides, fades and decoding take
// time, so their results are polled for and not read at once.
const bool twoScreens = startPrivateXServer(QSize(3200, 1080), {{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}});

// The age is given by the caller, so a list with rising minutes is newest first.
CaptureMedia record(const QString& name, int minutesAgo, std::optional<QString> duration = std::nullopt)
{
    return CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/captures/") + name),
                        QDateTime::currentDateTime().addSecs(-60 * minutesAgo), std::nullopt, std::move(duration));
}

// The processor time this thread has used: unlike the clock on the wall, it does not grow while
// a loaded machine runs other programs.
qint64 threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Both parts are brought to whole milliseconds and the rest is cut off: 2 s and 345,678,901 ns
    // give 2345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Disabled rows get " (off)" added, so one comparison checks the order, the wording and the state
// of the menu.
QStringList rows(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text() + (action->isEnabled() ? "" : " (off)"));
    return texts;
}

// Holds four records and a controller built on their store, which is why the store is declared
// before it. Restoring and opening only write down what they were given.
class HistoryStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running on a display of another shape.
        ASSERT_TRUE(twoScreens) << "Xvfb with two monitors did not start";
        L10n::setLanguage(AppLanguage::en);
        store.replaceAll({record("shot.png", 1), record("clip.mp4", 2, QStringLiteral("0:42")), record("loop.gif", 3),
                          record("other.png", 4)});
        strip.restore = [this](const CaptureMedia& media) { restored << media.url.fileName(); };
        strip.services.open = [this](const QUrl& url) { opened << url; };
    }

    // The pointer must be in place before opening, since its position chooses the screen. The
    // check is EXPECT because ASSERT cannot be used in a function that returns a value.
    HistoryPanel& openOn(QPoint pointer)
    {
        QCursor::setPos(pointer);
        strip.open();
        EXPECT_NE(strip.panel(), nullptr);
        return *strip.panel();
    }

    CaptureHistoryStore store;
    HistoryOverlayController strip{store};
    QStringList restored;
    QList<QUrl> opened;
};

} // namespace

// In these coordinates y grows upwards, so a band 250 high at the top of a 1080 screen starts at
// 1080 - 250 = 830. The second screen starts at 56 and is 1024 high, so its top is also 1080 and
// its band starts at 830 too.
TEST(HistoryStripBand, SpansTheTopOfTheScreenUnderThePointer)
{
    auto screen = [](Rect frame) { return platform::Screen{frame, frame, 1, QString()}; };
    const std::vector<platform::Screen> screens{screen(Rect(0, 0, 1920, 1080)), screen(Rect(1920, 56, 1280, 1024))};
    const struct {
        Point pointer;
        std::optional<Rect> band;
    } cases[] = {
        {{100, 100}, Rect(0, 830, 1920, 250)},
        {{2000, 500}, Rect(1920, 830, 1280, 250)},
        // The far edges belong to no screen: the first one is taken.
        {{3200, 500}, Rect(0, 830, 1920, 250)},
        {{2000, 1080}, Rect(0, 830, 1920, 250)},
        {{-5, -5}, Rect(0, 830, 1920, 250)},
    };
    // A screen's right and top edges lie outside it: x = 3200 is 1920 + 1280 and y = 1080 is 56 +
    // 1024, so both pointers miss and fall back to the first screen.
    for (const auto& c : cases)
        EXPECT_EQ(HistoryOverlayController::bandFrame(screens, c.pointer), c.band) << c.pointer.x << "," << c.pointer.y;
    // With no screen there is nothing to fall back to, and the result is empty.
    EXPECT_EQ(HistoryOverlayController::bandFrame({}, {0, 0}), std::nullopt);
}

TEST_F(HistoryStrip, DropsInOnThePointersScreenAndTogglesWithANewPanel)
{
    HistoryPanel& first = openOn(QPoint(2500, 600));
    // Widget coordinates grow downwards, so here the top band starts at 0.
    EXPECT_EQ(first.target(), QRect(1920, 0, 1280, 250));
    // Position and opacity are both awaited, as the panel is only settled when it has arrived and
    // is fully opaque.
    EXPECT_TRUE(waitUntil([&] { return first.geometry() == first.target() && first.windowOpacity() == 1; }));

    // The panel is destroyed once it has faded, and a QPointer turns null at that moment where a
    // plain reference would dangle.
    QPointer<HistoryPanel> leaving(&first);
    strip.close();
    // The controller lets go of the panel at once, although its window is still on the screen.
    EXPECT_EQ(strip.panel(), nullptr);
    // Opened again while the last one still fades: a new band, and the old one goes on leaving.
    HistoryPanel& second = openOn(QPoint(50, 600));
    EXPECT_NE(&second, leaving.data());
    EXPECT_EQ(second.target(), QRect(0, 0, 1920, 250));
    EXPECT_TRUE(waitUntil([&] { return leaving.isNull(); }));
    // The end of the old panel must not clear the controller's hold on the new one.
    EXPECT_EQ(strip.panel(), &second);
}

TEST_F(HistoryStrip, ArrowsStopAtTheEndsAndReturnRestoresWhileEscapeCloses)
{
    // The index is moved off zero first, so the check after opening shows that opening resets it.
    strip.model().setSelectedIndex(3);
    HistoryPanel& panel = openOn(QPoint(100, 100));
    EXPECT_EQ(strip.model().selectedIndex(), 0);

    QTest::keyClick(&panel, Qt::Key_Left);
    EXPECT_EQ(strip.model().selectedIndex(), 0);
    // Five steps from index 0 would reach 5; with four records the selection stops at 3.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&panel, Qt::Key_Right);
    EXPECT_EQ(strip.model().selectedIndex(), 3);
    // Four cards fit the band: every one of them is made, and only the last is selected.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(panel.view().row().card(i), nullptr) << i;
        EXPECT_EQ(panel.view().row().card(i)->isSelected(), i == 3) << i;
    }

    // The selected item went away: Return finds nothing, the next arrow pulls back to the last.
    store.remove(store.allMedia().back());
    // Index 3 now points past the three records left. Return must neither restore anything nor
    // close the panel.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_TRUE(restored.isEmpty());
    // The stale index 3 becomes 2, the last one that exists, instead of moving on to 4.
    QTest::keyClick(&panel, Qt::Key_Right);
    EXPECT_EQ(strip.model().selectedIndex(), 2);

    // Enter on the keypad counts as Return. Index 2 is loop.gif, and restoring it also closes the
    // strip.
    QTest::keyClick(&panel, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(restored, QStringList{QStringLiteral("loop.gif")});
    EXPECT_EQ(strip.panel(), nullptr);

    HistoryPanel& again = openOn(QPoint(100, 100));
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_EQ(strip.panel(), nullptr);
    // Still one restored file: Escape closed the strip without restoring the selected one.
    EXPECT_EQ(restored.size(), 1);
}

TEST_F(HistoryStrip, AFileListedTwiceHasACardWithItsPreviewInEachSlot)
{
    // The first two records share a URL and differ only in age, so a row that kept its cards by
    // URL would have one card for both.
    store.replaceAll({record("shot.png", 1), record("shot.png", 2), record("other.png", 3)});
    strip.services.thumbnail = [](QUrl, QSizeF) -> QCoro::Task<std::optional<QImage>> {
        QImage image(380, 260, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        co_return image;
    };
    HistoryStripRow& row = openOn(QPoint(100, 100)).view().row();
    ASSERT_TRUE(waitUntil([&] {
        // Each slot needs both a card and a picture; a single preview handed to only one of the
        // twins would leave this waiting until it fails.
        for (qsizetype i = 0; i < 3; ++i)
            if (!row.card(i) || !row.card(i)->thumbnail())
                return false;
        return true;
    }));
    EXPECT_NE(row.card(0), row.card(1));
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_TRUE(row.card(i)->isVisible()) << i;
        EXPECT_TRUE(row.card(i)->media() == row.items()[i]) << i;
    }
    // Rising positions show that the twins stand side by side and do not cover each other.
    EXPECT_LT(row.card(0)->x(), row.card(1)->x());
    EXPECT_LT(row.card(1)->x(), row.card(2)->x());

    // Each entry answers for itself.
    strip.model().setSelectedIndex(1);
    // The selection goes by index and not by file, so the twin stays unselected.
    EXPECT_FALSE(row.card(0)->isSelected());
    EXPECT_TRUE(row.card(1)->isSelected());
}

TEST_F(HistoryStrip, FilterAndSearchNarrowTheRowAndSelectTheFirstCard)
{
    HistoryPanel& panel = openOn(QPoint(100, 100));
    HistoryStripView& view = panel.view();
    // Starting from index 2 makes the return to 0 visible after filtering; index 3 does the same
    // before the search below.
    strip.model().setSelectedIndex(2);

    view.filterSegments().button(1)->click();
    EXPECT_EQ(store.filter(), HistoryFilter::screenshots);
    EXPECT_EQ(view.row().items().size(), 2);
    EXPECT_EQ(strip.model().selectedIndex(), 0);

    view.filterSegments().button(0)->click();
    strip.model().setSelectedIndex(3);
    QTest::keyClicks(&view.searchField(), QStringLiteral("clip"));
    EXPECT_EQ(store.query(), QStringLiteral("clip"));
    ASSERT_EQ(view.row().items().size(), 1);
    EXPECT_EQ(view.row().items().front().url.fileName(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(strip.model().selectedIndex(), 0);
    EXPECT_TRUE(view.emptyMessage().isEmpty());

    // The keys add to what is already in the field, so the query becomes "clipzz" and the message
    // quotes it whole.
    QTest::keyClicks(&view.searchField(), QStringLiteral("zz"));
    EXPECT_EQ(view.emptyMessage(), QStringLiteral("No captures match “clipzz”."));

    // Filter and query outlast the panel.
    strip.close();
    HistoryPanel& reopened = openOn(QPoint(100, 100));
    // The new panel's field is filled from the query the store has kept.
    EXPECT_EQ(reopened.view().searchField().text(), QStringLiteral("clipzz"));
}

// A click goes to whatever lies on top where it lands, so each segment is clicked through the
// panel's window as the pointer would, not handed to the segment.
TEST_F(HistoryStrip, AClickOnEachSegmentChoosesItsFilter)
{
    HistoryPanel& panel = openOn(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The click points are worked out from the panel's layout, so the slide has to be over first.
    ASSERT_TRUE(waitUntil([&] { return panel.geometry() == panel.target(); }));
    HistoryStripView& view = panel.view();
    // The "all" segment comes last because it is the filter in force at the start; clicked first,
    // it would change nothing and prove nothing.
    const struct {
        int segment;
        HistoryFilter filter;
        qsizetype cards;
    } cases[] = {
        {1, HistoryFilter::screenshots, 2},
        {2, HistoryFilter::videos, 1},
        {3, HistoryFilter::gifs, 1},
        {0, HistoryFilter::all, 4},
    };
    for (const auto& c : cases) {
        QAbstractButton* segment = view.filterSegments().button(c.segment);
        ASSERT_TRUE(segment);
        // The event goes to the window, which finds the widget under the point by itself. Anything
        // lying over the segment would take the click and the filter would stay as it was.
        QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, segment->mapTo(&panel, segment->rect().center()));
        EXPECT_EQ(store.filter(), c.filter) << segment->text().toStdString();
        EXPECT_TRUE(segment->isChecked()) << segment->text().toStdString();
        EXPECT_EQ(view.row().items().size(), c.cards) << segment->text().toStdString();
    }
}

// A hovered card grows and rises; the strip must show its rounded top edge and border whole, so
// scanning down from the band above it, the first thing the screen shows is the bright border.
TEST_F(HistoryStrip, AHoveredCardKeepsItsTopEdgeOnTheScreen)
{
    HistoryPanel& panel = openOn(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(waitUntil([&] { return panel.geometry() == panel.target() && panel.view().row().card(0); }));
    HistoryItemView* card = panel.view().row().card(0);
    const QWidget* viewport = panel.view().row().viewport();
    // Where the tile lies inside its card at rest; the room left above and beside it is for
    // growth.
    const QRect tile(QPoint(HistoryItemView::margin, HistoryItemView::topRoom), HistoryItemView::tileSize);
    const QPoint tileCentre = card->mapToGlobal(tile.center());
    // Moving the real pointer makes the server report the entry, so hovering begins as it does for
    // a user.
    QCursor::setPos(tileCentre);
    ASSERT_TRUE(waitUntil([&] { return card->isHovering(); }));
    // From the top of what the strip shows of the row down to the middle of the tile.
    const int x = tileCentre.x();
    const int top = viewport->mapToGlobal(QPoint(0, 0)).y();
    // The colours are read from the screen and not from the card itself, since a picture of the
    // card alone would not show what the viewport cuts off.
    const auto column = [&] {
        std::vector<int> lightness;
        for (int y = top; y < tileCentre.y(); ++y)
            lightness.push_back(rootPixel(QPoint(x, y)).lightness());
        return lightness;
    };
    // The first row that differs from the band is the border, brighter than the tile inside it.
    // Both are read from the same picture of the screen, which may still be settling.
    const auto borderShows = [&] {
        const std::vector<int> lightness = column();
        const int band = lightness.empty() ? 0 : lightness.front();
        // Differences of up to 6 are taken as part of the band. The first row beyond that is where
        // the card begins to show.
        const auto first = std::find_if(lightness.begin(), lightness.end(), [&](int l) { return std::abs(l - band) > 6; });
        // The checks below read up to six rows past the first, so a card that starts too near the
        // end of the column is turned down before anything is read out of range.
        if (first == lightness.begin() || first == lightness.end() || lightness.end() - first < 8)
            return false;
        // The brightest of three rows stands for the border, as its first row may be blended with
        // the band. Say the band is 40, the border 120 and the tile 60: 120 is above 60 + 15 and
        // passes. Cut flat, the first rows are already tile, and 60 against 75 fails.
        const int edge = *std::max_element(first, first + 3);
        return edge > *(first + 6) + 15;
    };
    EXPECT_TRUE(waitUntil(borderShows)) << "the hovered tile is cut flat at " << top;
}

TEST_F(HistoryStrip, ClearingFromTheStripKeepsItOpen)
{
    // The strip only passes the wish on; emptying the store is left to this callback.
    strip.clear = [this] { store.removeAll(); };
    HistoryPanel& panel = openOn(QPoint(100, 100));
    const QList<QAction*> entries = panel.view().clearMenuButton().menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Clear History"));
    entries[0]->trigger();
    EXPECT_TRUE(store.allMedia().isEmpty());
    // The same panel is still there, not a new one opened in its place.
    EXPECT_EQ(strip.panel(), &panel);
    EXPECT_EQ(panel.view().emptyMessage(), QStringLiteral("No captures yet."));
}

TEST_F(HistoryStrip, ContextMenuRowsFollowTheLinkState)
{
    QList<CaptureMedia> copied;
    strip.model().copyLink = [&](const CaptureMedia& media) { copied << media; };
    strip.services.isShareHost = [](const QUrl& link) { return link.host() == QStringLiteral("share.example"); };
    // Declared before the menus, so it is destroyed after them and does not delete a menu the
    // unique_ptr still owns.
    QWidget parent;

    CaptureMedia plain = record("plain.png", 1);
    std::unique_ptr<QMenu> menu(makeHistoryItemMenu(plain, strip.model(), store, strip.services, &parent));
    // These rows follow the link rows in both forms of the menu: one link row when the record has
    // no link, two when it has.
    const QStringList fileRows{QStringLiteral("—"), QStringLiteral("Restore"), QStringLiteral("Open"), QStringLiteral("Show in Folder"),
                               QStringLiteral("Copy"), QStringLiteral("—"), QStringLiteral("Remove from History")};
    EXPECT_EQ(rows(*menu), QStringList{QStringLiteral("Upload to Cloud")} + fileRows);
    // While an upload runs, the upload row stays in the menu but is disabled, so a second one
    // cannot be started from there.
    strip.model().setLinkEntry(plain.url, HistoryStripModel::LinkState::uploading(0.5));
    menu.reset(makeHistoryItemMenu(plain, strip.model(), store, strip.services, &parent));
    EXPECT_EQ(rows(*menu).front(), QStringLiteral("Upload to Cloud (off)"));

    CaptureMedia linked = record("linked.png", 1);
    linked.cloudURL = QUrl(QStringLiteral("https://share.example/abc"));
    menu.reset(makeHistoryItemMenu(linked, strip.model(), store, strip.services, &parent));
    EXPECT_EQ(rows(*menu), (QStringList{QStringLiteral("Copy Link"), QStringLiteral("Open Link in Browser")} + fileRows));
    menu->actions()[0]->trigger();
    EXPECT_EQ(copied, QList<CaptureMedia>{linked});
    menu->actions()[1]->trigger();
    // Links leave through the same open callback as files, which is why the fixture's list catches
    // them.
    EXPECT_EQ(opened, QList<QUrl>{*linked.cloudURL});

    // A cloud on this computer may speak plain http.
    strip.services.isShareHost = [](const QUrl& link) {
        return link.host() == QStringLiteral("share.example") || link.host() == QStringLiteral("localhost");
    };
    linked.cloudURL = QUrl(QStringLiteral("http://localhost:8080/abc"));
    menu.reset(makeHistoryItemMenu(linked, strip.model(), store, strip.services, &parent));
    // Here plain http is accepted because the host is this computer.
    EXPECT_EQ(rows(*menu)[1], QStringLiteral("Open Link in Browser"));
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened.size(), 2);

    // A record can carry any link; only https on a share host, or http to this computer, is followed.
    for (const char* link : {"http://share.example/abc", "https://evil.example/abc", "file:///etc/passwd", "javascript:alert(1)"}) {
        linked.cloudURL = QUrl(QString::fromLatin1(link));
        menu.reset(makeHistoryItemMenu(linked, strip.model(), store, strip.services, &parent));
        // The first link has an accepted host but the wrong scheme, the second the right scheme
        // but an unknown host, and the last two have neither. In each case the row is shown but
        // disabled.
        EXPECT_EQ(rows(*menu)[1], QStringLiteral("Open Link in Browser (off)")) << link;
        // Triggering a disabled action emits nothing, so the count of opened links must stay at 2.
        menu->actions()[1]->trigger();
    }
    EXPECT_EQ(opened.size(), 2);

    store.replaceAll({plain});
    menu.reset(makeHistoryItemMenu(plain, strip.model(), store, strip.services, &parent));
    // The last row takes the record out of the store, which held only this one.
    menu->actions().back()->trigger();
    EXPECT_TRUE(store.allMedia().isEmpty());
}

TEST_F(HistoryStrip, ALinkRequestRunsOnceAndItsEntryLastsThroughTheCopiedPeriod)
{
    int calls = 0;
    bool succeed = true;
    std::function<void(double)> report;
    QElapsedTimer answered;
    // Stands in for an upload that takes 100 ms and then succeeds or fails as the flag says at
    // that moment.
    strip.copyLink = [&](CaptureMedia, std::function<void(double)> progress) -> QCoro::Task<bool> {
        ++calls;
        // Kept before the first suspension, so the test can report progress by hand as soon as the
        // request has been made.
        report = progress;
        co_await QCoro::sleepFor(100ms);
        // Started again on each run, so it measures from the latest answer.
        answered.start();
        co_return succeed;
    };
    strip.open();
    const CaptureMedia media = store.allMedia().front();

    // Two clicks in one turn of the event loop: the second finds the entry already there.
    strip.model().copyLink(media);
    strip.model().copyLink(media);
    // One entry at progress 0 stands for both clicks; that only one request ran is checked by the
    // call count further down.
    EXPECT_EQ(strip.model().linkState(media.url), HistoryStripModel::LinkState::uploading(0));
    report(0.6);
    EXPECT_EQ(strip.model().linkState(media.url), HistoryStripModel::LinkState::uploading(0.6));
    // Timed where the entry changes, not where the test gets round to looking.
    QElapsedTimer copiedFor;
    int confirmations = 0;
    qint64 clearedAfterAnswer = -1;
    QObject::connect(&strip.model(), &HistoryStripModel::linkStateChanged, &strip.model(), [&] {
        const auto state = strip.model().linkState(media.url);
        // The timer's validity guards the count, so further signals in the same copied period do
        // not count twice. It is invalidated before the next request, so a second confirmation
        // would be noticed.
        if (state == HistoryStripModel::LinkState::copied() && !copiedFor.isValid()) {
            copiedFor.start();
            ++confirmations;
        }
        // The entry is gone after an answer: this is how long it outlived that answer, overwritten
        // by each later run.
        if (!state && answered.isValid())
            clearedAfterAnswer = answered.elapsed();
    });
    // The request does not belong to the panel: it must run on to its confirmation with the strip
    // closed.
    strip.close();
    ASSERT_TRUE(waitUntil([&] { return strip.model().linkState(media.url) == HistoryStripModel::LinkState::copied(); }));
    // The entry still exists while it says "copied", so another click is ignored and the count
    // stays at 1.
    strip.model().copyLink(media);
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(waitUntil([&] { return !strip.model().linkState(media.url); }));
    // The confirmation has to stay up long enough to be read, at least 1300 ms from the moment it
    // appeared.
    EXPECT_GE(copiedFor.elapsed(), 1300);

    // The fake answers no from here on. This second call runs because the earlier entry has been
    // cleared.
    succeed = false;
    copiedFor.invalidate();
    strip.model().copyLink(media);
    ASSERT_TRUE(waitUntil([&] { return !strip.model().linkState(media.url); }));
    EXPECT_EQ(confirmations, 1) << "a failed copy is not confirmed";
    EXPECT_LT(clearedAfterAnswer, 500) << "a failed copy ends its entry at once";
    // After a failure nothing is left in the way, so the link can be asked for again: the third
    // call.
    strip.model().copyLink(media);
    EXPECT_EQ(calls, 3);
    // Not left running into the next test, where what it refers to is gone.
    EXPECT_TRUE(waitUntil([&] { return !strip.model().linkState(media.url); }));
}

TEST_F(HistoryStrip, ASingleClickWaitsOutADoubleClickWhichOnlyOpensTheFile)
{
    QList<CaptureMedia> copied;
    HistoryPanel& panel = openOn(QPoint(100, 100));
    strip.model().copyLink = [&](const CaptureMedia& media) { copied << media; };
    ASSERT_TRUE(waitUntil([&] { return panel.view().row().card(1) != nullptr; }));
    HistoryItemView* card = panel.view().row().card(1);

    QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(100, 60));
    // Waiting past the double-click interval gives a held-back single click time to act, so an
    // empty list shows that it was cancelled and not merely late.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(opened, QList<QUrl>{card->media().url});
    EXPECT_TRUE(copied.isEmpty());
    // The double click leaves the selection alone as well.
    EXPECT_EQ(strip.model().selectedIndex(), 0);

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 60));
    // Nothing may happen right after the click, since a second one could still follow. Copying and
    // selecting come once the interval has passed.
    EXPECT_TRUE(copied.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !copied.isEmpty(); }));
    EXPECT_EQ(copied, QList<CaptureMedia>{card->media()});
    EXPECT_EQ(strip.model().selectedIndex(), 1);
    EXPECT_TRUE(card->isSelected());
}

TEST_F(HistoryStrip, AThousandItemsOpenDecodingOnlyWhatIsInView)
{
    QList<CaptureMedia> many;
    for (int i = 0; i < 1000; ++i)
        many << record(QStringLiteral("shot-%1.png").arg(i), i);
    store.replaceAll(many);
    // A set of URLs counts each file once, however often its preview is asked for.
    QSet<QUrl> decoded;
    strip.services.thumbnail = [&](QUrl url, QSizeF) -> QCoro::Task<std::optional<QImage>> {
        decoded.insert(url);
        QImage image(380, 260, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        co_return image;
    };

    QCursor::setPos(QPoint(100, 100));
    QElapsedTimer opening;
    opening.start();
    // Read right before opening, so filling the store with a thousand records is not counted.
    const qint64 workBefore = threadMilliseconds();
    strip.open();
    // Runs the events that opening left in the queue, so work put off until then falls inside the
    // measured time.
    QApplication::processEvents();
    const qint64 workMs = threadMilliseconds() - workBefore;
    const qint64 openMs = opening.elapsed();
    // A figure to read, not to assert: the sanitizer build and a loaded machine stretch it at will.
    std::cout << "1000-item strip opened in " << openMs << " ms, " << workMs << " ms of it working" << std::endl;

    HistoryStripRow& row = strip.panel()->view().row();
    ASSERT_TRUE(waitUntil([&] { return row.card(0) && row.card(0)->thumbnail(); }));
    // 1920 px hold nine cards and a part; one card either side is made ahead.
    std::cout << "cards made: " << row.cards().size() << ", previews decoded: " << decoded.size() << std::endl;
    // About ten cards are in view, and one more on either side makes twelve the limit, whatever
    // the number of records.
    EXPECT_LE(row.cards().size(), 12);
    // Every record has its own file, so equal numbers mean one preview per card and none without a
    // card.
    EXPECT_EQ(decoded.size(), row.cards().size());
    EXPECT_FALSE(decoded.contains(many[500].url));

    // Scrolling to the far end makes and decodes the cards there, not the ones in between.
    for (int i = 0; i < 999; ++i)
        strip.model().move(+1);
    // Going from 0 to 999 takes 999 steps, made without waiting in between. The last card must
    // then exist and have its preview.
    ASSERT_TRUE(waitUntil([&] { return row.card(999) && row.card(999)->thumbnail(); }));
    EXPECT_FALSE(decoded.contains(many[500].url));
    // Some cards near both ends are allowed for, but 30 of 1000 leaves no room for decoding along
    // the way.
    EXPECT_LE(decoded.size(), 30);
}

TEST_F(HistoryStrip, ALatePreviewOfAnEarlierFileNeverReplacesTheCurrentOne)
{
    int requested = 0;
    int decoded = 0;
    strip.services.thumbnail = [&](QUrl url, QSizeF) -> QCoro::Task<std::optional<QImage>> {
        // Requests and finished pictures are counted apart, so the test can tell when none is
        // still running.
        ++requested;
        const bool slow = url.fileName() == QStringLiteral("slow.png");
        // The first file takes 300 ms and the second 10 ms, so the answers come back in the
        // opposite order to the requests.
        co_await QCoro::sleepFor(slow ? 300ms : 10ms);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(slow ? Qt::red : Qt::green);
        ++decoded;
        co_return image;
    };
    QWidget window;
    HistoryItemView card(strip.services, &window);
    card.setMedia(record("slow.png", 1));
    window.show();
    card.loadThumbnail();
    // The record changes while the slow preview is still under way. No second load is asked for
    // here: the card has to ask for the new file's preview itself.
    card.setMedia(record("fast.png", 1));
    // Waiting for every request to finish lets the late red picture arrive before the check, and
    // leaves no coroutine using these local counters after the test.
    ASSERT_TRUE(waitUntil([&] { return decoded >= 2 && decoded == requested; }));
    ASSERT_TRUE(card.thumbnail());
    EXPECT_EQ(card.thumbnail()->pixelColor(0, 0), QColor(Qt::green));
}

namespace {

// The card's pictures from a change on, every few milliseconds, until its motion is over.
std::vector<QImage> framesAfter(QWidget& card, const std::function<void()>& change)
{
    std::vector<QImage> frames;
    // The first picture is taken right after the change, before the event loop runs again, so it
    // still shows the start of the motion.
    change();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 900) {
        // The card is drawn into a picture directly, so other windows and the screen's state do
        // not matter.
        frames.push_back(card.grab().toImage());
        QTest::qWait(5);
    }
    return frames;
}

// How far a picture leans to blue: the accent, strong in Restore and absent from the greys
// around it.
struct Blue {
    // From the leftmost to the rightmost bluish column, gaps included; 0 when there is none.
    int width = 0;
    // The strongest lean found, also when it is too weak to count towards the width.
    int peak = 0;
};
Blue blueIn(const QImage& picture, const QRect& area)
{
    // The bounds start crossed over, so an area without blue gives a negative span. For columns 0
    // to 99 that is -1 - 100 + 1 = -100, which the result turns into 0; blue from 30 to 79 gives
    // 50.
    int left = area.right() + 1, right = area.left() - 1, peak = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Grey has equal parts of red and blue and comes out as 0, whatever its brightness.
            const int lean = c.blue() - c.red();
            peak = std::max(peak, lean);
            if (lean > 20) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return {std::max(0, right - left + 1), peak};
}

// Positive when the later picture is darker at that point.
int darkening(const QImage& before, const QImage& after, QPoint at)
{
    return before.pixelColor(at).lightness() - after.pixelColor(at).lightness();
}

} // namespace

// The caption's swap comes on the selection's spring: Restore grows from 0.6 of its width as it
// fades in, and shrinks as it fades out. The link-copied layer grows from 0.9 of the tile as it
// fades in, so the tile's rim is still bare while its inside already darkens.
TEST(HistoryItemMotion, TheCaptionSwapAndTheCopiedLayerComeInByDegrees)
{
    // The pointer is parked on the other screen, far from the card at 400, 400, so hovering does
    // not mix its own growth into the pictures.
    QCursor::setPos(3000, 1000);
    HistoryStripServices services;
    HistoryItemView card(services);
    card.setMedia(record("shot.png", 5));
    card.move(400, 400);
    card.show();
    // Lets whatever motion showing the card sets off come to rest before the first picture.
    QTest::qWait(900);
    const QRect tile(QPoint(HistoryItemView::margin, HistoryItemView::topRoom), HistoryItemView::tileSize);
    // Below the tile and the accent border of the selection around it.
    const QRect caption(0, tile.bottom() + 3, card.width(), card.height() - tile.bottom() - 3);

    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "deselected");
        const std::vector<QImage> frames = framesAfter(card, [&] { card.setSelected(selected); });
        const Blue settled = blueIn(frames.back(), caption);
        // The caption at full size is found at the end when it comes in, but at the start when it
        // goes out.
        const Blue restore = selected ? settled : blueIn(frames.front(), caption);
        // The shares below are only worth comparing if the full caption is clearly there.
        ASSERT_GT(restore.width, 40);
        EXPECT_EQ(settled.width > 0, selected);
        // One picture with a narrower caption is enough: at a full width of 100, anything from 1
        // to 94 pixels. A width of 0 is left out because an absent caption is not a smaller one.
        const bool scaled = std::ranges::any_of(frames, [&](const QImage& f) {
            const int width = blueIn(f, caption).width;
            return width > 0 && width < restore.width * 0.95;
        });
        // Fading shows as a strength well between none and full: with a peak of 200, between 30
        // and 170.
        const bool faded = std::ranges::any_of(frames, [&](const QImage& f) {
            const int peak = blueIn(f, caption).peak;
            return peak > restore.peak * 0.15 && peak < restore.peak * 0.85;
        });
        EXPECT_TRUE(scaled) << "Restore is never drawn smaller than " << restore.width << " pixels";
        EXPECT_TRUE(faded) << "Restore is never drawn part-transparent";
    }

    // Taken after the deselection has finished, so the selection's border does not count as part
    // of the layer's effect.
    const QImage bare = card.grab().toImage();
    const QPoint inside = tile.topLeft() + QPoint(40, 20);
    // Two pixels inside the left edge. A layer at 0.9 of the tile leaves a twentieth bare on each
    // side, 10 pixels on a tile 200 wide, so this point is covered late.
    const QPoint rim(tile.left() + 2, tile.center().y());
    const std::vector<QImage> frames = framesAfter(card, [&] { card.setLinkState(HistoryStripModel::LinkState::copied()); });
    const int full = darkening(bare, frames.back(), inside);
    ASSERT_GT(full, 10);
    // The finished layer must darken the rim too; otherwise a rim that is never covered would pass
    // for growth.
    ASSERT_GT(darkening(bare, frames.back(), rim), 10);
    const bool fading = std::ranges::any_of(frames, [&](const QImage& f) {
        const int d = darkening(bare, f, inside);
        // A value strictly between a tenth and nine tenths: with a full darkening of 40, from 5 to
        // 35.
        return d > full / 10 && d < full * 9 / 10;
    });
    const bool growing = std::ranges::any_of(frames, [&](const QImage& f) {
        // Both points are judged in the same picture: the inside is already darker while the rim
        // has hardly changed.
        return darkening(bare, f, inside) > full / 10 && darkening(bare, f, rim) < 2;
    });
    EXPECT_TRUE(fading) << "the layer comes at full strength at once";
    EXPECT_TRUE(growing) << "the layer covers the whole tile from the start";
}

TEST(HistoryItemIcon, ComesFromTheSourceApplicationsDesktopEntry)
{
    QTemporaryDir folder;
    const QString iconFile = folder.filePath(QStringLiteral("editor.png"));
    QImage picture(64, 64, QImage::Format_ARGB32);
    // Plain red can be told apart from a general file icon that might be shown instead.
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(iconFile));
    // Writes a small desktop entry. The file closes as the function returns, so its contents are
    // on disk before the card reads it.
    const auto entry = [&](const QString& name, const QByteArray& lines) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true\n" + lines);
        return QUrl::fromLocalFile(path);
    };
    const auto from = [](std::optional<QUrl> bundleURL, std::optional<QString> bundleID = std::nullopt) {
        CaptureMedia media = record("shot.png", 1);
        // The bundle URL here is the path of the desktop entry, which in turn names the icon.
        media.appMetadata = AppMetadata{QStringLiteral("Editor"), QStringLiteral("notes"), std::move(bundleID), std::move(bundleURL)};
        return media;
    };

    HistoryStripServices services;
    HistoryItemView card(services);
    card.setMedia(from(entry(QStringLiteral("editor.desktop"), "Icon=" + iconFile.toUtf8() + "\n")));
    ASSERT_FALSE(card.appIcon().isNull());
    const QImage drawn = card.appIcon().toImage();
    // The centre is compared because scaling may blend the edges.
    EXPECT_EQ(drawn.pixelColor(drawn.rect().center()), QColor(Qt::red)) << "the entry's own icon, not a file icon";

    const struct {
        const char* name;
        CaptureMedia media;
    } without[] = {
        {"no application record", record("shot.png", 1)},
        {"a bundle id but no entry", from(std::nullopt, QStringLiteral("org.example.Editor"))},
        {"an entry naming no icon", from(entry(QStringLiteral("plain.desktop"), ""))},
        {"an entry whose icon is gone", from(entry(QStringLiteral("gone.desktop"), "Icon=" + folder.filePath(QStringLiteral("gone.png")).toUtf8() + "\n"))},
        {"an entry whose theme icon no theme has", from(entry(QStringLiteral("themed.desktop"), "Icon=ua.example.NoSuchIcon\n"))},
    };
    for (const auto& c : without) {
        // The same card is used again and starts with the red icon, so the first case also shows
        // that an old icon is dropped when the new record has none.
        card.setMedia(c.media);
        EXPECT_TRUE(card.appIcon().isNull()) << c.name;
    }
}

TEST(HistoryItemBadge, NamesTheKindOfEveryRecord)
{
    // Ukrainian makes it visible which badges are translated: the word for video is, "GIF" is not.
    L10n::setLanguage(AppLanguage::uk);
    EXPECT_EQ(HistoryItemView::badgeText(record("a.png", 1)), std::nullopt);
    EXPECT_EQ(HistoryItemView::badgeText(record("a.gif", 1)), QStringLiteral("GIF"));
    EXPECT_EQ(HistoryItemView::badgeText(record("a.mp4", 1)), QStringLiteral("ВІДЕО"));
    // A known duration takes the place of the word for video.
    EXPECT_EQ(HistoryItemView::badgeText(record("a.mov", 1, QStringLiteral("1:05"))), QStringLiteral("1:05"));
    // The language is shared by the whole process, so it is set back for the tests that follow.
    L10n::setLanguage(AppLanguage::en);
}
