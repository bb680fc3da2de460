/*
 * Brings the data of an earlier edition into this one, once. `run` ends the old processes first,
 * then copies the preferences, then moves the data folder into place and corrects the paths in its
 * history index. Only then does it set the done flag, so a run cut short starts again next time.
 * The steps therefore check for themselves whether there is anything left to take over.
 */
#include "Quillmark/Onboarding/LegacyMigration.h"

#include "CaptureHistory/HistoryPersistence.h"
#include "CaptureKit/CaptureSettings.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot::LegacyMigration {

namespace {
constexpr auto productWord = "Quillmark";
constexpr auto ownWord = "Pelmot";
const QStringList skippedKeys{QStringLiteral("QuillmarkOnboardingDone")};
} // namespace

OldEdition installed() { return {}; }

void runIfNeeded() { run(platform::Defaults::standard(), installed()); }

void run(platform::Defaults& own, const OldEdition& old)
{
    const QString flag = QString::fromLatin1(doneKey);
    if (own.boolean(flag).value_or(false))
        return;
    quitOldApp(old.executables);
    migratePreferences(own, old.preferences());
    migrateFiles();
    own.set(flag, true);
}

// Finds this user's processes by the program file they run, leaving out the process itself.
QList<qint64> processesOf(const QStringList& executables)
{
    QStringList programs;
    for (const QString& executable : executables)
        if (const QString resolved = QFileInfo(executable).canonicalFilePath(); !resolved.isEmpty())
            programs << resolved;
    QList<qint64> found;
    if (programs.isEmpty())
        return found;
    const qint64 self = qint64(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        struct stat info{};
        // A process may end between the listing and this call; it is then skipped, as are those of
        // other users.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0 || info.st_uid != getuid())
            continue;
        // A process that has ended but not been reaped has no program left, so it does not count.
        if (programs.contains(QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget()))
            found << pid;
    }
    return found;
}

