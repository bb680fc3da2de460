// ctest-labels: unit
#include "Platform/DesktopPicture.h"
#include "Platform/DesktopSettings.h"
#include "Platform/XfceDesktopChannel.h"
#include "support/MemoryDesktopSettings.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <vector>

using namespace pelmot;
using namespace pelmot::platform;

namespace {

using MemorySettings = test::MemoryDesktopSettings;

// Checks how a desktop's background settings become a picture of the screen's size, and how those
// settings are read. The picture test feeds in-memory schemas, an XFCE channel file and a root
// picture callback to the reader, then samples pixels: the flat colours tell which source was
// taken, and the red and blue halves how it was placed. The other tests cover the XFCE tool
// against its file, the order of named desktops, the parsing of quoted values and the real
// settings tool.
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
const QColor green(0, 255, 0);
const QColor yellow(255, 255, 0);
const QColor settingsColor(0x33, 0x66, 0x99);

// Its left half red and its right half blue.
QString writeSplit(const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(blue);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, red);
    const QString file = test::isolatedPath(name);
    image.save(file);
    return file;
}

// Under a name that needs escaping in a URI.
QString splitPicture()
{
    // Written on the first call and reused, since many cases take the same picture.
    static const QString path = writeSplit(QStringLiteral("my pictures 100%.png"), QSize(40, 20));
    return path;
}

// Far larger than the screen, so that it is scaled down as it is read.
QString largeSplitPicture()
{
    static const QString path = writeSplit(QStringLiteral("large.png"), QSize(800, 400));
    return path;
}

// Stands for the dark style's picture. No other source is green, so a green pixel proves that
// picture-uri-dark was chosen.
QString greenPicture()
{
    static const QString path = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(green);
        const QString file = test::isolatedPath(QStringLiteral("dark.png"));
        image.save(file);
        return file;
    }();
    return path;
}

// Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the test.
// Its name ends like a picture's, which leaves only the kind of file to tell it apart.
QString fifo()
{
    const QString path = test::isolatedPath(QStringLiteral("fifo.png"));
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
    return path;
}

// Escapes nothing, so the text must hold no apostrophe or backslash.
QString quoted(const QString& text) { return u'\'' + text + u'\''; }
// The path is percent-encoded before it is quoted: "my pictures 100%.png" ends up as
// "my%20pictures%20100%25.png".
QString uri(const QString& path) { return quoted(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())); }

// The options come bare and are quoted here, but the picture must come already quoted, from uri()
// or as a literal. The dark picture is set in every map, so a case that expects the light one also
// shows that the dark one was passed over.
std::map<QString, QString> gnome(const QString& options, const QString& picture)
{
    return {{"picture-options", quoted(options)},
            {"picture-uri", picture},
            {"picture-uri-dark", uri(greenPicture())},
            {"primary-color", "'#336699'"},
            {"secondary-color", "'#000000'"}};
}

// Takes the monitor's name without its "monitor" prefix and the picture as a plain path. The file
// is named after the style alone, so a second call with the same style overwrites the first.
// Another monitor with a picture of its own stands first in the channel, to catch a reader that
// takes whichever monitor it meets.
QString xfceChannel(const QString& monitor, const QString& style, const QString& picture)
{
    const QString path = test::isolatedPath(QStringLiteral("xfce4-desktop-%1.xml").arg(style));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // One arg() call fills in all three texts in a single pass, so a percent sign in the path is
    // not taken for a marker. The path is escaped because a bare ampersand would break the XML.
    // The colour 0.2, 0.4, 0.6 times 255 gives 51, 102, 153, the same as settingsColor.
    file.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitorOther" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/elsewhere.png"/>
        </property>
      </property>
      <property name="monitor%1" type="empty">
        <property name="workspace0" type="empty">
          <property name="image-style" type="int" value="%2"/>
          <property name="last-image" type="string" value="%3"/>
          <property name="rgba1" type="array">
            <value type="double" value="0.2"/>
            <value type="double" value="0.4"/>
            <value type="double" value="0.6"/>
            <value type="double" value="1"/>
          </property>
        </property>
      </property>
    </property>
  </property>
</channel>
)")
                   .arg(monitor, style, picture.toHtmlEscaped())
                   .toUtf8());
    return path;
}

struct Sample {
    QPoint point;
    QColor color;
};

// One case: the settings that are found and the pixels they must give. An empty xfceFile becomes a
// path where no file is, and rootPicture decides whether the root callback gives a yellow image or
// nothing.
struct Source {
    const char* name;
    QString currentDesktop;
    std::map<QString, std::map<QString, QString>> schemas;
    QString xfceFile;
    bool rootPicture = false;
    // Empty: no picture at all.
    std::vector<Sample> samples;
    QRect screen = QRect(0, 0, 100, 100);
};

const QString background = QStringLiteral("org.gnome.desktop.background");
const QString interface = QStringLiteral("org.gnome.desktop.interface");

