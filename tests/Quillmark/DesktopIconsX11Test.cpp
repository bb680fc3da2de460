// ctest-labels: x11
// The covers that hide the desktop icons, on the shared test desktop: openbox, with trayer as the
// dock that holds the tray.
#include "Quillmark/Selection/DesktopIconsController.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Where the tray host's dock stands on the screen; empty where there is none.
QRect dockArea()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("panel")});
    xwininfo.waitForFinished();
    const QString text = QString::fromLatin1(xwininfo.readAllStandardOutput());
    const auto value = [&text](const char* name) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return line.match(text).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

} // namespace

TEST(DesktopIconsX11Test, TheCoversStandBelowTheDockWhileNoWindowHasTheFocus)
{
    const QRect dock = dockArea();
    if (dock.isEmpty())
        GTEST_SKIP() << "no tray host on this desktop";
    DesktopIconsController icons;
    icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#FF8000")); };
    const QColor orange(255, 128, 0);
    icons.hide();
    ASSERT_TRUE(waitForRootPixel(QPoint(900, 600), orange)) << "the cover is up";
    // The dock's own end, away from any tray icon.
    const QPoint onDock(dock.left() + 10, dock.center().y());
    EXPECT_TRUE(waitUntil([&] { return rootPixel(onDock) != orange; })) << "the dock stays in view";
    EXPECT_EQ(rootPixel(QPoint(900, 600)), orange) << "and the cover still fills the screen";
    icons.show();
}
