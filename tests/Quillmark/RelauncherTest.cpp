// ctest-labels: unit
#include "Quillmark/Onboarding/ProcessExit.h"
#include "Quillmark/Onboarding/Relauncher.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace pelmot;

// Checks that a program is started only after a given process has ended, and that the wait knows
// the process by more than its id. Sleep processes stand for the application. The first test goes
// through the relauncher and looks for a file that the started program writes; the second runs the
// wait script in a shell of its own and times it.
TEST(RelauncherTest, StartsTheProgramAtAPathWithQuotesOnlyOnceTheProcessHasEnded)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    QDir(dir.path()).mkpath(QStringLiteral("it's a \"program\" $(folder)"));
    const QString program = dir.filePath(QStringLiteral("it's a \"program\" $(folder)/pelmot"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n");
    // Closed before anything runs it: this flushes the content, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess application;
    application.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(application.waitForStarted());
    ASSERT_TRUE(Relauncher::startAfterExit(application.processId(), program));
    // Gives a start that comes too early the time to leave its marker.
    QThread::msleep(600);
    EXPECT_FALSE(QFile::exists(marker));
    application.kill();
    // Collects the killed child; until then its id would still exist as a zombie.
    application.waitForFinished();
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }));
}

TEST(RelauncherTest, TheWaitTellsAReusedProcessIdFromTheProcessItWaitsFor)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    const auto waitFor = [](const QStringList& process) {
        QProcess shell;
        // After -c and the script, sh takes the next argument as $0, so the extra "sh" fills that
        // place and the entries of `process` become $1 and $2.
        shell.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"),
                                                           ProcessExit::waitScript() + QStringLiteral("echo ended"),
                                                           QStringLiteral("sh")} + process);
        // Gives up after 30 seconds by default, before the 60-second sleep is over, so a wait that
        // takes the id alone for a match yields an empty string.
        shell.waitForFinished();
        return QString::fromLatin1(shell.readAllStandardOutput()).trimmed();
    };
    // The same id with another start time is some other process: the wait is over at once.
    QStringList reused = ProcessExit::arguments(other.processId());
    reused[1] = QStringLiteral("1");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(waitFor(reused), QStringLiteral("ended"));
    EXPECT_LT(timer.elapsed(), 5000) << "not for as long as the other process lives";
    other.kill();
    other.waitForFinished();

    // Without a start time the wait still lasts as long as the id exists.
    // Timed from before the start, so that a slow start cannot eat into the 0.6 s.
    QProcess brief;
    timer.restart();
    brief.start(QStringLiteral("sleep"), {QStringLiteral("0.6")});
    ASSERT_TRUE(brief.waitForStarted());
    EXPECT_EQ(waitFor({QString::number(brief.processId()), QString()}), QStringLiteral("ended"));
    EXPECT_GE(timer.elapsed(), 550);
    brief.waitForFinished();
}