TEST(DesktopPicture, EachDesktopsSettingsGiveItsPictureFilledOrItsColour)
{
    const QString split = uri(splitPicture());
    const QString missing = uri(test::isolatedPath(QStringLiteral("gone.png")));
    // The 40x20 picture covers a 100x100 screen when scaled by 5 to 200x100, losing 50 at each
    // side, so the colours still meet at x = 50 and both samples lie well clear of that edge.
    // Centred without scaling, it would reach only from x = 30 to 70 and both samples would miss
    // it.
    const std::vector<Sample> zoomed{{{25, 50}, red}, {{75, 50}, blue}};
    const std::vector<Sample> plain{{{50, 50}, settingsColor}, {{2, 2}, settingsColor}};
    // The stretched cases sample {10, 95}: a picture fitted inside the screen would be 100x50,
    // from y = 25 to 75, and leave that point to the colour. Their GNOME schema says "none", so
    // falling back to it would show as well.
    const Source sources[] = {
        {"GNOME picture, zoom", "ubuntu:GNOME", {{background, gnome("zoom", split)}}, {}, false, zoomed},
        {"a picture larger than the screen, zoom", "GNOME", {{background, gnome("zoom", uri(largeSplitPicture()))}}, {},
         false, zoomed},
        {"picture missing: colour", "GNOME", {{background, gnome("zoom", missing)}}, {}, false, plain},
        {"options none: colour", "GNOME", {{background, gnome("none", split)}}, {}, false, plain},
        {"a FIFO in the picture's place: colour, without waiting", "GNOME", {{background, gnome("zoom", uri(fifo()))}},
         {}, false, plain},
        {"remote picture: colour", "GNOME", {{background, gnome("zoom", "'https://example.org/a.png'")}}, {}, false,
         plain},
        {"dark style: dark picture",
         "GNOME",
         {{background, gnome("zoom", split)}, {interface, {{"color-scheme", "'prefer-dark'"}}}},
         {},
         false,
         {{{50, 50}, green}}},
        {"light style keeps the light picture",
         "GNOME",
         {{background, gnome("zoom", split)}, {interface, {{"color-scheme", "'default'"}}}},
         {},
         false,
         zoomed},
        // The desktop's own placements are not followed: a cover always fills the screen.
        {"centered", "GNOME", {{background, gnome("centered", split)}}, {}, false, zoomed},
        {"tiled", "GNOME", {{background, gnome("wallpaper", split)}}, {}, false, zoomed},
        {"Cinnamon's own schema", "X-Cinnamon",
         {{background, gnome("none", split)},
          {"org.cinnamon.desktop.background", {{"picture-uri", split}, {"picture-options", "'stretched'"}}}},
         {}, false, {{{10, 95}, red}}},
        {"MATE takes a plain path, escapes and all",
         "MATE",
         {{background, gnome("none", split)},
          {"org.mate.background", {{"picture-filename", quoted(splitPicture())}, {"picture-options", "'stretched'"}}}},
         {},
         false,
         {{{10, 95}, red}}},
        {"XFCE channel file", "XFCE", {}, xfceChannel("test-0", "4", splitPicture()), false, zoomed},
        {"XFCE without picture: colour", "XFCE", {}, xfceChannel("test-0", "0", splitPicture()), false,
         {{{50, 50}, QColor(51, 102, 153)}}},
        {"a named desktop's colour stands before the root picture", "GNOME", {{background, gnome("zoom", missing)}},
         {}, true, plain},
        {"no desktop named: the root picture first", "openbox", {{background, gnome("zoom", split)}}, {}, true,
         {{{50, 50}, yellow}}},
        {"no desktop named, no root picture: another desktop's settings are not this one's", "",
         {{background, gnome("zoom", split)}}, {}, false, {}},
        {"nothing known", "GNOME", {}, {}, false, {}},
    };
    for (const Source& source : sources) {
        MemorySettings settings;
        settings.schemas = source.schemas;
        // The tool is left empty here, so that the case depends on the file and not on the
        // settings of the machine running the test.
        const XfceDesktopChannel xfce({}, source.xfceFile.isEmpty() ? test::isolatedPath("none.xml") : source.xfceFile);
        const DesktopBackgroundReader reader(settings, xfce);
        const DesktopPicture desktop(reader, source.currentDesktop, [&source](const QRect& area) -> std::optional<QImage> {
            if (!source.rootPicture)
                return std::nullopt;
            QImage root(area.size(), QImage::Format_RGB32);
            // Yellow appears in no other source, so it marks the root picture.
            root.fill(yellow);
            return root;
        });
        // The name must match the monitor given to xfceChannel, or the XFCE cases would find no
        // settings for this screen.
        const auto picture = desktop.picture(source.screen, QStringLiteral("test-0"));
        if (source.samples.empty()) {
            EXPECT_FALSE(picture) << source.name;
            continue;
        }
        ASSERT_TRUE(picture) << source.name;
        EXPECT_EQ(picture->size(), source.screen.size()) << source.name;
        for (const Sample& sample : source.samples)
            EXPECT_EQ(picture->pixelColor(sample.point), sample.color)
                << source.name << " at " << sample.point.x() << "," << sample.point.y();
    }
}

