/*
 * Drives an update from the feed to the installer as a state machine around one snapshot. A check
 * fetches the feed, compares builds, then reuses a stored copy or downloads a new one, and ends
 * through finish(); installation starts from the ready state. Each build gets a folder named by
 * its number, which holds the unpacked copy, the signed archive and the signature, so the copy can
 * be proved again later. The coroutines resume between network steps, while unpacking and the full
 * trust test run on worker threads.
 */
#include "Quillmark/Onboarding/Updater.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/PrivateFolders.h"
#include "Quillmark/Onboarding/UpdateArchive.h"
#include "Quillmark/Onboarding/UpdateInstaller.h"
#include "Quillmark/Onboarding/UpdateTrust.h"
#include "Quillmark/Shared/BoundedTransfer.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent>

namespace pelmot {

namespace {
// Bypasses any cache, since a stored feed answer could hide a newer build.
QNetworkRequest freshRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

UpdateError unreachable() { return {L("Can’t reach the update server.")}; }

// What went wrong with an exchange that brought no usable answer, if anything did. To the person
// checking, a server too slow to finish in time is one that cannot be reached.
std::optional<UpdateError> transferError(const BoundedTransfer& transfer)
{
    if (const auto failure = transfer.failure())
        return failure == BoundedTransfer::Failure::tooSlow ? unreachable() : UpdateError{BoundedTransfer::message(*failure)};
    // A nonzero status means the server answered. Qt also sets a reply error for a status such as
    // 404, so the callers judge the number themselves.
    if (transfer.status() != 0)
        return std::nullopt;
    switch (transfer.reply().error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
        return unreachable();
    default:
        return UpdateError{transfer.reply().errorString()};
    }
}

UpdateError unsigned_() { return {L("The update isn’t signed by the Pelmot developer and was deleted.")}; }

void removeQuietly(const QString& path)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
} // namespace

Updater::Updater(UpdaterConfiguration configuration, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_network(new QNetworkAccessManager(this))
{
    m_automaticallyChecks =
        m_configuration.defaults->boolean(QString::fromLatin1(automaticallyChecksKey)).value_or(true);
}

Updater::~Updater() = default;

std::optional<QString> Updater::readyVersion() const
{
    if (m_state.kind != State::ready || !m_state.release)
        return std::nullopt;
    return m_state.release->version;
}

qint64 Updater::currentBuild() const
{
    // The first step turns "/opt/app/bin/program" into "/opt/app/bin", the second into "/opt/app",
    // where the build file lies. An install without a readable build counts as 0, so a published
    // build 1 is already newer.
    const QString root = QFileInfo(QFileInfo(m_configuration.executablePath).absolutePath()).absolutePath();
    return UpdateTrust::buildOf(root).value_or(0);
}

void Updater::setAutomaticallyChecks(bool on)
{
    const bool changed = on != m_automaticallyChecks;
    m_automaticallyChecks = on;
    m_configuration.defaults->set(QString::fromLatin1(automaticallyChecksKey), on);
    scheduleTimer();
    if (changed)
        emit automaticallyChecksChanged();
}

// The status badge follows readiness, so every move into or out of ready is announced, not only
// those that end a check.
void Updater::setState(Snapshot state)
{
    // Both comparisons need the old state, so they come before or around the move. The new state
    // is in place before anyone is told, so listeners read current values. A progress step from
    // 0.25 to 0.26 emits stateChanged but does not call onChange.
    const bool wasReady = m_state.kind == State::ready;
    const bool changed = !(state == m_state);
    m_state = std::move(state);
    if (changed)
        emit stateChanged();
    if (wasReady != (m_state.kind == State::ready))
        onChange();
}

void Updater::finish(Snapshot state)
{
    const bool wasReady = m_state.kind == State::ready;
    const bool isReady = state.kind == State::ready;
    setState(std::move(state));
    // A check that ends in ready again still announces it; setState already did for a change.
    if (wasReady && isReady)
        onChange();
}

void Updater::start()
{
    clearInstalledBuilds();
    // The returned task can be dropped: a QCoro task starts at once and runs on without an
    // awaiter.
    check(false);
    scheduleTimer();
}

void Updater::scheduleTimer()
{
    // Deleting the old timer restarts the interval and keeps two timers from running side by side.
    // The QPointer is null after that, so a repeated call with checks switched off deletes
    // nothing.
    delete m_timer;
    if (!m_automaticallyChecks)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(checkInterval * 1000);
    connect(m_timer, &QTimer::timeout, this, [this] { check(false); });
    m_timer->start();
}

QCoro::Task<void> Updater::check(bool userInitiated)
{
    // One check runs at a time. The state becomes checking before the first suspension, so a timer
    // tick or a click during the exchange returns here.
    if (m_state.kind == State::checking || m_state.kind == State::downloading)
        co_return;
    // A waiting update is left alone by the timer. A check the person asks for goes on, because a
    // newer build may have replaced the waiting one.
    if (m_state.kind == State::ready && !userInitiated)
        co_return;
    // The updater can be destroyed while this coroutine is suspended. The pointer is then null, so
    // it is tested after each await here before a member is used.
    QPointer<Updater> self(this);
    setState({State::checking});
    m_lastCheck = QDateTime::currentDateTime();
    emit lastCheckChanged();

    auto feed = fetchFeed();
    const auto published = co_await feed;
    if (!self)
        co_return;
    // The outer value tells whether the feed was read, the inner one whether it names a release.
    // With build 41 running, a feed with 41 or 40 ends here and 42 goes on.
    if (published && (!*published || (*published)->build <= currentBuild())) {
        finish({State::upToDate});
        co_return;
    }
    // Starts out as success, so a reused copy needs no further assignment.
    std::expected<void, UpdateError> outcome;
    if (!published) {
        outcome = std::unexpected(published.error());
    } else {
        const Release& release = **published;
        bool reused = false;
        if (const auto copy = unpackedApp(release)) {
            // Only a copy that still proves itself spares the download.
            auto verifying = verify(*copy, release.build);
            reused = co_await verifying;
            if (!self)
                co_return;
            // A download that fails early returns before it clears this folder, so the rejected
            // copy is removed here.
            if (!reused)
                removeQuietly(buildFolder(release.build));
        }
        if (!reused) {
            auto downloading = download(release);
            outcome = co_await downloading;
            if (!self)
                co_return;
        }
    }
    if (!outcome) {
        // A failed automatic check falls back to idle without a message; the text is kept for a
        // person who asked.
        finish(userInitiated ? Snapshot{State::failed, 0, std::nullopt, outcome.error().message} : Snapshot{State::idle});
        co_return;
    }
    const Release& release = **published;
    // Older copies go only now that the new one has proved itself, so a failed download does not
    // cost them.
    clearUpdatesExcept(release.build);
    finish({State::ready, 0, release});
}

QCoro::Task<std::expected<std::optional<UpdateRelease>, UpdateError>> Updater::fetchFeed()
{
    if (!SecurityPolicy::isSecureTransport(m_configuration.feedURL))
        co_return std::unexpected(UpdateError{L("The update feed must use HTTPS.")});
    BoundedTransfer transfer(freshRequest(m_configuration.feedURL), [this](const QNetworkRequest& r) { return m_network->get(r); },
                             m_configuration.feedLimits, RedirectRule::secureTransport);
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto finishing = transfer.finished();
    co_await finishing;
    if (const auto failure = transferError(transfer))
        co_return std::unexpected(*failure);
    // Publishing nothing new is a 404, with or without a body.
    if (transfer.status() == 404)
        co_return std::optional<UpdateRelease>();
    // Other statuses are not looked at: a 500 with an HTML page fails here as an unreadable feed.
    auto release = UpdateRelease::decode(transfer.body());
    if (!release)
        co_return std::unexpected(UpdateError{release.error()});
    co_return std::optional(*release);
}

QCoro::Task<std::expected<void, UpdateError>> Updater::receive(QUrl url, QString path)
{
    // NewOnly refuses an existing file, so what an interrupted download left behind must go first.
    removeQuietly(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return std::unexpected(UpdateError{file.errorString()});
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A short write, for instance on a full disk, makes the receiver return false; the branch
    // below then reports the file's own error.
    BoundedTransfer transfer(freshRequest(url), [this](const QNetworkRequest& r) { return m_network->get(r); },
                             m_configuration.archiveLimits, RedirectRule::secureTransport,
                             [&file](const QByteArray& piece) { return file.write(piece) == piece.size(); });
    connect(&transfer.reply(), &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The total is -1 when the server names no length, and the fraction then stays at 0. With
        // 25 of 100 bytes received it is 0.25.
        if (total > 0)
            setState({State::downloading, static_cast<double>(received) / static_cast<double>(total)});
    });
    // Named before awaiting: g++ 12 destroys a temporary inside a co_await expression twice.
    auto finishing = transfer.finished();
    co_await finishing;
    // Closing flushes the buffered tail, which must be on disk before the caller hashes the file.
    file.close();
    const int status = transfer.status();
    std::optional<UpdateError> failure;
    // These two failures get their own texts, so they are tested before transferError(), which
    // would answer for them with a general one. A status such as 404 is no transfer error and is
    // caught by the last branch.
    if (transfer.failure() == BoundedTransfer::Failure::tooLarge)
        failure = UpdateError{L("The update is too large.")};
    else if (transfer.failure() == BoundedTransfer::Failure::refusedByReceiver)
        failure = UpdateError{file.errorString()};
    else if (auto broken = transferError(transfer))
        failure = broken;
    else if (status < 200 || status > 299)
        failure = UpdateError{L("The update server answered with status %d.", status)};
    if (failure) {
        removeQuietly(path);
        co_return std::unexpected(*failure);
    }
    co_return std::expected<void, UpdateError>();
}

QCoro::Task<std::expected<void, UpdateError>> Updater::download(Release release)
{
    const QUrl url(release.url);
    if (!url.isValid() || url.isRelative() || !SecurityPolicy::isSecureTransport(url))
        co_return std::unexpected(UpdateError{L("Bad update URL.")});
    if (!platform::ensurePrivateFolder(updatesFolder()))
        co_return std::unexpected(UpdateError{L("Can’t prepare the update.")});
    setState({State::downloading, 0});

    const QString archive = QDir(updatesFolder()).filePath(QStringLiteral("Pelmot-%1.archive").arg(release.build));
    auto receiving = receive(url, archive);
    if (auto received = co_await receiving; !received)
        co_return received;

    const auto digest = UpdateTrust::sha256(archive);
    // Our digest is lowercase, so the published one is lowered to match. The checksum tells damage
    // apart from a bad signature; it proves no origin, as it comes from the same feed as the
    // address.
    if (!digest || *digest != release.sha256.toLower()) {
        removeQuietly(archive);
        co_return std::unexpected(UpdateError{L("The downloaded update is damaged (checksum mismatch).")});
    }
    // A missing signature becomes empty bytes, which fail the 64-byte test and are reported as
    // unsigned.
    const QByteArray signature = QByteArray::fromBase64(release.signature.value_or(QString()).toLatin1());
    if (!UpdateTrust::hasValidSignature(archive, signature, m_configuration.publicKey)) {
        removeQuietly(archive);
        co_return std::unexpected(unsigned_());
    }

    const QString folder = buildFolder(release.build);
    // Leftovers would break the steps below: the rename and the NewOnly open both refuse an
    // existing target, and extra files could spoil the match with the archive.
    removeQuietly(folder);
    const auto made = platform::ensurePrivateFolder(folder);
    if (!made) {
        removeQuietly(archive);
        co_return std::unexpected(UpdateError{made.error().message});
    }
    // The paths are captured by value because the lambda runs on another thread.
    auto unpacking = QtConcurrent::run([archive, folder] { return UpdateArchive::unpack(archive, folder); });
    const auto unpacked = co_await unpacking;
    // The signed archive stays beside the copy: later checks prove the copy against it.
    const UpdateTrust::Proof proof = UpdateTrust::Proof::in(folder);
    QFile signatureFile(proof.signature);
    // The chain stops at its first failure, so the archive may lie at its old path or already in
    // the folder. The cleanup below therefore removes both.
    const bool kept = unpacked && QFile::rename(archive, proof.archive)
        && signatureFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) && signatureFile.write(signature) == signature.size();
    // The signature may still sit in the write buffer; verify() reads it from disk, so the file is
    // closed first.
    signatureFile.close();
    if (!unpacked || !kept) {
        removeQuietly(folder);
        removeQuietly(archive);
        co_return std::unexpected(UpdateError{unpacked ? L("Can’t prepare the update.") : unpacked.error()});
    }
    const auto copy = unpackedApp(release);
    if (!copy) {
        removeQuietly(folder);
        co_return std::unexpected(UpdateError{L("The update doesn’t contain Pelmot.")});
    }
    // The signature alone does not tie the archive to the feed's number: if the feed says 43 and
    // the copy's build file says 42, this test refuses it.
    auto verifying = verify(*copy, release.build);
    if (!co_await verifying) {
        removeQuietly(folder);
        co_return std::unexpected(unsigned_());
    }
    co_return std::expected<void, UpdateError>();
}

QCoro::Task<bool> Updater::verify(QString copy, qint64 build)
{
    // All values are copied into the lambda, so the worker does not touch the updater, which may
    // be gone before it finishes. For ".../Updates/42/<copy>" the proof is looked up in
    // ".../Updates/42".
    auto checking = QtConcurrent::run([copy, build, key = m_configuration.publicKey] {
        return UpdateTrust::isTrustedUpdate(copy, UpdateTrust::Proof::in(QFileInfo(copy).absolutePath()), build, key);
    });
    co_return co_await checking;
}

std::optional<QString> Updater::unpackedApp(const Release& release) const
{
    const QString copy = QDir(buildFolder(release.build)).filePath(QLatin1String(UpdateArchive::topFolder));
    // Existence says nothing about trust; check() and download() call verify() on the result
    // before they accept it.
    if (!QFileInfo::exists(copy))
        return std::nullopt;
    return copy;
}

QString Updater::updatesFolder() const { return QDir(m_configuration.dataFolder).filePath(QStringLiteral("Updates")); }

QString Updater::buildFolder(qint64 build) const { return QDir(updatesFolder()).filePath(QString::number(build)); }

void Updater::clearUpdatesExcept(std::optional<qint64> keep) const
{
    // Without `keep` the name is empty and matches no entry, so everything goes. With 42, the
    // folder "42" stays and "Pelmot-42.archive" is removed.
    const QString kept = keep ? QString::number(*keep) : QString();
    for (const QFileInfo& entry : QDir(updatesFolder()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.fileName() != kept)
            removeQuietly(entry.filePath());
    }
}

// Builds at or below the running one were installed or overtaken; their copies only take space.
void Updater::clearInstalledBuilds() const
{
    const qint64 running = currentBuild();
    for (const QFileInfo& entry : QDir(updatesFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 build = entry.fileName().toLongLong(&number);
        // With 42 running, folders 41 and 42 go and 43 stays. A name that is not a number is left
        // alone.
        if (number && build <= running)
            removeQuietly(entry.filePath());
    }
}

void Updater::installAndRelaunch()
{
    if (m_state.kind != State::ready || !m_state.release)
        return;
    const Release release = *m_state.release;
    const auto copy = unpackedApp(release);
    if (!copy)
        return;
    const auto root = UpdateInstaller::installRoot(m_configuration.executablePath);
    // The install cannot replace itself, but the download is still good, so the state stays ready
    // and the person is told why.
    if (!root) {
        m_configuration.alert(L("Pelmot %@ is downloaded", release.version), root.error());
        return;
    }
    const QString folder = buildFolder(release.build);
    const auto started = UpdateInstaller::stageAndStart({
        .root = *root,
        .source = folder,
        .build = release.build,
        .publicKey = m_configuration.publicKey,
        .verifier = m_configuration.verifierPath,
        .processId = m_configuration.processId,
        .pollInterval = m_configuration.exitPollInterval,
    });
    if (!started) {
        // An untrusted copy is deleted and the ready state ends, so the next check downloads
        // afresh. Other failures keep both, and the person can try again.
        if (started.error().untrusted) {
            removeQuietly(folder);
            finish({State::failed, 0, std::nullopt, started.error().message});
        }
        m_configuration.alert(started.error().message, QString());
        return;
    }
    m_configuration.quit();
}

} // namespace pelmot
