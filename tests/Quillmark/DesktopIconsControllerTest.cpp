// ctest-labels: x11
#include "Platform/DesktopSettings.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

// Puts DesktopIconsController's covers on a real X screen and judges them by the pixels of the
// root window. The first two tests replace `wallpaper` with a plain colour before hide(), while
// the last leaves it alone so that the picture comes from the desktop's own settings. hide() puts
// up one cover for each screen and show() takes them away; repeating either must change nothing.
TEST(DesktopIconsController, CoversEveryScreenOnceAndGoesAwayOnce)
{
    DesktopIconsController icons;
    icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#1E90FF")); };
    EXPECT_TRUE(icons.windowIDs().empty());
    icons.hide();
    const auto ids = icons.windowIDs();
    EXPECT_EQ(ids.size(), std::size_t(QGuiApplication::screens().size()));
    icons.hide();
    // Equal ids show that the second hide() kept the same windows and did not replace them with
    // new ones.
    EXPECT_EQ(icons.windowIDs(), ids) << "hiding twice makes the covers once";
    EXPECT_TRUE(waitForRootPixel(QPoint(600, 600), QColor(0x1E, 0x90, 0xFF)));

    // An ordinary window stays above the cover.
    const QColor above(200, 40, 40);
    // The window spans 500 to 699 both ways, so the pixel at (600, 600) checked before now lies
    // inside it.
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
    // Five hex digits match none of the colour forms Qt reads, so the name gives no valid colour.
    icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#12345")); };
    icons.hide();
    EXPECT_TRUE(waitForRootPixel(QPoint(900, 900), QColor(0, 0, 0)));
    icons.show();
}

// The session is GNOME-like and its background is set through the real desktop tool, against a
// schema of our own kept in this test's folders, so nothing reaches the user's desktop.
TEST(DesktopIconsController, TheDesktopChoiceShowsTheDesktopsOwnPicture)
{
    const QString schemas = isolatedPath(QStringLiteral("schemas"));
    ASSERT_TRUE(QDir().mkpath(schemas));
    QFile schema(schemas + QStringLiteral("/org.gnome.desktop.background.gschema.xml"));
    ASSERT_TRUE(schema.open(QIODevice::WriteOnly));
    schema.write(R"(<schemalist><schema id="org.gnome.desktop.background" path="/org/gnome/desktop/background/">
<key name="picture-uri" type="s"><default>''</default></key>
<key name="picture-uri-dark" type="s"><default>''</default></key>
<key name="picture-options" type="s"><default>'zoom'</default></key>
<key name="primary-color" type="s"><default>'#000000'</default></key>
</schema></schemalist>)");
    schema.close();
    // GSettings reads only the compiled form, which this tool writes into the same folder.
    ASSERT_EQ(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemas}), 0);
    // Set before the first use of the settings, so that reads and writes alike find this schema.
    // The keyfile backend keeps the values in a file instead of the user's dconf database.
    qputenv("GSETTINGS_SCHEMA_DIR", schemas.toUtf8());
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");

    // Two different halves reveal a picture that is mirrored, cropped or replaced by a plain
    // colour.
    const QColor left(0, 160, 80);
    const QColor right(200, 0, 200);
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(right);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            picture.setPixelColor(x, y, left);
    // The space in the name makes the URL carry %20, so the path must be decoded on the way back.
    const QString file = isolatedPath(QStringLiteral("desktop picture.png"));
    ASSERT_TRUE(picture.save(file));
    GSettingsTool settings;
    const QString background = QStringLiteral("org.gnome.desktop.background");
    // Values are written as GVariant text, in which a string stands in single quotes.
    settings.setValue(background, QStringLiteral("picture-uri"),
                      u'\'' + QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()) + u'\'');
    // Stretching puts the border between the colours at the middle of the screen whatever its
    // proportions. On a screen 1920 wide the points probed below are at 240 and 1680, far from the
    // border at 960.
    settings.setValue(background, QStringLiteral("picture-options"), QStringLiteral("'stretched'"));

    DesktopIconsController icons;
    icons.hide();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(waitForRootPixel(screen.topLeft() + QPoint(screen.width() / 8, screen.height() / 2), left));
    EXPECT_TRUE(waitForRootPixel(screen.topLeft() + QPoint(screen.width() * 7 / 8, screen.height() / 2), right));
    icons.show();
    // The environment belongs to the whole process, so later tests would otherwise still look in
    // this folder.
    qunsetenv("GSETTINGS_SCHEMA_DIR");
    qunsetenv("GSETTINGS_BACKEND");
}
