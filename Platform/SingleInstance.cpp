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
    if (m_lock >= 0)
        ::close(m_lock);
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

// An advisory lock on a file of our private runtime folder: the kernel drops it with the process,
// so it never needs clearing, and only a process of this user can reach the file.
bool SingleInstance::lockProfile()
{
    const auto folder = privateRuntimeFolder();
    if (!folder) {
        qCWarning(lcPlatform) << "no private runtime folder; Pelmot runs without its instance lock:" << folder.error().message;
        return true;
    }
    const QByteArray path = QFile::encodeName(QDir(*folder).filePath(QLatin1String(lockName)));
    m_lock = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock < 0) {
        qCWarning(lcPlatform) << "cannot open the instance lock; Pelmot runs without it:" << qt_error_string(errno);
        return true;
    }
    if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    ::close(m_lock);
    m_lock = -1;
    if (error == EWOULDBLOCK)
        return false;
    qCWarning(lcPlatform) << "cannot take the instance lock; Pelmot runs without it:" << qt_error_string(error);
    return true;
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
