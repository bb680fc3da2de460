#pragma once

#include <QObject>
#include <QStringList>

namespace pelmot::platform {

// Keeps Pelmot to one process per session. The first process owns the session-bus name
// "ua.pelmot.app"; a later one hands its command-line arguments (a URL, flags) to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ua.pelmot.app.Instance")
public:
    static constexpr auto serviceName = "ua.pelmot.app";
    static constexpr auto objectPath = "/ua/pelmot/app";

    enum class Claim { primary, alreadyRunning, noSessionBus };

    explicit SingleInstance(QObject* parent = nullptr);

    // Takes the bus name. Without a session bus Pelmot still runs, unguarded.
    Claim claim();
    // Delivers `arguments` to the process that owns the name, which answers before it handles
    // them; false when none answered.
    static bool forward(const QStringList& arguments);

public slots:
    Q_SCRIPTABLE void handleArguments(const QStringList& arguments);

signals:
    void argumentsReceived(const QStringList& arguments);
};

} // namespace pelmot::platform
