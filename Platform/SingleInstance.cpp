#include "Platform/SingleInstance.h"

#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace pelmot::platform {

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

// Closing the descriptor releases the lock; so does the end of the process, however it ends, so a
// crash leaves no lock behind.
SingleInstance::~SingleInstance()
{
    for (const int lock : m_locks)
        ::close(lock);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!lockProfile())
        return Claim::alreadyRunning;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcPlatform) << "no session bus; a second Pelmot will exit instead of handing over its request";
        return Claim::primary;
    }
    // Register the object first so that a request arriving the moment the name is ours is served.
    bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(QString::fromLatin1(serviceName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::primary;
    bus.unregisterObject(QString::fromLatin1(objectPath));
    return Claim::alreadyRunning;
}

// Advisory locks: the kernel drops them with the process, so they never need clearing, and only
// a process of this user can reach the files. The profile's own lock sits in the private data
// folder, which every process of the profile shares; the runtime folder's keeps two processes of
// one session apart even where their data folders differ. The runtime folder depends on the
// environment (an ssh, su or cron shell may have none, or another), so its lock alone would not
// keep a second process off the profile.
bool SingleInstance::lockProfile()
{
    for (const auto& folder : {privateRuntimeFolder(), ensurePrivateFolder(applicationDataPath())}) {
        if (!folder) {
            qCWarning(lcPlatform) << "no private folder for an instance lock; Pelmot runs without it:"
                                  << folder.error().message;
            continue;
        }
        const int lock = takeLock(QDir(*folder).filePath(QLatin1String(lockName)));
        if (lock == alreadyHeld)
            return false;
        if (lock >= 0)
            m_locks.push_back(lock);
    }
    return true;
}

int SingleInstance::takeLock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcPlatform) << "cannot open an instance lock; Pelmot runs without it:" << qt_error_string(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return alreadyHeld;
    qCWarning(lcPlatform) << "cannot take an instance lock; Pelmot runs without it:" << qt_error_string(error);
    return -1;
}

bool SingleInstance::forward(const QStringList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                                       QStringLiteral("ua.pelmot.app.Instance"),
                                                       QStringLiteral("handleArguments"));
    call << arguments;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::handleArguments(const QStringList& arguments)
{
    // Handled after the reply has gone: the sending process waits for the reply, and handling may
    // wait for the user.
    QMetaObject::invokeMethod(this, [this, arguments] { emit argumentsReceived(arguments); }, Qt::QueuedConnection);
}

} // namespace pelmot::platform
