// ctest-labels: gui
#include "Quillmark/Shared/AppIconArt.h"
#include "Quillmark/Shell/MenuBarIcon.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace pelmot;

namespace {

TEST(AppIconArt, FirstBladeRunsAlongTheHexagonAndArcsClockwise)
{
    const auto blades = AppIconArt::blades(QPointF(0, 0), 8.6, 3.0, 0.3);
    ASSERT_EQ(blades.size(), 6u);
    const QPainterPath& first = blades.front();
    const QPointF start = first.elementAt(0);
    EXPECT_NEAR(start.x(), 3 * std::cos(0.3), 1e-9);
    EXPECT_NEAR(start.y(), 3 * std::sin(0.3), 1e-9);
    const QPointF e1 = first.elementAt(1);
    EXPECT_NEAR(std::atan2(e1.y(), e1.x()) * 180 / M_PI, 119.6, 0.1);
    EXPECT_NEAR(std::hypot(e1.x(), e1.y()), 8.6, 1e-9);
    // The arc ends 60 degrees clockwise, where the next blade's edge begins.
    const QPointF arcEnd = first.elementAt(first.elementCount() - 2);
    // One more path element follows the arc's end, hence the index two below the count.
    EXPECT_NEAR(std::atan2(arcEnd.y(), arcEnd.x()) * 180 / M_PI, 59.6, 0.1);
    EXPECT_TRUE(first.contains(QPointF(0, 6))) << "the first blade covers the top of the ring";
}

TEST(AppIconArt, ExportWritesTenFilesOfTheRightSizes)
{
    QTemporaryDir dir;
    // Neither "a" nor "a/b" exists yet, so the export has to create the whole chain of folders.
    const QString folder = dir.filePath(QStringLiteral("a/b/Pelmot.iconset"));
    ASSERT_TRUE(AppIconArt::exportTo(folder));
    const struct {
        const char* name;
        int pixels;
    } files[] = {
        {"icon_16x16.png", 16},      {"icon_16x16@2x.png", 32},   {"icon_32x32.png", 32},
        {"icon_32x32@2x.png", 64},   {"icon_128x128.png", 128},   {"icon_128x128@2x.png", 256},
        {"icon_256x256.png", 256},   {"icon_256x256@2x.png", 512}, {"icon_512x512.png", 512},
        {"icon_512x512@2x.png", 1024},
    };
    // The table below would not notice a surplus file; this count does.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 10);
    for (const auto& file : files) {
        // A missing or unreadable file loads as a null image of size 0x0, which fails the size
        // check.
        const QImage image(QDir(folder).filePath(QString::fromLatin1(file.name)));
        EXPECT_EQ(image.size(), QSize(file.pixels, file.pixels)) << file.name;
    }
    EXPECT_EQ(QImage(QDir(folder).filePath("icon_16x16@2x.png")), QImage(QDir(folder).filePath("icon_32x32.png")));
}

TEST(AppIconArt, TheProgramExportsWithoutADisplayAndExitsWithoutStarting)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("set"));
    QProcess pelmot;
    // As on a machine with no display at all: nothing tells Qt where one would be.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the test's environment, so each variable that could lead Qt to a display
    // or name a platform plugin has to be taken out.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    pelmot.setProcessEnvironment(environment);
    pelmot.start(test::binaryDir() + QStringLiteral("/bin/pelmot"), {QStringLiteral("--export-icon"), folder});
    // A program that carried on into its normal run would still be going after 20 seconds and fail
    // here.
    ASSERT_TRUE(pelmot.waitForFinished(20000));
    EXPECT_EQ(pelmot.exitStatus(), QProcess::NormalExit) << pelmot.readAllStandardError().toStdString();
    EXPECT_EQ(pelmot.exitCode(), 0) << pelmot.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 10);
}

TEST(AppIconArt, TheDrawnIconIsEveryWindowsIcon)
{
    // An installed theme icon could be shown in place of the drawn one, and the comparison below
    // would then mean nothing.
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("pelmot"))) << "the test desktop has no installed icon";
    AppIconArt::useAsWindowIconUnlessInstalled();
    QWidget window;
    for (int pixels : {16, 64, 256}) {
        // QImage equality also compares the pixel format, so the pixmap's image is brought to a
        // fixed one first.
        const QImage shown = window.windowIcon().pixmap(pixels).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, AppIconArt::image(pixels)) << pixels;
    }
    // The window icon belongs to the whole application; clearing it keeps it from later tests in
    // this process.
    QApplication::setWindowIcon(QIcon());
}

