// ctest-labels: gui
#include "Quillmark/Shared/CaptureScreens.h"
#include "Quillmark/Shared/Toast.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

TEST(ToastTest, PlacementIsCentredAtEighteenPercentOfTheScreensHeight)
{
    EXPECT_EQ(Toast::placement(Size{200, 40}, Rect(0, 0, 1000, 500)), Rect(400, 90, 200, 40));
    // A second screen to the right of the first.
    EXPECT_EQ(Toast::placement(Size{100, 40}, Rect(1000, -100, 800, 600)), Rect(1350, 8, 100, 40));
}

TEST(ToastTest, ToastShowsItsMessageUnderTheSameScreenAndFadesAwayOnItsOwn)
{
    QElapsedTimer clock;
    clock.start();
    QPointer<QWidget> toast = Toast::show(QStringLiteral("Text has been copied"), QStringLiteral("doc.on.clipboard"));
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->findChild<QLabel*>(QStringLiteral("ToastMessage"))->text(), QStringLiteral("Text has been copied"));
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));

    const Rect frame = CaptureScreens::activeScreenFrame();
    const double primary = CaptureScreens::primaryHeight();
    const QRect geometry = toast->geometry();
    EXPECT_NEAR(geometry.center().x(), frame.midX(), 1);
    EXPECT_NEAR(primary - geometry.bottom() - 1, frame.minY() + 0.18 * frame.height(), 1);

    ASSERT_TRUE(waitUntil([&] { return !toast; }, std::chrono::seconds(10)));
    EXPECT_GE(clock.elapsed(), Toast::visibleMilliseconds + Toast::fadeMilliseconds - 50);
}

// Text recognition shows its progress and then its result within half a second; the two texts
// must not stand over each other at one place.
TEST(ToastTest, ANewToastTakesThePlaceOfTheOneShowing)
{
    QPointer<QWidget> first = Toast::show(QStringLiteral("Recognizing text…"), QStringLiteral("text.viewfinder"));
    QPointer<QWidget> second = Toast::show(QStringLiteral("Text has been copied"), QStringLiteral("doc.on.clipboard"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(!first || !first->isVisible()) << "the first toast goes when the second comes";
    EXPECT_TRUE(second->isVisible());
    const auto visibleToasts = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += window->objectName() == QStringLiteral("Toast") && window->isVisible();
        return count;
    };
    EXPECT_EQ(visibleToasts(), 1);
    ASSERT_TRUE(waitUntil([&] { return !first && !second; }, std::chrono::seconds(10)));
}

} // namespace
