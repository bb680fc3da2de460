#include "CaptureHistory/HistoryPersistence.h"

#include "CaptureHistory/MediaRecovery.h"
#include "CaptureKit/CaptureNaming.h"
#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pelmot::HistoryPersistence {

namespace {

constexpr auto mediaFolderName = "media";
constexpr auto indexFileName = "history.json";

bool isAllowedByRetention(const QDateTime& date, std::optional<double> retention, const QDateTime& now)
{
    if (!retention)
        return true;
    return double(date.msecsTo(now)) <= *retention * 1000.0;
}

// A record naming a FIFO, a device or a socket by now counts as gone: whoever opened it to show
// or copy it would block.
bool stillExists(const CaptureMedia& media)
{
    struct stat info {};
    return ::stat(QFile::encodeName(media.url.toLocalFile()).constData(), &info) == 0
        && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0)
        return names;
    DIR* directory = ::fdopendir(listing);
    if (!directory) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(directory);
    return names;
}

// Works relative to open folders and never follows a link, so an item that is or contains a
// link to somewhere else only ever removes the link.
void removeItem(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            return;
        for (const std::string& child : entryNames(inner))
            removeItem(inner, child);
        ::close(inner);
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0)
            qCWarning(lcHistory) << "Cannot remove an old media folder:" << std::strerror(errno);
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
        qCWarning(lcHistory) << "Cannot remove an old media file:" << std::strerror(errno);
    }
}

struct Index {
    QList<CaptureMedia> records;
    // When the records were last saved; nothing when there are none to go by.
    std::optional<QDateTime> saved;
};

// An index that cannot be read says nothing about which files it held, so its date is no
// measure of what is missing from it.
Index readIndex(const QString& path)
{
    const auto bytes = platform::readStoredFile(path);
    if (!bytes && bytes.error().reason == platform::ReadError::Reason::missing)
        return {};
    auto records = bytes ? decodeCaptureMediaList(*bytes)
                         : std::expected<QList<CaptureMedia>, CaptureMediaCodingError>(
                               std::unexpect, CaptureMediaCodingError{bytes.error().message});
    if (records)
        return {std::move(*records), QFileInfo(path).lastModified().toUTC()};
    // The next save would replace the file; one bad record must not cost the whole history.
    const QString aside = platform::keepAside(path);
    qCWarning(lcHistory) << "The history index cannot be read:" << records.error().message
                         << (aside.isEmpty() ? QStringLiteral("and could not be moved aside")
                                             : QStringLiteral("; kept as ") + aside);
    return {};
}

} // namespace

QString folder() { return platform::applicationDataPath(); }

QString mediaFolder() { return folder() + QLatin1Char('/') + QLatin1String(mediaFolderName); }

QString indexPath() { return folder() + QLatin1Char('/') + QLatin1String(indexFileName); }

bool makePrivateFolder(const QString& path)
{
    const auto made = platform::ensurePrivateFolder(path);
    if (!made)
        qCWarning(lcHistory) << "Cannot make a private folder:" << made.error().message;
    return made.has_value();
}

std::expected<QString, platform::FolderError> privateMediaFolder()
{
    for (const QString& path : {folder(), mediaFolder()})
        if (auto made = platform::ensurePrivateFolder(path); !made)
            return std::unexpected(made.error());
    return mediaFolder();
}

bool secureFolders()
{
    if (!makePrivateFolder(folder()))
        return false;
    const QString media = mediaFolder();
    struct stat info {};
    if (::lstat(QFile::encodeName(media).constData(), &info) == 0 && !makePrivateFolder(media))
        return false;
    // chmod follows links, so only a real file of ours is touched.
    const QByteArray index = QFile::encodeName(indexPath());
    if (::lstat(index.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != 0600)
        ::chmod(index.constData(), 0600);
    return true;
}

void save(const QList<CaptureMedia>& media)
{
    // Never through a link or into a folder others could read.
    if (!makePrivateFolder(folder()))
        return;
    // A record the index cannot hold would make the whole index unreadable at the next start; it
    // is left out so that the rest of the history survives.
    QList<CaptureMedia> storable;
    storable.reserve(media.size());
    for (const CaptureMedia& item : media) {
        if (item.isStorable())
            storable.append(item);
        else
            qCWarning(lcHistory) << "A capture without a local file or a valid date is not kept in the index";
    }
    const auto bytes = encodeCaptureMediaList(storable);
    if (!bytes) {
        qCWarning(lcHistory) << "Cannot encode the history:" << bytes.error().message;
        return;
    }
    if (auto written = platform::writeFileAtomically(indexPath(), *bytes, platform::privateFileMode); !written)
        qCWarning(lcHistory) << "Cannot save the history:" << written.error().message;
}

QList<CaptureMedia> load(std::optional<double> retention, const QDateTime& now, const RecoveryHelp& help)
{
    // A folder that failed its check may be a link to someone else's files: nothing in it is
    // read, completed or moved.
    if (!secureFolders())
        return {};
    const QString path = indexPath();
    platform::recoverInterruptedWrites(folder());
    const auto [decoded, indexSaved] = readIndex(path);

    const QStringList claimed = MediaRecovery::finishClaimedFiles(help.repairVideo, help.report, help.mixSound);
    const QStringList completed = MediaRecovery::finishInterruptedCaptures(mediaFolder())
        + MediaRecovery::finishInterruptedRecordings(mediaFolder(), help.repairVideo, help.report);

    QList<CaptureMedia> recovered = MediaRecovery::unindexedCaptures(mediaFolder(), decoded, indexSaved, completed);
    recovered += MediaRecovery::recoveredCaptures(claimed, decoded + recovered);
    // A recording the history lists again shows its length as one it listed when it ended does.
    for (CaptureMedia& media : recovered)
        if (media.kind() != CaptureMedia::Kind::screenshot && help.videoDuration)
            if (const auto seconds = help.videoDuration(media.url.toLocalFile()))
                media.duration = CaptureNaming::duration(*seconds);

    QList<CaptureMedia> kept;
    kept.reserve(decoded.size() + recovered.size());
    for (const CaptureMedia& media : decoded + recovered) {
        if (stillExists(media) && isAllowedByRetention(media.creationDate, retention, now))
            kept.append(media);
    }
    if (!recovered.isEmpty()) {
        qCInfo(lcHistory) << recovered.size() << "captures missing from the index were added back";
        save(kept);
    }
    return kept;
}

QList<CaptureMedia> load(HistoryRetention retention, const QDateTime& now, const RecoveryHelp& help)
{
    return load(interval(retention), now, help);
}

void pruneMedia(HistoryRetention retention, const QDateTime& now) { pruneMedia(interval(retention), now); }

void pruneMedia(std::optional<double> retention, const QDateTime& now)
{
    if (!retention || !makePrivateFolder(folder()))
        return;
    // Both folders are opened without following a link, so a link put in either place since the
    // check above still leads nowhere.
    const int data = ::open(QFile::encodeName(folder()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (data < 0)
        return;
    const int media = ::openat(data, mediaFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(data);
    if (media < 0)
        return;
    for (const std::string& name : entryNames(media)) {
        if (!isAllowedByRetention(MediaRecovery::creationDate(media, name.c_str(), now), retention, now))
            removeItem(media, name);
    }
    ::close(media);
}

} // namespace pelmot::HistoryPersistence
