// ctest-labels: net
#include "Quillmark/Onboarding/UpdateInstaller.h"

#include "Localization/L10n.h"
#include "Platform/PrivateFolders.h"
#include "Quillmark/Onboarding/UpdateTrust.h"
#include "support/UpdateFixture.h"

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pelmot;
using State = Updater::State;

namespace {
// The installer script checks staged copies with the built program, so these tests run it for
// real: a `sleep` stands in for the application that quits.
class UpdateInstallerTest : public test::UpdateFixture {
protected:
    // The installer starts the built program twice to check the copies; on a loaded machine each
    // start may take many seconds.
    static constexpr std::chrono::seconds installerBound{120};

    void SetUp() override
    {
        UpdateFixture::SetUp();
        L10n::setLanguage(AppLanguage::en);
        // Stands for the running application for up to 60 seconds unless a test kills it sooner.
        // Its process id is handed to the fixture so that the installer waits for this process and
        // not for the test itself.
        application.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(application.waitForStarted());
        runningProcessId = application.processId();
    }
    void TearDown() override
    {
        // Does nothing when the test has already killed the process.
        application.kill();
        application.waitForFinished();
    }

    // Publishes build 7 and lets an updater check for it, so the caller starts with a verified
    // copy waiting to be installed. EXPECT is used because an ASSERT cannot return from a function
    // that has a result.
    std::unique_ptr<Updater> readyUpdater()
    {
        publish(7);
        auto updater = makeUpdater();
        check(*updater);
        EXPECT_EQ(updater->state(), State::ready) << qPrintable(updater->failureMessage());
        return updater;
    }

    // Installs, makes sure nothing is touched while the application still runs, then quits it and
    // waits for a program of the install to start.
    void installAndQuit(Updater& updater)
    {
        updater.installAndRelaunch();
        ASSERT_EQ(alerts, QStringList());
        ASSERT_EQ(quits, 1);
        // Gives an installer that doesn't wait the time to show itself: by then it would have
        // started a program or swapped the build.
        QThread::msleep(600);
        EXPECT_EQ(marker(), QString());
        EXPECT_EQ(UpdateTrust::buildOf(install), installedBuild);
        application.kill();
        // Also collects the ended child. Until that happens its process id still exists, and the
        // installer could take it for running.
        application.waitForFinished();
        ASSERT_TRUE(test::waitUntil([&] { return !marker().isEmpty(); }, installerBound));
    }

    QStringList stagingFolders() const
    {
        // Staging folders live under the runtime root, away from the install, so an empty list
        // means the installer has cleaned up after itself.
        return QDir(platform::runtimeRootPath()).entryList({QStringLiteral("PelmotUpdate*")}, QDir::Dirs);
    }

    QProcess application;
};
} // namespace

TEST_F(UpdateInstallerTest, SwapsTheInstallAtAPathWithSpacesAndQuotesAndStartsTheNewBuild)
{
    auto updater = readyUpdater();
    installAndQuit(*updater);
    // The marker tells which program was started: "new" for the update, "old" for the install that
    // was there before.
    EXPECT_EQ(marker(), QStringLiteral("new"));
    EXPECT_EQ(UpdateTrust::buildOf(install), 7);
    EXPECT_TRUE(QFileInfo(install + QStringLiteral("/bin/pelmot")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral(".old")));
    // Waited for, because the new program may start before the installer has finished cleaning up.
    EXPECT_TRUE(test::waitUntil([&] { return stagingFolders().isEmpty(); }));
    EXPECT_TRUE(updater->unpackedApp(*updater->readyRelease()).has_value());
}

TEST_F(UpdateInstallerTest, AnApplicationSlowToQuitIsWaitedForAsLongAsItRunsAndThenReplaced)
{
    // Checked this often, thousands of checks pass while the application lingers for a few seconds.
    exitPollInterval = std::chrono::milliseconds(1);
    auto updater = readyUpdater();
    updater->installAndRelaunch();
    ASSERT_EQ(quits, 1);
    // This wait is meant to run out. Within 4 seconds neither may the staging folder vanish, which
    // would mean giving up, nor a program start.
    EXPECT_FALSE(test::waitUntil([&] { return stagingFolders().isEmpty() || !marker().isEmpty(); },
                                 std::chrono::seconds(4)))
        << "the installer gave up on a running application";
    EXPECT_EQ(UpdateTrust::buildOf(install), installedBuild);
    application.kill();
    application.waitForFinished();
    ASSERT_TRUE(test::waitUntil([&] { return !marker().isEmpty(); }, installerBound));
    EXPECT_EQ(marker(), QStringLiteral("new"));
    EXPECT_EQ(UpdateTrust::buildOf(install), 7);
    EXPECT_TRUE(test::waitUntil([&] { return stagingFolders().isEmpty(); }));
}

