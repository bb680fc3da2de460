// ctest-labels: gui
#include "AnnotateEditor/ToastView.h"

#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace std::chrono_literals;

namespace {

struct Canvas : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class ToastViewTest : public ::testing::Test {
protected:
    QWidget window;
    Canvas* canvas = new Canvas;
    ToastView* toast = nullptr;

    void SetUp() override
    {
        window.resize(400, 300);
        canvas->setParent(&window);
        canvas->setGeometry(0, 0, 400, 300);
        toast = new ToastView(&window);
        toast->setGeometry(100, 14, 200, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    bool shown() const { return toast->isVisible() && toast->alphaValue() > 0; }
};

TEST_F(ToastViewTest, EachTimedShowRestartsTheTimer)
{
    QElapsedTimer clock;
    clock.start();
    toast->show(QStringLiteral("First"), 1.0);
    EXPECT_TRUE(test::waitUntil([&] { return toast->alphaValue() == 1; }, 5000ms));
    QTest::qWait(300);
    toast->show(QStringLiteral("Second"), 1.0);
    const qint64 second = clock.elapsed();
    EXPECT_EQ(toast->message(), QStringLiteral("Second"));
    // Should the first message have run out meanwhile on a slow machine, the second fades in again.
    ASSERT_TRUE(test::waitUntil([&] { return toast->alphaValue() == 1; }, 5000ms));
    ASSERT_TRUE(test::waitUntil([&] { return toast->alphaValue() < 1; }, 5000ms));
    EXPECT_GE(clock.elapsed() - second, 1000 - 50) << "the first message's timer still ran";
    ASSERT_TRUE(test::waitUntil([&] { return toast->isHidden(); }, 5000ms));
    EXPECT_GE(clock.elapsed() - second, 1000 + 300 - 50);
}

TEST_F(ToastViewTest, AMessageWithoutADurationStaysUntilReplaced)
{
    toast->show(QStringLiteral("Looking for faces…"));
    QTest::qWait(600);
    EXPECT_TRUE(shown());
    toast->show(QStringLiteral("Already blurred"), 0.1);
    EXPECT_TRUE(test::waitUntil([&] { return toast->isHidden(); }, 5000ms));
    EXPECT_EQ(toast->alphaValue(), 0);

    // Hiding what is already hidden leaves it hidden.
    toast->hide();
    QTest::qWait(400);
    EXPECT_TRUE(toast->isHidden());
}

TEST_F(ToastViewTest, AShowDuringTheFadeOutKeepsTheToastUp)
{
    toast->show(QStringLiteral("One"));
    EXPECT_TRUE(test::waitUntil([&] { return toast->alphaValue() == 1; }, 5000ms));
    toast->hide();
    ASSERT_TRUE(test::waitUntil([&] { return toast->alphaValue() < 1; }, 5000ms));
    toast->show(QStringLiteral("Two"));
    // Past the end of the fade-out, which must not hide the new message.
    QTest::qWait(500);
    EXPECT_TRUE(test::waitUntil([&] { return toast->alphaValue() == 1; }, 5000ms));
    EXPECT_TRUE(shown());
}

TEST_F(ToastViewTest, ClicksReachTheCanvasBeneath)
{
    toast->show(QStringLiteral("Over the canvas"));
    EXPECT_TRUE(test::waitUntil([&] { return toast->alphaValue() == 1; }, 5000ms));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 29));
    EXPECT_EQ(canvas->presses, 1);
}

TEST(ToastViewAnnouncementTest, EachShowIsAnnouncedOnceWithItsText)
{
    QStringList announced;
    ToastView toast(nullptr, [&](ToastView* shown, const QString& message) {
        EXPECT_EQ(shown->accessibleName(), message);
        announced << message;
    });
    toast.show(QStringLiteral("Recognizing text…"));
    toast.show(QStringLiteral("Blurred 3 items"), 2.2);
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Recognizing text…"), QStringLiteral("Blurred 3 items")}));
}

} // namespace
