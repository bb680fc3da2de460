#include "Platform/SingleInstance.h"

#include "Platform/Logging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace pelmot::platform {

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcPlatform) << "no session bus; a second Pelmot cannot hand over its request";
        return Claim::noSessionBus;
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