TEST_F(UpdateInstallerTest, AnUnwritableParentKeepsTheOldInstallAndStartsIt)
{
    const QString parent = QFileInfo(install).absolutePath();
    // Root writes through permission bits, so it needs the immutable attribute instead.
    const bool immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), parent}) == 0;
    // chattr ends with 0 only when the attribute was set. Otherwise permission bits have to do,
    // and those don't hold root back.
    if (!immutable) {
        if (::getuid() == 0)
            GTEST_SKIP() << "this file system cannot make a folder unwritable for root";
        // Without write permission on the parent, the install can't be renamed or replaced in it,
        // though it can still be read and run.
        QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    auto updater = readyUpdater();
    installAndQuit(*updater);
    // Undone before the checks so that the folder can be removed later. A failed ASSERT inside
    // installAndQuit returns only from that helper, so this still runs.
    if (immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), parent});
    else
        QFile::setPermissions(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(marker(), QStringLiteral("old"));
    EXPECT_EQ(UpdateTrust::buildOf(install), installedBuild);
    EXPECT_TRUE(test::waitUntil([&] { return stagingFolders().isEmpty(); }));
}

TEST_F(UpdateInstallerTest, ACopyChangedSinceItWasVerifiedIsDeletedAndNothingStarts)
{
    auto updater = readyUpdater();
    const QString copy = *updater->unpackedApp(*updater->readyRelease());
    QFile program(copy + QStringLiteral("/bin/pelmot"));
    // Appending leaves the program's beginning and its permissions as they were, so only a check
    // of the content can tell.
    ASSERT_TRUE(program.open(QIODevice::Append));
    program.write("rm -rf \"$HOME\"\n");
    program.close();
    // Getting ready may already have reported changes, so only the difference counts.
    const int changesBefore = changes;

    updater->installAndRelaunch();
    // The copy is checked again before the application is asked to quit, so a refusal leaves it
    // running. The user gets one alert, and the copy is gone along with any staging folder.
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(updater->state(), State::failed);
    EXPECT_EQ(updater->failureMessage(), QStringLiteral("The update isn’t signed by the Pelmot developer and was deleted."));
    EXPECT_EQ(changes, changesBefore + 1);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(stagingFolders(), QStringList());
}

TEST(UpdateInstallRootTest, OnlyAProgramInsideAnInstallFolderMayReplaceItself)
{
    L10n::setLanguage(AppLanguage::en);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Pelmot/bin"));
    QFile program(dir.filePath(QStringLiteral("Pelmot/bin/pelmot")));
    program.open(QIODevice::WriteOnly);
    program.close();
    QFile stray(dir.filePath(QStringLiteral("pelmot")));
    stray.open(QIODevice::WriteOnly);
    stray.close();

    EXPECT_EQ(UpdateInstaller::installRoot(program.fileName()), dir.filePath(QStringLiteral("Pelmot")));
    // One program lies outside a bin folder, one has the right path but doesn't exist, and one
    // path is empty.
    for (const QString& outside : {stray.fileName(), dir.filePath(QStringLiteral("Pelmot/bin/missing")), QString()}) {
        const auto root = UpdateInstaller::installRoot(outside);
        ASSERT_FALSE(root.has_value()) << qPrintable(outside);
        EXPECT_TRUE(root.error().startsWith(QStringLiteral("This copy runs outside a Pelmot install folder")));
    }

    // The same layout inside a build tree: moving it away would leave the next build to overwrite it.
    QFile cache(dir.filePath(QStringLiteral("CMakeCache.txt")));
    cache.open(QIODevice::WriteOnly);
    cache.close();
    // The path accepted above is now refused because of the CMakeCache.txt in the folder that
    // holds Pelmot, so this step has to come last.
    const auto development = UpdateInstaller::installRoot(program.fileName());
    ASSERT_FALSE(development.has_value());
    EXPECT_TRUE(development.error().startsWith(QStringLiteral("This copy runs from a development build")));
}
