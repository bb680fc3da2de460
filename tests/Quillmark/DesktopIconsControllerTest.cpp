// ctest-labels: x11
#include "Quillmark/Selection/DesktopIconsController.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

TEST(DesktopIconsController, CoversEveryScreenOnceAndGoesAwayOnce)
{
    DesktopIconsController icons;
    icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#1E90FF")); };
    EXPECT_TRUE(icons.windowIDs().empty());
    icons.hide();
    const auto ids = icons.windowIDs();
    EXPECT_EQ(ids.size(), std::size_t(QGuiApplication::screens().size()));
    icons.hide();
    EXPECT_EQ(icons.windowIDs(), ids) << "hiding twice makes the covers once";
    EXPECT_TRUE(waitForRootPixel(QPoint(600, 600), QColor(0x1E, 0x90, 0xFF)));

    // An ordinary window stays above the cover.
    const QColor above(200, 40, 40);
    auto window = ExternalTestWindow::open(QRect(500, 500, 200, 200), above);
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitForRootPixel(QPoint(600, 600), above));
    window->close();

    icons.show();
    icons.show();
    EXPECT_FALSE(icons.isHidden());
    EXPECT_TRUE(icons.windowIDs().empty());
}

TEST(DesktopIconsController, AnInvalidColourCoversInBlack)
{
    DesktopIconsController icons;
    icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#12345")); };
    icons.hide();
    EXPECT_TRUE(waitForRootPixel(QPoint(900, 900), QColor(0, 0, 0)));
    icons.show();
}
