// ctest-labels: gui
#include "CaptureKit/CaptureSettings.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Launches the real program several times to check that only one instance stays running. With a
// session bus, a later launch passes its request to the owner of the bus name and exits with 0;
// without a shared bus it is refused with a message and exit code 1. The tests follow the first
// process through its standard error and the bus name, and wait for it to be ready before starting
// another. They also stop it and wait for its end, because the bus tests begin by requiring that
// the name is free.
QString pelmotProgram() { return test::binaryDir() + QStringLiteral("/bin/pelmot"); }

// Needs a connected session bus, since `interface()` is null without one; the tests that use it
// check that first. Owning the name, not merely having started, is the sign that an instance can
// receive requests.
bool instanceIsRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("ua.pelmot.app")).value();
}

TEST(SingleInstance, ASecondLaunchHandsItsUrlToTheRunningInstanceAndExits)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (scripts/test provides one)";
    ASSERT_FALSE(instanceIsRunning()) << "another Pelmot owns the bus name in this session";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The only view of what the first process received is its log, so the info messages of that
    // category have to be switched on.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ua.pelmot.app.shell.info=true"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(pelmotProgram(), {});
    ASSERT_TRUE(first.waitForStarted());
    // `waitForStarted` only says that the process exists. A second launch before the name is taken
    // could become the first instance itself.
    ASSERT_TRUE(test::waitUntil(instanceIsRunning)) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(pelmotProgram(), {QStringLiteral("pelmot://open-history")});
    ASSERT_TRUE(second.waitForFinished(10000));
    // The exit code has meaning only after a normal exit, so this is checked too.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray received;
    // Each read drains the pipe and the URL may arrive in pieces, so the output is gathered across
    // polls.
    EXPECT_TRUE(test::waitUntil([&] {
        received += first.readAllStandardError();
        return received.contains("pelmot://open-history");
    })) << received.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    // Gives the process time to release the bus name before the next test asserts that it is free.
    first.waitForFinished(5000);
}

TEST(SingleInstance, StartingAgainWithoutArgumentsOpensTheRunningInstancesSettings)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (scripts/test provides one)";
    ASSERT_FALSE(instanceIsRunning()) << "another Pelmot owns the bus name in this session";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ua.pelmot.app.windows.info=true"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(pelmotProgram(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(test::waitUntil(instanceIsRunning)) << first.readAllStandardError().toStdString();
    QByteArray log;
    // A window that does not open gives nothing to wait for, so a fixed pause is used, twice the
    // quarter of a second after which the message would be written.
    QTest::qWait(500);
    log += first.readAllStandardError();
    ASSERT_FALSE(log.contains("settings open:")) << "a plain first launch opens no window";

    // What the desktop's launcher does: the program again, with nothing on its command line.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(pelmotProgram(), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    // The window's activation check writes this a quarter of a second after it was shown.
    EXPECT_TRUE(test::waitUntil([&] {
        // The log had no such line before the second launch, so finding one now ties it to that
        // launch.
        log += first.readAllStandardError();
        return log.contains("settings open:");
    })) << log.toStdString();

    first.terminate();
    first.waitForFinished(5000);
}

// Requests that need the user's confirmation are answered over the bus at once: the senders do not
// wait for the user, nor for the bus timeout.
TEST(SingleInstance, SendersOfRequestsThatAskTheUserExitAtOnce)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs a session bus (scripts/test provides one)";
    ASSERT_FALSE(instanceIsRunning()) << "another Pelmot owns the bus name in this session";
    // Saved before the first process starts, so that it finds URL commands allowed when it loads
    // its settings.
    CaptureSettings settings = CaptureSettings::load(platform::Defaults::standard());
    settings.allowURLCommands = true;
    settings.save(platform::Defaults::standard());

    QProcess first;
    first.start(pelmotProgram(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(test::waitUntil(instanceIsRunning)) << first.readAllStandardError().toStdString();

    // Nobody answers the confirmation, so the second and third requests arrive while an earlier
    // one may still be waiting.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QElapsedTimer clock;
        // Started before the sender, so the limit covers its start-up as well as the exchange over
        // the bus.
        clock.start();
        QProcess sender;
        sender.start(pelmotProgram(), {QStringLiteral("pelmot://capture-fullscreen")});
        ASSERT_TRUE(sender.waitForFinished(10000));
        EXPECT_EQ(sender.exitCode(), 0);
        EXPECT_LT(clock.elapsed(), 4000) << "a sender waiting for the user would hit the 5 s bus timeout";
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(5000);
    // Removed only after waiting for the first process to end, so the permission does not carry
    // over to other tests.
    platform::Defaults::standard().remove(QString::fromLatin1(CaptureSettings::defaultsKey));
}

// Without a session bus the locks are what keep a second process off the first one's files,
// whether or not the second has a bus, and whatever runtime folder its shell gives it (an ssh, su or
// cron shell has none, or another); a first process that died leaves no lock behind.
TEST(SingleInstance, WithoutABusASecondLaunchExitsWithAMessageAndADeadFirstLeavesNoLock)
{
    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    // The address names a socket that does not exist, so connecting fails even where the session
    // has a bus.
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/pelmot-test-bus"));
    // Without a bus there is no name to poll, so the log line about the missing bus serves as the
    // sign that start-up got this far. Gives false if the line never comes, as when the process
    // exits early.
    const auto startWithoutBus = [&](QProcess& process) {
        process.setProcessEnvironment(noBus);
        process.start(pelmotProgram(), {});
        QByteArray log;
        return test::waitUntil([&] {
            log += process.readAllStandardError();
            return log.contains("no session bus");
        });
    };
    QProcess first;
    ASSERT_TRUE(startWithoutBus(first));

    QProcessEnvironment noRuntimeFolder = noBus;
    noRuntimeFolder.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcessEnvironment otherRuntimeFolder = noBus;
    otherRuntimeFolder.insert(QStringLiteral("XDG_RUNTIME_DIR"), test::isolatedPath(QStringLiteral("other-runtime")));
    // The first process keeps running throughout; each row changes only what the second launch
    // sees around it.
    const struct {
        const char* what;
        QProcessEnvironment environment;
    } cases[] = {
        {"without a bus", noBus},
        {"with a bus the first is not on", QProcessEnvironment::systemEnvironment()},
        {"without a runtime folder", noRuntimeFolder},
        {"with another runtime folder", otherRuntimeFolder},
    };
    for (const auto& c : cases) {
        QProcess second;
        second.setProcessEnvironment(c.environment);
        second.start(pelmotProgram(), {QStringLiteral("pelmot://open-history")});
        ASSERT_TRUE(second.waitForFinished(10000)) << c.what;
        // The lock can refuse a launch but carries no request, so the URL is not passed on and the
        // code is 1, not the 0 of a hand-over.
        EXPECT_EQ(second.exitCode(), 1) << c.what;
        EXPECT_TRUE(second.readAllStandardError().contains(L("Pelmot is already running.").toUtf8())) << c.what;
    }
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed rather than terminated, so the process has no chance to clean up; the next launch
    // must get through all the same.
    first.kill();
    first.waitForFinished(5000);
    QProcess next;
    EXPECT_TRUE(startWithoutBus(next));
    next.terminate();
    next.waitForFinished(5000);
}

} // namespace
