// ctest-labels: gui
#include "Quillmark/Capture/Countdown.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks the countdown in two ways: CountdownPanel is painted into images whose pixels are
// measured, and Countdown::run is run for real. For the second, start() launches a coroutine that
// writes its ticks, the numbers seen at them and the final answer into a CountdownRun. The test
// holds that record, hands it over by reference and waits on `answer`, which stays empty while
// counting goes on. It must therefore outlive the countdown.
struct CountdownRun {
    std::optional<bool> answer;
    int ticks = 0;
    QList<int> shown;
};

// Searches the top-level widgets because Countdown::run hands out no pointer to its panel. Hidden
// panels are passed over, so nullptr means that none is on show, even if an object still exists.
CountdownPanel* openPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<CountdownPanel*>(widget); panel && panel->isVisible())
            return panel;
    return nullptr;
}

QCoro::Task<> start(int seconds, Rect on, CountdownRun& run)
{
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto counting = Countdown::run(seconds, on, [&run] {
        ++run.ticks;
        if (CountdownPanel* panel = openPanel())
            run.shown.append(panel->value());
    });
    // Reached only when the countdown ends: true when it ran out, false when it was cancelled.
    run.answer = co_await counting;
}

QImage picture(CountdownPanel& panel)
{
    panel.resize(Countdown::panelSide, Countdown::panelSide);
    // ARGB32 holds colour not multiplied by alpha, so the tests can judge red and alpha
    // separately.
    return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// How many rows of the picture hold white of the number.
int inkedRows(const QImage& image)
{
    // A row counts once however many white pixels it has, as the inner loop stops at the first.
    // The panel's black ground fails the red limit.
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200;
        rows += inked ? 1 : 0;
    }
    return rows;
}

// Red alone is enough because the number is white on black. Differences of up to 40 are ignored as
// slight shading. Both pictures must have the same size, since the loops follow the first one's.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(x, y))) > 40 ? 1 : 0;
    return count;
}

TEST(CountdownTest, DigitsAreSeventySixPixelsHighAtMost)
{
    // A digit's ink is about three quarters of its font size; a size taken as typographic points
    // would make it a third larger on a 96 dpi screen.
    CountdownPanel eight(8);
    // With a size of 76 pixels the ink is about 76 × 3/4 = 57 rows, well within the accepted 46 to
    // 65. Taken as points at 96 dpi, the size would be about 101 pixels and the ink about 76 rows,
    // which fails.
    const int rows = inkedRows(picture(eight));
    EXPECT_GT(rows, 45);
    EXPECT_LT(rows, 66);
}

TEST(CountdownTest, ThePanelIsADarkRoundedSquareSeenThrough)
{
    CountdownPanel panel(1);
    const QImage image = picture(panel);
    const int side = Countdown::panelSide;
    struct Place {
        const char* name;
        QPoint at;
        // Expected alpha out of 255: 60 % gives 0.6 × 255 = 153, and 0 is fully clear.
        int alpha;
    };
    // 60 % black inside, clear outside the rounded corners, partly covered along their curve.
    for (const Place& place : {Place{"inside, beside the number", {8, side / 2}, 153},
                               Place{"an edge's middle", {side / 2, 0}, 153},
                               Place{"a corner's tip", {0, 0}, 0},
                               Place{"the far corner's tip", {side - 1, side - 1}, 0},
                               Place{"just inside a corner's curve", {9, 9}, 153}}) {
        const QRgb seen = image.pixel(place.at);
        EXPECT_NEAR(qAlpha(seen), place.alpha, 2) << place.name;
        EXPECT_EQ(qRed(seen), 0) << place.name;
    }
    // Counts pixels in the top left 28 by 28 square whose alpha lies strictly between 10 and 140.
    // That leaves out both the clear outside (0) and the full inside (153), so only the blended
    // edge remains.
    int partly = 0;
    for (int x = 0; x < 28; ++x)
        for (int y = 0; y < 28; ++y)
            partly += qAlpha(image.pixel(x, y)) > 10 && qAlpha(image.pixel(x, y)) < 140 ? 1 : 0;
    EXPECT_GT(partly, 10) << "the curve is smoothed";
}

