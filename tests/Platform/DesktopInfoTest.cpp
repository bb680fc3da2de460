// ctest-labels: unit
#include "Platform/DesktopInfo.h"
#include "support/SystemApplications.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using pelmot::platform::DesktopInfo::application;
using pelmot::platform::DesktopInfo::entryIcon;
using pelmot::platform::WindowIdentity;

namespace {

void install(const QString& id, const QByteArray& body)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=/bin/true\n" + body);
}

// Installed applications of which two run this test program, as an editor and its settings do.
const QString systemApplications = pelmot::test::installSystemApplications({
    {"ua.example.Writer-settings", "Name=Writer Settings\nExec=" + pelmot::test::ownProgram() + " --preferences\n"},
    {"ua.example.Writer", "Name=Writer\nExec=" + pelmot::test::ownProgram() + " %F\n"},
    {"ua.example.Notes", "Name=Notes\nExec=/bin/true\nStartupWMClass=Scribe\n"},
    {"ua.example.Sleeper", "Name=Sleeper\nExec=sleep 1000\n"},
});

} // namespace

// Entries are read as the desktop reads them: escapes resolved, the language with its modifier
// first, and entries that are hidden or kept off menus are not applications to name a window by.
TEST(DesktopInfo, ReadsEntriesByTheDesktopEntryRules)
{
    qputenv("LANGUAGE", "ca@valencia");
    install(QStringLiteral("ua.example.Escaped"), "Name=Two\\sWords\nStartupWMClass=Escaped\n");
    install(QStringLiteral("ua.example.Regional"),
            "Name=Fallback\nName[ca]=Catalan\nName[ca@valencia]=Valencian\nStartupWMClass=Regional\n");
    install(QStringLiteral("ua.example.Removed"), "Name=Removed\nHidden=true\nStartupWMClass=Removed\n");
    install(QStringLiteral("ua.example.Invisible"), "Name=Invisible\nNoDisplay=true\nStartupWMClass=Invisible\n");

    const struct {
        const char* wmClass;
        const char* name;
        std::optional<QString> entryID;
    } cases[] = {
        {"Escaped", "Two Words", QStringLiteral("ua.example.Escaped")},
        {"Regional", "Valencian", QStringLiteral("ua.example.Regional")},
        {"Removed", "Removed", std::nullopt},
        {"Invisible", "Invisible", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto app = application(0, {.applicationID = {}, .wmInstance = {}, .wmClass = QString::fromLatin1(c.wmClass)});
        EXPECT_EQ(app.localizedName, QString::fromUtf8(c.name)) << c.wmClass;
        EXPECT_EQ(app.desktopEntryID, c.entryID) << c.wmClass;
    }
}

// An entry names its icon in the icon theme, the way menus find it, even with the file extension
// some entries wrongly add; anything that is no entry has no icon.
TEST(DesktopInfo, ReadsAnEntrysIconFromTheIconTheme)
{
    QTemporaryDir folder;
    const QString theme = folder.filePath(QStringLiteral("icons/pelmot-test"));
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/48x48/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Test\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    index.close();
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(theme + QStringLiteral("/48x48/apps/ua.example.Themed.png")));
    QIcon::setThemeSearchPaths({folder.filePath(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("pelmot-test"));

    const auto entry = [&](const char* name, const QByteArray& body) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Themed\nExec=/bin/true\n" + body);
        return path;
    };
    for (const QString& path : {entry("named.desktop", "Icon=ua.example.Themed\n"), entry("suffixed.desktop", "Icon=ua.example.Themed.png\n")}) {
        const QImage icon = entryIcon(path).pixmap(48, 48).toImage();
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.pixelColor(24, 24), QColor(Qt::blue)) << path.toStdString();
    }
    EXPECT_TRUE(entryIcon(entry("other.desktop", "Icon=ua.example.Missing\n")).isNull());
    EXPECT_TRUE(entryIcon(folder.filePath(QStringLiteral("absent.desktop"))).isNull());
    EXPECT_TRUE(entryIcon(theme + QStringLiteral("/index.theme")).isNull()) << "not an application entry";
}

// A window is named as the desktop's task lists name it: by the application id it gives, then by
// its class, and only then by its program, which several entries may run.
TEST(DesktopInfo, MatchesTheApplicationIdThenTheWindowClassThenTheProgram)
{
    ASSERT_TRUE(QFileInfo(systemApplications).isDir());
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const auto self = int32_t(getpid());
    const struct {
        const char* name;
        int32_t pid;
        WindowIdentity window;
        const char* entryID;
    } cases[] = {
        {"the application id before a class naming another entry", self,
         {QStringLiteral("ua.example.Writer"), QStringLiteral("writer-settings"), QStringLiteral("Writer-settings")},
         "ua.example.Writer"},
        {"the class as the end of an entry's id, before the program", self, {{}, QStringLiteral("writer"), QStringLiteral("Writer")},
         "ua.example.Writer"},
        {"an entry's StartupWMClass before the program", self, {{}, QStringLiteral("scribe"), QStringLiteral("Scribe")},
         "ua.example.Notes"},
        {"an application id no entry has falls through to the class", self,
         {QStringLiteral("ua.example.Missing"), {}, QStringLiteral("Scribe")}, "ua.example.Notes"},
        {"the program when the window says nothing", int32_t(sleeper.processId()), {}, "ua.example.Sleeper"},
    };
    for (const auto& c : cases) {
        const auto app = application(c.pid, c.window);
        EXPECT_EQ(app.desktopEntryID, QString::fromLatin1(c.entryID)) << c.name;
    }
    sleeper.kill();
    sleeper.waitForFinished();
}
