// ctest-labels: gui
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

QString pelmotProgram() { return test::binaryDir() + QStringLiteral("/bin/pelmot"); }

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
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("ua.pelmot.app.shell.info=true"));
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(pelmotProgram(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(test::waitUntil(instanceIsRunning, std::chrono::seconds(10))) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(pelmotProgram(), {QStringLiteral("pelmot://open-history")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray received;
    EXPECT_TRUE(test::waitUntil([&] {
        received += first.readAllStandardError();
        return received.contains("pelmot://open-history");
    })) << received.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    first.waitForFinished(5000);
}

} // namespace
