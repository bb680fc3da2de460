#include "support/TestEnvironment.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace pelmot::test {

namespace {
QTemporaryDir*& root()
{
    static QTemporaryDir* dir = nullptr;
    return dir;
}
} // namespace

void isolateEnvironment()
{
    root() = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/pelmot-test-XXXXXX"));
    std::atexit([] { delete root(); });
    const QString base = root()->path();
    const struct {
        const char* variable;
        const char* folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& entry : folders) {
        const QString path = base + QLatin1Char('/') + QLatin1String(entry.folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(entry.variable, QFile::encodeName(path));
    }
    // An application started by a test checks for updates; it must never reach the maker's
    // server, so its feed is a closed port on this machine.
    qputenv("QuillmarkUpdateFeed", "http://127.0.0.1:9/updates/latest.json");
}

QString isolatedRoot() { return root() ? root()->path() : QString(); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The pause between checks grows while the condition keeps failing: many conditions read the
    // screen or another process, and checked every few milliseconds for seconds they take the
    // processor that the code under test, and the tests beside this one, are waiting for.
    std::chrono::milliseconds pause(1);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(static_cast<unsigned long>(pause.count()));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    return true;
}

QString isolatedPath(const QString& name)
{
    return isolatedRoot() + QLatin1Char('/') + name;
}

bool animationsAtRest(const QObject& owner)
{
    const QList<QAbstractAnimation*> animations = owner.findChildren<QAbstractAnimation*>();
    return std::none_of(animations.begin(), animations.end(),
                        [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

QString sourceDir() { return QString::fromLocal8Bit(qgetenv("PELMOT_TEST_SOURCE_DIR")); }

QString binaryDir() { return QString::fromLocal8Bit(qgetenv("PELMOT_TEST_BINARY_DIR")); }

} // namespace pelmot::test