// The tool stands in as a script that answers the way xfconf-query does, for the same channel as
// the file.
TEST(XfceDesktopChannel, TheToolAndTheFileGiveTheSameTextsAndArrays)
{
    const QString script = test::isolatedPath(QStringLiteral("xfconf-query"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(#!/bin/sh
[ "$1 $2 $3" = "-c xfce4-desktop -p" ] || exit 2
case "$4" in
  */workspace0/last-image) printf '%s\n' "/pictures/a & b.png" ;;
  */workspace0/image-style) echo 3 ;;
  */workspace0/rgba1) printf 'Value is an array with 4 items:\n\n0.200000\n0.400000\n0.600000\n1.000000\n' ;;
  *) echo "Property \"$4\" does not exist on channel \"xfce4-desktop\"." >&2; exit 1 ;;
esac
)");
    // Closing writes out the buffered text, and Linux may refuse to run a file that is still open
    // for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const XfceDesktopChannel tool(script, {});
    const XfceDesktopChannel stored({}, xfceChannel("DP-1", "3", "/pictures/a & b.png"));
    const QString workspace = QStringLiteral("/backdrop/screen0/monitorDP-1/workspace0/");
    for (const char* property : {"last-image", "image-style", "missing"})
        EXPECT_EQ(tool.value(workspace + property), stored.value(workspace + property)) << property;
    // The comparison above would also hold if both sides found nothing, so the text itself is
    // checked once.
    EXPECT_EQ(tool.value(workspace + "last-image"), QStringList{"/pictures/a & b.png"});
    // Arrays are compared as numbers because the tool prints 0.200000 where the file holds 0.2.
    // The tool's heading and blank line must be gone by now, or they would add zeros to the list.
    const auto numbers = [](const std::optional<QStringList>& items) {
        std::vector<double> values;
        for (const QString& item : items.value_or(QStringList()))
            values.push_back(item.toDouble());
        return values;
    };
    EXPECT_EQ(numbers(tool.value(workspace + "rgba1")), (std::vector{0.2, 0.4, 0.6, 1.0}));
    EXPECT_EQ(numbers(stored.value(workspace + "rgba1")), (std::vector{0.2, 0.4, 0.6, 1.0}));
    // A property that only groups others has no value of its own.
    EXPECT_FALSE(stored.value(QStringLiteral("/backdrop/screen0/monitorDP-1")));
}

TEST(DesktopPicture, TheSessionNamesItsDesktopsInItsOwnOrder)
{
    using D = DesktopBackgroundReader::Desktop;
    EXPECT_EQ(DesktopBackgroundReader::named("ubuntu:GNOME"), std::vector{D::gnome});
    // Case does not matter and a repeated name counts once, at its first place: the closing XFCE
    // adds nothing after xfce.
    EXPECT_EQ(DesktopBackgroundReader::named("xfce:gnome:XFCE"), (std::vector{D::xfce, D::gnome}));
    EXPECT_EQ(DesktopBackgroundReader::named("X-Cinnamon"), std::vector{D::cinnamon});
    EXPECT_TRUE(DesktopBackgroundReader::named("").empty());
    EXPECT_TRUE(DesktopBackgroundReader::named("openbox").empty());
}

TEST(DesktopSettings, StringValuesComeOutOfTheirTextForm)
{
    const struct {
        const char* value;
        std::optional<QString> text;
    } cases[] = {
        {"'file:///a/b.png'", "file:///a/b.png"},
        {R"('it\'s')", "it's"},
        {R"("it's")", "it's"},
        {R"('back\\slash')", R"(back\slash)"},
        {R"('line\nbreak \u00e9')", "line\nbreak \u00e9"},
        {"''", ""},
        {"42", std::nullopt},
        {"'unterminated", std::nullopt},
        {R"('broken \u12')", std::nullopt},
        {"'a'b'", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsText(c.value), c.text) << c.value;
}

// The real tool under a private settings file, with the desktop's own schema when it is installed.
TEST(DesktopSettings, TheToolReadsAWholeSchemaAtOnce)
{
    GSettingsTool settings;
    if (!settings.keys(background))
        GTEST_SKIP() << "no gsettings or no desktop background schema";
    // Has to come before setValue, which would otherwise write to the user's own background
    // settings.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    settings.setValue(background, "picture-uri", R"('file:///home/it\'s/a%20b.png')");
    const auto values = settings.values(background);
    ASSERT_TRUE(values);
    EXPECT_EQ(settingsText(values->at("picture-uri")), QStringLiteral("file:///home/it's/a%20b.png"));
    // This key was not written here, so reading the whole schema must also give keys left as they
    // were, in the same text form as a single read.
    EXPECT_EQ(values->at("picture-options"), settings.value(background, "picture-options"));
    EXPECT_FALSE(values->contains("color-scheme"));
    EXPECT_FALSE(settings.values("org.example.missing"));
    qunsetenv("GSETTINGS_BACKEND");
}

} // namespace
