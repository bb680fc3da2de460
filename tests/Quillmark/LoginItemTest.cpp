// ctest-labels: unit
#include "Quillmark/Onboarding/LoginItem.h"

#include "Localization/L10n.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

QString readEntry()
{
    QFile file(LoginItem::entryPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(LoginItemTest, ExecValueQuotesWhatTheDesktopWouldSplitOrExpand)
{
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {"/usr/bin/pelmot", "/usr/bin/pelmot"},
        {"/opt/My Apps/pelmot", R"("/opt/My Apps/pelmot")"},
        // $ and ` would be expanded inside quotes, so they are escaped there; the value's own
        // string escaping then doubles every backslash.
        {"/home/a$b/pelmot", R"("/home/a\\$b/pelmot")"},
        {"/home/x`id`/pelmot", R"("/home/x\\`id\\`/pelmot")"},
        {R"(/home/q"uote/pelmot)", R"("/home/q\\"uote/pelmot")"},
        {R"(/home/back\slash/pelmot)", R"("/home/back\\\\slash/pelmot")"},
        {"/home/semi;rm -rf/pelmot", R"("/home/semi;rm -rf/pelmot")"},
        // A percent sign would start a field code, and the program is named to the shell, since
        // GLib looks for it before undoing "%%".
        {"/home/100%/pelmot", R"(sh -c "exec \\"\\$0\\"" /home/100%%/pelmot)"},
        {"/opt/50% off/pelmot", R"(sh -c "exec \\"\\$0\\"" "/opt/50%% off/pelmot")"},
    };
    for (const auto& c : cases) {
        const auto exec = LoginItem::execValue(c.program);
        ASSERT_TRUE(exec.has_value()) << c.program.toStdString();
        EXPECT_EQ(*exec, c.exec) << c.program.toStdString();
    }
    EXPECT_FALSE(LoginItem::execValue("/home/new\nline/pelmot").has_value());
}

TEST(LoginItemTest, TurningOnWritesTheAutostartEntryAndOffRemovesIt)
{
    ASSERT_TRUE(LoginItem::entryPath().startsWith(QDir::fromNativeSeparators(qEnvironmentVariable("XDG_CONFIG_HOME"))));
    QFile::remove(LoginItem::entryPath());
    EXPECT_EQ(LoginItem::state(), LoginItem::State::off);

    ASSERT_TRUE(LoginItem::set(true, "/opt/My Apps/pelmot").has_value());
    EXPECT_EQ(LoginItem::state(), LoginItem::State::on);
    const QString entry = readEntry();
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Apps/pelmot\"\n"));

    // Turning on again replaces the entry rather than adding to it.
    ASSERT_TRUE(LoginItem::set(true, "/usr/bin/pelmot").has_value());
    EXPECT_EQ(readEntry().count("Exec="), 1);
    EXPECT_TRUE(readEntry().contains("\nExec=/usr/bin/pelmot\n"));

    ASSERT_TRUE(LoginItem::set(false, "/usr/bin/pelmot").has_value());
    EXPECT_EQ(LoginItem::state(), LoginItem::State::off);
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    // Already off: nothing to do and nothing to report.
    EXPECT_TRUE(LoginItem::set(false, "/usr/bin/pelmot").has_value());
}

// What the desktop does at login: GLib reads the entry and starts it. A program that cannot be
// found makes it drop the entry without a word.
TEST(LoginItemTest, GLibStartsTheProgramWhateverItsPathHolds)
{
    const QString marker = test::isolatedPath(QStringLiteral("started"));
    for (const QString& folder : {QStringLiteral("plain"), QStringLiteral("My Apps"), QStringLiteral("100%"), QStringLiteral("50% off, a=b & $HOME `x` \\ \"q\"")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString program = test::isolatedPath(folder) + QStringLiteral("/pelmot");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > '" + QFile::encodeName(marker) + "'\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QFile::remove(marker);
        ASSERT_TRUE(LoginItem::set(true, program).has_value());

        GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(QFile::encodeName(LoginItem::entryPath()).constData());
        ASSERT_NE(entry, nullptr) << readEntry().toStdString();
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(entry), nullptr, nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(entry);
        EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }));
        QFile started(marker);
        ASSERT_TRUE(started.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(started.readAll()), program);
    }
    LoginItem::set(false, QString());
}

TEST(LoginItemTest, AFolderThatCannotBeMadeIsReportedAndLeavesItOff)
{
    const QString folder = QFileInfo(LoginItem::entryPath()).absolutePath();
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(LoginItem::set(true, "/usr/bin/pelmot").has_value());
    EXPECT_FALSE(LoginItem::set(true, "/home/new\nline/pelmot").has_value());
    EXPECT_EQ(LoginItem::state(), LoginItem::State::off);
    QFile::remove(folder);
}

// The system's words come only as the detail of a sentence of ours, in the interface language.
TEST(LoginItemTest, AnEntryThatCannotBeWrittenIsReportedInTheInterfaceLanguage)
{
    QFile::remove(LoginItem::entryPath());
    ASSERT_TRUE(QDir().mkpath(LoginItem::entryPath())) << "a folder where the entry belongs";
    L10n::setLanguage(AppLanguage::uk);
    const auto set = LoginItem::set(true, "/usr/bin/pelmot");
    L10n::setLanguage(AppLanguage::en);
    ASSERT_FALSE(set.has_value());
    EXPECT_TRUE(set.error().startsWith(QStringLiteral("Не вдалося записати ") + LoginItem::entryPath()))
        << set.error().toStdString();
    QDir(LoginItem::entryPath()).removeRecursively();
}
