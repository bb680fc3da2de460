#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

namespace pelmot::platform {

// Keeps Pelmot to one process per profile. The first process holds a lock in the private data
// folder and one in the private runtime folder, and owns the session-bus name "ua.pelmot.app"; a
// later one hands its command-line arguments (a URL, flags) to it over the bus and exits. The
// locks alone keep a second process off the user's files where there is no session bus to hand
// over on.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ua.pelmot.app.Instance")
public:
    static constexpr auto serviceName = "ua.pelmot.app";
    static constexpr auto objectPath = "/ua/pelmot/app";
    static constexpr auto lockName = "instance.lock";

    enum class Claim { primary, alreadyRunning };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, then the bus name where there is a session bus.
    Claim claim();
    // Delivers `arguments` to the process that owns the name, which answers before it handles
    // them; false when none answered.
    static bool forward(const QStringList& arguments);

public slots:
    Q_SCRIPTABLE void handleArguments(const QStringList& arguments);

signals:
    void argumentsReceived(const QStringList& arguments);

private:
    // What takeLock returns when another process holds the lock.
    static constexpr int alreadyHeld = -2;

    bool lockProfile();
    // The open lock file at `path`, -1 when it cannot be had, or alreadyHeld.
    static int takeLock(const QString& path);

    std::vector<int> m_locks;
};

} // namespace pelmot::platform
