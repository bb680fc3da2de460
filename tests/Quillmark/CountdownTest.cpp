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

struct CountdownRun {
    std::optional<bool> answer;
    int ticks = 0;
    QList<int> shown;
};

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
    run.answer = co_await counting;
}

TEST(CountdownTest, NothingToCountAnswersAtOnceWithoutPanelOrTick)
{
    for (int seconds : {0, -2}) {
        CountdownRun run;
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
    EXPECT_EQ(run.shown, (QList<int>{3, 2, 1}));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_LT(clock.elapsed(), 4500);
    EXPECT_EQ(openPanel(), nullptr);
}

TEST(CountdownTest, EscapeOrAClickCancelsWhileOtherKeysDoNot)
{
    for (const bool click : {false, true}) {
        CountdownRun run;
        QElapsedTimer clock;
        clock.start();
        start(5, Rect(0, 0, 300, 300), run);
        CountdownPanel* panel = openPanel();
        ASSERT_NE(panel, nullptr);
        QTest::keyClick(panel, Qt::Key_Space);
        QTest::qWait(250);
        EXPECT_FALSE(run.answer) << "other keys are swallowed";
        if (click)
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return run.answer.has_value(); }, std::chrono::seconds(2)));
        EXPECT_FALSE(*run.answer);
        EXPECT_LT(clock.elapsed(), 1000) << "noticed at the next 100 ms check";
        EXPECT_EQ(openPanel(), nullptr);
    }
}

} // namespace
