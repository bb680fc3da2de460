// ctest-labels: unit
#include "Platform/DesktopInfo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

using pelmot::platform::DesktopInfo::application;

namespace {

void install(const QString& id, const QByteArray& body)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=/bin/true\n" + body);
}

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
        const auto app = application(0, {}, QString::fromLatin1(c.wmClass));
        EXPECT_EQ(app.localizedName, QString::fromUtf8(c.name)) << c.wmClass;
        EXPECT_EQ(app.desktopEntryID, c.entryID) << c.wmClass;
    }
}
