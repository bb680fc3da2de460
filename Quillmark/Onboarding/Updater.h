#pragma once

#include "Quillmark/Onboarding/UpdateRelease.h"
#include "Quillmark/Onboarding/UpdaterConfiguration.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace pelmot {

struct UpdateError {
    QString message;
};

// The self-updater: reads the feed at launch and every hour, downloads and verifies a newer build,
// and installs it by a script that runs after the application has quit. Main thread only.
class Updater : public QObject {
    Q_OBJECT
public:
    using Release = UpdateRelease;
    enum class State { idle, checking, upToDate, downloading, ready, failed };

    static constexpr auto automaticallyChecksKey = "QuillmarkAutomaticallyCheckForUpdates";
    static constexpr int checkInterval = 3600;

    explicit Updater(UpdaterConfiguration configuration = UpdaterConfiguration::running(), QObject* parent = nullptr);
    ~Updater() override;

    State state() const { return m_state.kind; }
    // The fraction done while downloading.
    double progress() const { return m_state.fraction; }
    // The release waiting to be installed, in the ready state.
    const std::optional<Release>& readyRelease() const { return m_state.release; }
    std::optional<QString> readyVersion() const;
    // The text shown for the failed state.
    const QString& failureMessage() const { return m_state.message; }
    // When the most recent check began; kept in memory only.
    const std::optional<QDateTime>& lastCheck() const { return m_lastCheck; }

    bool automaticallyChecks() const { return m_automaticallyChecks; }
    // Stores and persists the choice and starts a fresh interval, even when it did not change.
    void setAutomaticallyChecks(bool on);

    const QString& currentVersion() const { return m_configuration.currentVersion; }
    // The build of the running install, 0 when it names none.
    qint64 currentBuild() const;

    // Called whenever the state moves into or out of ready, and when a check ends in ready.
    std::function<void()> onChange = [] {};

    // Checks once now, whatever the preference, then every hour while it is on.
    void start();
    QCoro::Task<void> check(bool userInitiated);
    void installAndRelaunch();

    // The unpacked copy of the release's build, when something is there.
    std::optional<QString> unpackedApp(const Release& release) const;

signals:
    void stateChanged();
    void lastCheckChanged();
    void automaticallyChecksChanged();

private:
    struct Snapshot {
        Snapshot(State kind = State::idle, double fraction = 0, std::optional<Release> release = std::nullopt,
                 QString message = QString())
            : kind(kind), fraction(fraction), release(std::move(release)), message(std::move(message))
        {
        }
        State kind = State::idle;
        double fraction = 0;
        std::optional<Release> release;
        QString message;
        bool operator==(const Snapshot&) const = default;
    };

    void setState(Snapshot state);
    void finish(Snapshot state);
    void scheduleTimer();
    // The published release; nothing when the feed says nothing is published.
    QCoro::Task<std::expected<std::optional<Release>, UpdateError>> fetchFeed();
    QCoro::Task<std::expected<void, UpdateError>> download(Release release);
    QCoro::Task<std::expected<void, UpdateError>> receive(QUrl url, QString path);
    QCoro::Task<bool> verify(QString copy, qint64 build);
    QString updatesFolder() const;
    QString buildFolder(qint64 build) const;
    // Removes every build folder and archive but the one of `keep`.
    void clearUpdatesExcept(std::optional<qint64> keep) const;
    void clearInstalledBuilds() const;

    UpdaterConfiguration m_configuration;
    Snapshot m_state;
    std::optional<QDateTime> m_lastCheck;
    bool m_automaticallyChecks = true;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QTimer> m_timer;
};

} // namespace pelmot
