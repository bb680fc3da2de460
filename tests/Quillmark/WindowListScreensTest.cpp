// ctest-labels: x11
// Runs on a private X server with two screens side by side: 1920×1080 (primary) and 1280×1024.
#include "Quillmark/Selection/Backdrop.h"
#include "support/X11TestWindow.h"

#include <QGuiApplication>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {
const bool twoScreens = startPrivateXServer(QSize(3200, 1080), {{QRect(0, 0, 1920, 1080)}, {QRect(1920, 0, 1280, 1024)}});
}

TEST(WindowListScreens, BackdropsFollowTheScreenListAndCropAtOneScreen)
{
    ASSERT_TRUE(twoScreens);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const auto left = ExternalTestWindow::open(QRect(1820, 0, 100, 100), QColor(220, 30, 40));
    const auto right = ExternalTestWindow::open(QRect(1920, 0, 100, 100), QColor(20, 60, 200));
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(waitForRootPixel(QPoint(1870, 50), QColor(220, 30, 40)));
    ASSERT_TRUE(waitForRootPixel(QPoint(1970, 50), QColor(20, 60, 200)));

    const auto backdrops = QCoro::waitFor(Backdrop::captureAll({}));
    ASSERT_EQ(backdrops.size(), 2u);
    EXPECT_EQ(backdrops[0].frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(backdrops[1].frame, Rect(1920, 56, 1280, 1024));
    EXPECT_EQ(backdrops[1].image.size(), QSize(1280, 1024));

    // 40 points on the left screen, 60 on the right, along the top edge of both.
    const auto cropped = Backdrop::crop(Rect(1880, 1030, 100, 50), backdrops);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), QSize(60, 50));
    EXPECT_EQ(cropped->pixelColor(0, 0), QColor(20, 60, 200));
    EXPECT_EQ(cropped->pixelColor(59, 49), QColor(20, 60, 200));
}