TEST(MenuBarIcon, NothingOutsideTheDiscIsOpaqueAndTheCentreIsOpen)
{
    for (double scale : {1.0, 2.0}) {
        const QImage image = MenuBarIcon::image(scale);
        ASSERT_EQ(image.width(), int(18 * scale));
        const double centre = 9 * scale;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Distances are taken from pixel centres, hence the 0.5. The disc has a radius of
                // 8 units on an 18-unit square, and the extra pixel leaves room for its smoothed
                // edge: the limit is 9 pixels at scale 1 and 17 at scale 2.
                if (std::hypot(x + 0.5 - centre, y + 0.5 - centre) > 8 * scale + 1) {
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y << " at scale " << scale;
                }
            }
        }
        EXPECT_EQ(qAlpha(image.pixel(int(centre), int(centre))), 0) << "the hexagonal hole";
        EXPECT_EQ(qAlpha(image.pixel(int(centre), int(centre - 6 * scale))), 255) << "the disc between the cuts";
    }
}

TEST(MenuBarIcon, BadgedIconKeepsItsColourAndAddsABlueDot)
{
    const QImage light = MenuBarIcon::badged(2, Qt::black);
    const QImage dark = MenuBarIcon::badged(2, Qt::white);
    const QColor dot = light.pixelColor(light.width() - 7, 7);
    EXPECT_EQ(dot, dark.pixelColor(dark.width() - 7, 7));
    EXPECT_GT(dot.blue(), 200);
    // This is the spot six units above the centre that the previous test finds opaque at scale 2.
    // QColor::rgb() leaves out alpha, so only the colour is compared.
    EXPECT_EQ(light.pixelColor(18, 6).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(dark.pixelColor(18, 6).rgb(), QColor(Qt::white).rgb());
}

// The disc takes the colour the tray asks for, else whichever of black and white stands out from
// the panel, so that it can be seen on a dark panel as well as on a light one. A tray names its
// theme's colour even where the panel has been painted in a colour of the user's own.
TEST(MenuBarIcon, TheDiscStandsOutFromThePanelItSitsOn)
{
    // Weighted brightness from 0 to 255; the weights add up to 1.
    const auto luminance = [](QColor c) { return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue(); };
    const QColor fallback(Qt::darkGray);
    // Each colour is named for the theme whose text it would be. Set on the opposite panel it
    // nearly vanishes: lightTheme has a luminance of about 51 against 32 for the 0x20 grey, so
    // tint() has to pass it over there.
    const QColor darkTheme(0xee, 0xee, 0xec), lightTheme(0x2e, 0x34, 0x36);
    const std::vector<platform::TrayBackdrop> trays{
        {.panel = QColor(0x20, 0x20, 0x20)},          {.panel = QColor(Qt::black)},
        {.panel = QColor(0x3c, 0x3f, 0x41)},          {.foreground = lightTheme, .panel = QColor(0x20, 0x20, 0x20)},
        {.panel = QColor(0xf0, 0xf0, 0xf0)},          {.panel = QColor(Qt::white)},
        {.panel = QColor(0xd6, 0xd6, 0xd6)},          {.foreground = darkTheme, .panel = QColor(0xf0, 0xf0, 0xf0)},
    };
    for (const platform::TrayBackdrop& tray : trays) {
        // Each entry above sets a panel, which this dereference relies on.
        const QColor panel = *tray.panel;
        for (bool updateReady : {false, true}) {
            const QImage icon = MenuBarIcon::icon(updateReady, MenuBarIcon::tint(tray, fallback))
                                    .pixmap(QSize(18, 18))
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
            // Without this count an empty icon would pass, since no pixel would ever be compared.
            int opaque = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor pixel = icon.pixelColor(x, y);
                    // The update dot keeps its blue wherever it sits.
                    if (pixel.alpha() < 255 || (pixel.blue() > 200 && pixel.red() < 100))
                        continue;
                    ++opaque;
                    EXPECT_GT(std::abs(luminance(pixel) - luminance(panel)), 100) << qPrintable(panel.name()) << " " << x << "," << y;
                }
            EXPECT_GT(opaque, 50) << qPrintable(panel.name());
        }
    }
    // Yellow's luminance of about 210 is far enough from the panel's 32, so the tray's own colour
    // is kept rather than swapped for white.
    const QColor yellow(0xee, 0xdd, 0x11);
    EXPECT_EQ(MenuBarIcon::tint({.foreground = yellow, .panel = QColor(0x20, 0x20, 0x20)}, fallback), yellow);
    EXPECT_EQ(MenuBarIcon::tint({.foreground = lightTheme, .panel = QColor(0xf0, 0xf0, 0xf0)}, fallback), lightTheme);
    // With no panel to compare against, the foreground is taken as it is; with neither, the
    // fallback is used.
    EXPECT_EQ(MenuBarIcon::tint({.foreground = yellow}, fallback), yellow);
    EXPECT_EQ(MenuBarIcon::tint({}, fallback), fallback);
}

} // namespace
