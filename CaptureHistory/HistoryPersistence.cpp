#include "CaptureHistory/HistoryPersistence.h"

#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"
#include "Platform/PrivateFolders.h"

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

// The creation (birth) time where the file system records one, else the last modification, which
// for a capture written once is the same moment. Nothing at all reads as "now", so the item stays.
QDateTime creationDate(int folder, const char* name, const QDateTime& now)
{
    struct statx info {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return now;
    const struct statx_timestamp* stamp = nullptr;
    if (info.stx_mask & STATX_BTIME)
        stamp = &info.stx_btime;
    else if (info.stx_mask & STATX_MTIME)
        stamp = &info.stx_mtime;
    if (!stamp)
        return now;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp->tv_sec) * 1000 + stamp->tv_nsec / 1000000, Qt::UTC);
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

} // namespace

QString folder() { return platform::applicationDataPath(); }

QString mediaFolder() { return folder() + QLatin1Char('/') + QLatin1String(mediaFolderName); }

QString indexPath() { return folder() + QLatin1Char('/') + QLatin1String(indexFileName); }

void makePrivateFolder(const QString& path)
{
    if (auto made = platform::ensurePrivateFolder(path); !made)
        qCWarning(lcHistory) << "Cannot make a private folder:" << made.error().message;
}

void secureFolders()
{
    makePrivateFolder(folder());
    const QString media = mediaFolder();
    struct stat info {};
    if (::lstat(QFile::encodeName(media).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        makePrivateFolder(media);
    // chmod follows links, so only a real file of ours is touched.
    const QByteArray index = QFile::encodeName(indexPath());
    if (::lstat(index.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) != 0600)
        ::chmod(index.constData(), 0600);
}

void save(const QList<CaptureMedia>& media)
{
    makePrivateFolder(folder());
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
    if (auto written = platform::writeFileAtomically(indexPath(), *bytes, 0600); !written)
        qCWarning(lcHistory) << "Cannot save the history:" << written.error().message;
}

QList<CaptureMedia> load(std::optional<double> retention, const QDateTime& now)
{
    secureFolders();
    const QString path = indexPath();
    QFile file(path);
    if (!file.exists())
        return {};
    std::expected<QList<CaptureMedia>, CaptureMediaCodingError> decoded;
    if (file.open(QIODevice::ReadOnly))
        decoded = decodeCaptureMediaList(file.readAll());
    else
        decoded = std::unexpected(CaptureMediaCodingError{file.errorString()});
    file.close();
    if (!decoded) {
        // The next save would replace the file; one bad record must not cost the whole history.
        const QString aside = platform::keepFileAside(path, QStringLiteral("unreadable"));
        qCWarning(lcHistory) << "The history index cannot be read:" << decoded.error().message
                             << (aside.isEmpty() ? QStringLiteral("and could not be moved aside")
                                                 : QStringLiteral("; kept as ") + aside);
        return {};
    }
    QList<CaptureMedia> kept;
    kept.reserve(decoded->size());
    for (CaptureMedia& media : *decoded) {
        if (QFileInfo::exists(media.url.toLocalFile()) && isAllowedByRetention(media.creationDate, retention, now))
            kept.append(std::move(media));
    }
    return kept;
}

QList<CaptureMedia> load(HistoryRetention retention, const QDateTime& now)
{
    return load(interval(retention), now);
}

void pruneMedia(HistoryRetention retention, const QDateTime& now) { pruneMedia(interval(retention), now); }

void pruneMedia(std::optional<double> retention, const QDateTime& now)
{
    if (!retention)
        return;
    const int media = ::open(QFile::encodeName(mediaFolder()).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (media < 0)
        return;
    for (const std::string& name : entryNames(media)) {
        if (!isAllowedByRetention(creationDate(media, name.c_str(), now), retention, now))
            removeItem(media, name);
    }
    ::close(media);
}

} // namespace pelmot::HistoryPersistence