TEST(CountdownTest, ANewNumberRollsInAndSettles)
{
    // These two panels never change their number, so their pictures serve as the start and the end
    // of the roll.
    CountdownPanel three(3), two(2);
    const QImage showingThree = picture(three);
    const QImage showingTwo = picture(two);
    // The later comparisons mean something only if the two numbers look clearly different.
    ASSERT_GT(differingPixels(showingThree, showingTwo), 200);

    CountdownPanel panel(3);
    EXPECT_EQ(differingPixels(picture(panel), showingThree), 0);
    panel.setValue(2);
    EXPECT_LT(differingPixels(picture(panel), showingThree), differingPixels(picture(panel), showingTwo))
        << "at the change the old number is still there";
    // Looked at on every turn until it settles, so a slow machine cannot step over the roll.
    bool seenMidway = false;
    ASSERT_TRUE(waitUntil([&] {
        const QImage now = picture(panel);
        seenMidway = seenMidway || (differingPixels(now, showingThree) > 50 && differingPixels(now, showingTwo) > 50);
        return differingPixels(now, showingTwo) == 0;
    })) << "settled";
    EXPECT_TRUE(seenMidway) << "on its way";
}

TEST(CountdownTest, NothingToCountAnswersAtOnceWithoutPanelOrTick)
{
    for (int seconds : {0, -2}) {
        CountdownRun run;
        // The returned task is dropped: a QCoro task starts running at the call and goes on
        // without its handle. With nothing to wait for, it has finished by the time start()
        // returns.
        start(seconds, Rect(0, 0, 100, 100), run);
        ASSERT_TRUE(run.answer) << "answered within the call";
        EXPECT_TRUE(*run.answer);
        EXPECT_EQ(run.ticks, 0);
        EXPECT_EQ(openPanel(), nullptr);
    }
}

TEST(CountdownTest, ThreeSecondsShowThreeNumbersCentredOnTheArea)
{
    CountdownRun run;
    QElapsedTimer clock;
    clock.start();
    start(3, Rect(100, 200, 400, 300), run);
    CountdownPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(Countdown::panelSide, Countdown::panelSide));
    ASSERT_TRUE(waitUntil([&] { return run.answer.has_value(); }, std::chrono::seconds(6)));
    EXPECT_TRUE(*run.answer);
    // Each value is read inside the tick, so the panel must already show the new number when the
    // tick comes, the first one included, and no tick may come at 0.
    EXPECT_EQ(run.shown, (QList<int>{3, 2, 1}));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_LT(clock.elapsed(), 4500);
    EXPECT_EQ(openPanel(), nullptr);
}

TEST(CountdownTest, EscapeOrAClickCancelsWhileOtherKeysDoNot)
{
    // Five seconds are far more than the one-second limit below, so a countdown that simply ran
    // out cannot pass for a cancelled one.
    for (const bool click : {false, true}) {
        CountdownRun run;
        QElapsedTimer clock;
        clock.start();
        start(5, Rect(0, 0, 300, 300), run);
        CountdownPanel* panel = openPanel();
        ASSERT_NE(panel, nullptr);
        QTest::keyClick(panel, Qt::Key_Space);
        // Long enough for at least two of the 100 ms checks, so a wrongly accepted Space would
        // have ended the count by now.
        QTest::qWait(250);
        EXPECT_FALSE(run.answer) << "other keys are swallowed";
        if (click)
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return run.answer.has_value(); }));
        EXPECT_FALSE(*run.answer);
        EXPECT_LT(clock.elapsed(), 1000) << "noticed at the next 100 ms check";
        EXPECT_EQ(openPanel(), nullptr);
    }
}

} // namespace
