#include "CaptureHistory/MediaRecovery.h"

#include "CaptureKit/SecurityPolicy.h"
#include "Platform/AtomicFile.h"
#include "Platform/Logging.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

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

QSet<QString> indexedPaths(const QList<CaptureMedia>& indexed)
{
    QSet<QString> paths;
    for (const CaptureMedia& media : indexed)
        paths.insert(QDir::cleanPath(media.url.toLocalFile()));
    return paths;
}

bool changedSince(const struct stat& info, const std::optional<QDateTime>& since)
{
    return !since || modified(info) >= *since;
}

bool isVideoName(const QString& name)
{
    return CaptureMedia::videoExtensions().contains(QFileInfo(name).suffix().toLower());
}

// What the recorders and exporters write while they work, named beside their destination.
const QRegularExpression& scratchName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(Pelmot-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.[A-Za-z0-9]+)$"));
    return pattern;
}

// A scratch video becomes visible before its repair, so that even one nothing can be made of
// is where the user can find it.
std::optional<QString> finishScratchFile(const QDir& folder, const QString& name, const QString& visibleName,
                                         const VideoRepair& repair)
{
    const QString path = folder.filePath(name);
    const auto info = regularFileInfo(path);
    if (!info)
        return std::nullopt;
    if (info->st_size == 0 || !isVideoName(visibleName)) {
        QFile::remove(path);
        qCInfo(lcHistory) << "Removed the scratch file of a writer that ended with the process:" << name;
        return std::nullopt;
    }
    const QString visible = folder.filePath(visibleName);
    // The name carries a fresh identifier; should it be taken all the same, nothing is replaced.
    if (QFileInfo::exists(visible) || !QFile::rename(path, visible))
        return std::nullopt;
    if (isWholeVideo(visible) || (repair && repair(visible) && isWholeVideo(visible))) {
        qCInfo(lcHistory) << "A recording that ended with the process was kept as" << visibleName;
        return visible;
    }
    qCWarning(lcHistory) << "A recording that ended with the process cannot be repaired; it is kept as" << visibleName;
    return std::nullopt;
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

bool isWholeVideo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    bool index = false;
    bool fragments = false;
    bool fragmentIndex = false;
    for (qint64 offset = 0; offset < size;) {
        uchar header[16];
        if (!file.seek(offset) || file.read(reinterpret_cast<char*>(header), 8) != 8)
            return false;
        quint64 length = qFromBigEndian<quint32>(header);
        const QByteArrayView type(reinterpret_cast<const char*>(header) + 4, 4);
        if (length == 1) {
            if (file.read(reinterpret_cast<char*>(header) + 8, 8) != 8)
                return false;
            length = qFromBigEndian<quint64>(header + 8);
        } else if (length == 0) {
            length = quint64(size - offset);
        }
        if (length < 8 || length > quint64(size - offset))
            return false;
        index = index || type == "moov";
        fragments = fragments || type == "moof";
        fragmentIndex = type == "mfra";
        offset += qint64(length);
    }
    return index && (!fragments || fragmentIndex);
}

bool isReadableCapture(const QString& path)
{
    if (isVideoName(path))
        return isWholeVideo(path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid();
}

QStringList finishInterruptedRecordings(const QString& folder, const VideoRepair& repair,
                                        const std::optional<QDateTime>& changedSinceTime)
{
    QStringList whole;
    const QDir directory(folder);
    for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const QString path = directory.filePath(name);
        const auto scratch = scratchName().match(name);
        if (!scratch.hasMatch() && (name.startsWith(u'.') || !isVideoName(name)))
            continue;
        const auto info = regularFileInfo(path);
        if (!info || platform::isBeingWritten(path))
            continue;
        if (scratch.hasMatch()) {
            if (const auto kept = finishScratchFile(directory, name, scratch.captured(1), repair))
                whole.append(*kept);
            continue;
        }
        if (info->st_size == 0 || !changedSince(*info, changedSinceTime) || isWholeVideo(path))
            continue;
        if (repair && repair(path) && isWholeVideo(path)) {
            qCInfo(lcHistory) << "A recording cut short by the end of the process was repaired:" << name;
            whole.append(path);
        } else {
            qCWarning(lcHistory) << "A recording cut short by the end of the process cannot be repaired:" << name;
        }
    }
    return whole;
}

namespace {
CaptureMedia recordFor(const QString& path, const struct stat& info)
{
    return CaptureMedia(QUrl::fromLocalFile(path), creationDate(AT_FDCWD, QFile::encodeName(path).constData(), modified(info)));
}
} // namespace

QStringList finishInterruptedCaptures(const QString& mediaFolder, const std::optional<QDateTime>& claimsSince)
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
        if (info && info->st_size == 0 && changedSince(*info, claimsSince) && SecurityPolicy::hasMediaExtension(name)
            && !platform::isBeingWritten(path))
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
    const QSet<QString> known = indexedPaths(indexed);
    QList<CaptureMedia> found;
    const QDir folder(mediaFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const QString path = QDir::cleanPath(folder.filePath(name));
        const auto info = regularFileInfo(path);
        if (!info || info->st_size == 0 || known.contains(path) || !SecurityPolicy::hasMediaExtension(name))
            continue;
        if (indexSaved && modified(*info) < *indexSaved && !justCompleted.contains(path))
            continue;
        if (!isReadableCapture(path)) {
            qCWarning(lcHistory) << "A capture file that cannot be read is not added to the history:" << name;
            continue;
        }
        found.append(recordFor(path, *info));
    }
    return found;
}

QList<CaptureMedia> recoveredCaptures(const QStringList& paths, const QList<CaptureMedia>& indexed)
{
    QSet<QString> known = indexedPaths(indexed);
    QList<CaptureMedia> found;
    for (const QString& path : paths) {
        const QString clean = QDir::cleanPath(path);
        const auto info = regularFileInfo(clean);
        if (!info || known.contains(clean) || !isReadableCapture(clean))
            continue;
        known.insert(clean);
        found.append(recordFor(clean, *info));
    }
    return found;
}

} // namespace pelmot::MediaRecovery