// Asks the processes to end with SIGTERM, checks every 100 ms until `grace` has passed, and kills
// what is left. Only processes found at the start are ever signalled, not ones launched meanwhile.
void quitOldApp(const QStringList& executables, std::chrono::milliseconds grace)
{
    QList<qint64> running = processesOf(executables);
    if (running.isEmpty())
        return;
    for (qint64 pid : running)
        ::kill(pid_t(pid), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // Asked again each round rather than signalled by number, so a number reused by another
    // program meanwhile is never hit.
    auto alive = [&] {
        const QList<qint64> now = processesOf(executables);
        QList<qint64> still;
        for (qint64 pid : running)
            if (now.contains(pid))
                still << pid;
        return still;
    };
    // The check comes before the deadline, so even with no grace the list is refreshed once.
    while (!(running = alive()).isEmpty() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(100);
    for (qint64 pid : alive())
        ::kill(pid_t(pid), SIGKILL);
}

void migratePreferences(platform::Defaults& own, const std::optional<QVariantMap>& old)
{
    // Any such key means this edition already has settings of its own, which the old values must
    // not overwrite.
    for (const QString& key : own.keys())
        if (key.startsWith(QLatin1String(productWord)) || key == QLatin1String(L10n::defaultsKey))
            return;
    if (!old || old->isEmpty())
        return;
    for (auto it = old->begin(); it != old->end(); ++it)
        if (!skippedKeys.contains(it.key()))
            own.set(it.key(), it.value());
    // Works on the settings just copied, so it has to come after the loop.
    renameFileNamePrefix(own);
}

// Swaps the product word at the start of the file name format: "Quillmark shot" becomes "Pelmot
// shot". A format that begins otherwise is left as it is.
void renameFileNamePrefix(platform::Defaults& own)
{
    const QString key = QString::fromLatin1(CaptureSettings::defaultsKey);
    const auto bytes = own.data(key);
    if (!bytes)
        return;
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so ends the function below.
    nlohmann::json settings = nlohmann::json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (!settings.is_object() || !settings.contains("fileNameTemplate") || !settings["fileNameTemplate"].is_object())
        return;
    nlohmann::json& naming = settings["fileNameTemplate"];
    if (!naming.contains("format") || !naming["format"].is_string())
        return;
    const std::string format = naming["format"].get<std::string>();
    if (!format.starts_with(productWord))
        return;
    naming["format"] = ownWord + format.substr(std::char_traits<char>::length(productWord));
    // The whole object is written back, so the other settings in it are kept.
    own.set(key, QByteArray::fromStdString(settings.dump()));
}

namespace {
// The folder this process made at its start only to hold its instance lock: nothing of the user's
// is in it yet, so the old folder may still take its place.
bool holdsOnlyTheInstanceLock(const QString& folder)
{
    // Hidden and system entries are listed too, so any other file at all makes the folder count as
    // used.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        == QStringList{QLatin1String(platform::SingleInstance::lockName)};
}

// Renames the old folder when the target does not exist, or swaps the two when the target holds
// only the lock. In any other case it refuses, so existing data is not overwritten.
bool moveIntoPlace(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (!QFileInfo::exists(target))
        // rename() would quietly replace an empty folder made meanwhile; this refuses instead.
        return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    if (!holdsOnlyTheInstanceLock(target))
        return false;
    // The two folders trade places, and the lock then follows into the profile: a lock belongs to
    // the open file, not its name, so it stays held throughout.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        return false;
    // After the swap the source path is the folder this process made, so the lock is fetched from
    // there; rmdir removes that folder only if it is then empty.
    const QByteArray lock = QByteArray("/") + platform::SingleInstance::lockName;
    ::renameat2(AT_FDCWD, (from + lock).constData(), AT_FDCWD, (to + lock).constData(), RENAME_NOREPLACE);
    ::rmdir(from.constData());
    return true;
}
} // namespace

void migrateFiles()
{
    const QString target = QDir::cleanPath(HistoryPersistence::folder());
    // The old folder is looked for beside the current one, under its former name.
    const QString source = QDir::cleanPath(QFileInfo(target).absolutePath() + u'/' + QLatin1String(oldFolderName));
    // The move comes last in the condition, so it is tried only when there is a different,
    // existing folder to move.
    if (source == target || !QFileInfo::exists(source) || !moveIntoPlace(source, target))
        return;
    QDir(target + QStringLiteral("/Updates")).removeRecursively();
    // The index has already moved with the folder, so it is read and rewritten at the target.
    fixHistoryPaths(source, target);
    HistoryPersistence::secureFolders();
}

void fixHistoryPaths(const QString& from, const QString& to)
{
    const QString index = to + QStringLiteral("/history.json");
    QFile file(index);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    nlohmann::json records = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!records.is_array())
        return;
    // The closing slash keeps a sibling apart: "/data/Old/" does not match "/data/Older/a.png".
    const QString prefix = QDir::cleanPath(from) + u'/';
    bool changed = false;
    for (nlohmann::json& record : records) {
        if (!record.is_object() || !record.contains("url") || !record["url"].is_string())
            continue;
        const QUrl url(QString::fromStdString(record["url"].get<std::string>()));
        // Cleaned first, so a path that climbs out of the folder with ".." is not taken for one
        // inside it.
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!url.isLocalFile() || !path.startsWith(prefix))
            continue;
        // Going from "/data/Old" to "/data/New", "/data/Old/a/b.png" leaves "a/b.png" after the
        // prefix and becomes "/data/New/a/b.png".
        const QUrl moved = QUrl::fromLocalFile(QDir::cleanPath(to) + u'/' + path.mid(prefix.size()));
        record["url"] = moved.toString(QUrl::FullyEncoded).toStdString();
        changed = true;
    }
    if (!changed)
        return;
    // QSaveFile replaces the index only on commit, so a write that fails leaves the previous index
    // whole.
    QSaveFile out(index);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QByteArray::fromStdString(records.dump()));
        out.commit();
    }
    // Set after the commit, which may have put a new file in place, so that only the owner can
    // read the index.
    QFile::setPermissions(index, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace LegacyMigration
