#include "CaptureHistory/MediaRecovery.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

namespace pelmot::MediaRecovery {

namespace {

constexpr QByteArrayView pngSignature("\x89PNG\r\n\x1a\n", 8);
// The last chunk of every PNG: zero length, "IEND" and its fixed checksum.
constexpr QByteArrayView pngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
constexpr QByteArrayView jpegStart("\xff\xd8", 2);
constexpr QByteArrayView jpegEnd("\xff\xd9", 2);

// The largest capture file read back to judge it; a 16K screen as an uncompressed PNG stays
// below it.
constexpr qint64 captureSizeLimit = qint64(2) * 1024 * 1024 * 1024;

std::optional<struct stat> regularFileInfo(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info;
}

QDateTime modified(const struct stat& info)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

QDateTime creationDate(int folder, const char* name, const QDateTime& fallback)
{
    struct statx info {};
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return fallback;
    const struct statx_timestamp* stamp = nullptr;
    if (info.stx_mask & STATX_BTIME)
        stamp = &info.stx_btime;
    else if (info.stx_mask & STATX_MTIME)
        stamp = &info.stx_mtime;
    if (!stamp)
        return fallback;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp->tv_sec) * 1000 + stamp->tv_nsec / 1000000, Qt::UTC);
}

bool isWholeImage(const QByteArray& bytes)
{
    if (bytes.startsWith(pngSignature))
        return bytes.endsWith(pngEnd);
    return bytes.size() >= 4 && bytes.startsWith(jpegStart) && bytes.endsWith(jpegEnd);
}

QStringList finishInterruptedCaptures(const QString& mediaFolder)
{
    const auto isComplete = [](const QString& temporary, const QString& target) {
        const auto claim = regularFileInfo(target);
        if (!claim || claim->st_size != 0)
            return false;
        const auto bytes = platform::readStoredFile(temporary, captureSizeLimit);
        return bytes && isWholeImage(*bytes);
    };
    const QStringList completed = platform::recoverInterruptedWrites(mediaFolder, isComplete);
    for (const QString& path : completed)
        qCInfo(lcHistory) << "A capture cut short by a crash was completed:" << QFileInfo(path).fileName();

    const QDir folder(mediaFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks)) {
        const QString path = folder.filePath(name);
        const auto info = regularFileInfo(path);
        if (info && info->st_size == 0 && SecurityPolicy::hasMediaExtension(name) && !platform::isBeingWritten(path))
            QFile::remove(path);
    }
    return completed;
}

QList<CaptureMedia> unindexedCaptures(const QString& mediaFolder, const QList<CaptureMedia>& indexed,
                                      const std::optional<QDateTime>& indexSaved, const QStringList& completed)
{
    QSet<QString> justCompleted;
    for (const QString& path : completed)
        justCompleted.insert(QDir::cleanPath(path));
    QSet<QString> known;
    for (const CaptureMedia& media : indexed)
        known.insert(QDir::cleanPath(media.url.toLocalFile()));
    QList<CaptureMedia> found;
    const QDir folder(mediaFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const QString path = QDir::cleanPath(folder.filePath(name));
        const auto info = regularFileInfo(path);
        if (!info || info->st_size == 0 || known.contains(path) || !SecurityPolicy::hasMediaExtension(name))
            continue;
        if (indexSaved && modified(*info) < *indexSaved && !justCompleted.contains(path))
            continue;
        found.append(CaptureMedia(QUrl::fromLocalFile(path), creationDate(AT_FDCWD, QFile::encodeName(path).constData(),
                                                                          modified(*info))));
    }
    return found;
}

} // namespace pelmot::MediaRecovery
