#include "CaptureHistory/MediaRecovery.h"

#include "CaptureHistory/VideoBoxes.h"
#include "CaptureKit/CaptureNaming.h"
#include "CaptureKit/SecurityPolicy.h"
#include "Localization/L10n.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileClaims.h"
#include "Platform/Logging.h"
#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace pelmot::MediaRecovery {

namespace {

constexpr QByteArrayView pngSignature("\x89PNG\r\n\x1a\n", 8);
// The last chunk of every PNG: zero length, "IEND" and its fixed checksum.
constexpr QByteArrayView pngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);
constexpr QByteArrayView jpegStart("\xff\xd8", 2);
constexpr QByteArrayView jpegEnd("\xff\xd9", 2);
constexpr QByteArrayView gifSignatures[] = {QByteArrayView("GIF87a", 6), QByteArrayView("GIF89a", 6)};
// The trailer, the last byte of every GIF; a header and a trailer need at least a screen
// descriptor between them.
constexpr char gifTrailer = '\x3b';
constexpr qsizetype gifSmallestSize = 14;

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

bool isVideoName(const QString& name)
{
    return CaptureMedia::videoExtensions().contains(QFileInfo(name).suffix().toLower());
}

bool isGIFName(const QString& name)
{
    return QFileInfo(name).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
}

bool holdsWholeImage(const QString& path)
{
    const auto bytes = platform::readStoredFile(path, captureSizeLimit);
    return bytes && isWholeImage(*bytes);
}

// What the recorders and exporters write while they work, named beside their destination.
const QRegularExpression& scratchName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(Pelmot-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.[A-Za-z0-9]+)$"));
    return pattern;
}

void removeOurs(const QString& path, const char* why)
{
    QFile::remove(path);
    qCInfo(lcHistory) << why << QFileInfo(path).fileName();
}

// Where a writer's scratch file in `folder` becomes visible: under the name its writer meant for
// it, or the first free variant of that name, when its claim keeps one; else under its own name
// `ownName` without the dot.
QString visiblePath(const QDir& folder, const QString& ownName, const QString& meant)
{
    const QFileInfo target(meant);
    if (meant.isEmpty() || target.absolutePath() != folder.absolutePath())
        return folder.filePath(ownName);
    return CaptureNaming::uniqueURL(QUrl::fromLocalFile(folder.absolutePath() + u'/'), target.completeBaseName(),
                                    target.suffix())
        .toLocalFile();
}

// A scratch file becomes visible before it is settled, so that even a recording nothing can be
// made of is where the user can find it.
std::optional<QString> finishScratchFile(const QDir& folder, const QString& name, const QString& visible,
                                         const VideoRepair& repair, const Report& report)
{
    const QString path = folder.filePath(name);
    const auto info = regularFileInfo(path);
    if (!info)
        return std::nullopt;
    const bool video = isVideoName(visible);
    const bool keep = info->st_size > 0 && (video || (isGIFName(visible) && holdsWholeImage(path)));
    if (!keep) {
        removeOurs(path, "Removed the scratch file of a writer that ended with the process:");
        return std::nullopt;
    }
    // The name was free a moment ago; should it be taken all the same, nothing is replaced.
    if (QFileInfo::exists(visible) || !QFile::rename(path, visible))
        return std::nullopt;
    if (video && !settleRecording(visible, repair, report))
        return std::nullopt;
    qCInfo(lcHistory) << "What a writer that ended with the process left was kept as" << QFileInfo(visible).fileName();
    return visible;
}

bool isScratchName(const QString& path) { return scratchName().match(QFileInfo(path).fileName()).hasMatch(); }

// What was being made from a file that still holds all it did (an export, a mix, a copy) is done
// again more easily than repaired, with one exception: the GIF of a recording, which takes the place
// of the recording's scratch video once it is whole.
bool isWorthKeeping(const platform::FileClaims::Claim& claim)
{
    return claim.intent.source.isEmpty() || (isGIFName(claim.path) && isScratchName(claim.intent.source));
}

// The recording's scratch video a GIF that is now whole was made from: it says nothing the GIF
// does not, so it goes when nobody writes it.
void removeSuperseded(const QString& source)
{
    if (source.isEmpty() || !isScratchName(source) || !regularFileInfo(source) || platform::isBeingWritten(source))
        return;
    removeOurs(source, "Removed the video a recovered GIF was made from:");
}

// The temporary images beside the claimed `path` that a killed atomic write left: the whole one
// is put in the still empty claim's place, the others are removed.
void completeFromTemporaries(const QString& path)
{
    const QFileInfo claimed(path);
    const QDir folder = claimed.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QString temporary = folder.filePath(name);
        if (!platform::isAtomicWriteTemporaryOf(name, claimed.fileName()) || platform::isBeingWritten(temporary))
            continue;
        const auto claim = regularFileInfo(path);
        if (claim && claim->st_size == 0 && holdsWholeImage(temporary)
            && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0)
            qCInfo(lcHistory) << "A capture cut short by a crash was completed:" << claimed.fileName();
        else
            removeOurs(temporary, "Removed what a crash left of a capture being written:");
    }
}

// Where the claimed file is whole now, if it is.
std::optional<QString> settleClaimedFile(const platform::FileClaims::Claim& claim, const VideoRepair& repair,
                                         const Report& report)
{
    const QString& path = claim.path;
    const QFileInfo file(path);
    // The temporary file of an atomic write that no capture was completed from has nothing left
    // to finish.
    if (platform::isAtomicWriteTemporary(file.fileName())) {
        removeOurs(path, "Removed the temporary file of a write a crash cut short:");
        return std::nullopt;
    }
    if (!isWorthKeeping(claim)) {
        removeOurs(path, "Removed what a crash left of a file being made from another:");
        return std::nullopt;
    }
    // A writer's scratch file is finished as one, under the name it was meant to have.
    if (const auto scratch = scratchName().match(file.fileName()); scratch.hasMatch()) {
        const QDir folder = file.absoluteDir();
        const auto kept = finishScratchFile(folder, file.fileName(),
                                            visiblePath(folder, scratch.captured(1), claim.intent.target), repair, report);
        if (kept)
            removeSuperseded(claim.intent.source);
        return kept;
    }
    const bool video = isVideoName(path);
    if (!video)
        completeFromTemporaries(path);
    const auto info = regularFileInfo(path);
    if (!info)
        return std::nullopt;
    if (info->st_size == 0) {
        removeOurs(path, "Removed the name a capture cut short had claimed:");
        return std::nullopt;
    }
    if (video ? settleRecording(path, repair, report) : isReadableCapture(path))
        return path;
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
    for (const QByteArrayView signature : gifSignatures)
        if (bytes.startsWith(signature))
            return bytes.size() >= gifSmallestSize && bytes.endsWith(gifTrailer);
    return bytes.size() >= 4 && bytes.startsWith(jpegStart) && bytes.endsWith(jpegEnd);
}

bool isWholeVideo(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && VideoBoxes::isPlayable(VideoBoxes::outline(file));
}

bool isReadableCapture(const QString& path)
{
    if (isVideoName(path))
        return isWholeVideo(path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid();
}

bool settleRecording(const QString& path, const VideoRepair& repair, const Report& report)
{
    const QString name = QFileInfo(path).fileName();
    const auto tell = [&](Outcome outcome, const QString& message) {
        if (report)
            report(outcome, message);
    };
    switch (VideoBoxes::trimToWholeFragments(path)) {
    case VideoBoxes::Trim::playable:
        return true;
    case VideoBoxes::Trim::trimmed:
        qCInfo(lcHistory) << "A recording cut short was cut back to its last whole fragment:" << name;
        tell(Outcome::kept, L("The recording “%@” was cut short; what could be read of it is kept.", name));
        return true;
    case VideoBoxes::Trim::noSamples:
        removeOurs(path, "Removed a recording cut short before it held a single frame:");
        tell(Outcome::removed, L("The recording “%@” held no frame and was removed.", name));
        return false;
    case VideoBoxes::Trim::cannotCut:
        break;
    }
    if (repair && repair(path) && isWholeVideo(path)) {
        qCInfo(lcHistory) << "A recording cut short by the end of the process was repaired:" << name;
        tell(Outcome::kept, L("The recording “%@” was cut short; what could be read of it is kept.", name));
        return true;
    }
    qCWarning(lcHistory) << "A recording cut short by the end of the process cannot be repaired:" << name;
    return false;
}

QStringList finishClaimedFiles(const VideoRepair& repair, const Report& report)
{
    QList<platform::FileClaims::Claim> claims = platform::FileClaims::left();
    // A GIF goes before the video it was made from, which it makes superfluous once whole; a
    // capture goes before the temporary files of atomic writes, one of which may complete it.
    const auto settlingOrder = [](const platform::FileClaims::Claim& claim) {
        if (!claim.intent.source.isEmpty())
            return 0;
        return platform::isAtomicWriteTemporary(QFileInfo(claim.path).fileName()) ? 2 : 1;
    };
    std::ranges::stable_sort(claims, {}, settlingOrder);
    QStringList whole;
    for (const platform::FileClaims::Claim& claim : claims) {
        const bool ours = platform::FileClaims::holdsClaimedFile(claim);
        // A writer that still runs keeps its claim until it is done.
        if (ours && platform::isBeingWritten(claim.path))
            continue;
        if (ours)
            if (const auto settled = settleClaimedFile(claim, repair, report))
                whole.append(*settled);
        platform::FileClaims::release(claim.name);
    }
    return whole;
}

QStringList finishScratchFiles(const QString& folder, const VideoRepair& repair, const Report& report)
{
    QStringList whole;
    const QDir directory(folder);
    for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        const auto scratch = scratchName().match(name);
        if (!scratch.hasMatch() || platform::isBeingWritten(directory.filePath(name)))
            continue;
        if (const auto kept = finishScratchFile(directory, name, directory.filePath(scratch.captured(1)), repair, report))
            whole.append(*kept);
    }
    return whole;
}

QStringList finishInterruptedRecordings(const QString& mediaFolder, const VideoRepair& repair, const Report& report)
{
    QStringList whole = finishScratchFiles(mediaFolder, repair, report);
    const QDir directory(mediaFolder);
    for (const QString& name : directory.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
        const QString path = directory.filePath(name);
        const auto info = regularFileInfo(path);
        if (!isVideoName(name) || whole.contains(path) || !info || info->st_size == 0 || platform::isBeingWritten(path)
            || isWholeVideo(path))
            continue;
        if (settleRecording(path, repair, report))
            whole.append(path);
    }
    return whole;
}

namespace {
CaptureMedia recordFor(const QString& path, const struct stat& info)
{
    return CaptureMedia(QUrl::fromLocalFile(path), creationDate(AT_FDCWD, QFile::encodeName(path).constData(), modified(info)));
}
} // namespace

QStringList finishInterruptedCaptures(const QString& mediaFolder)
{
    const auto isComplete = [](const QString& temporary, const QString& target) {
        const auto claim = regularFileInfo(target);
        return claim && claim->st_size == 0 && holdsWholeImage(temporary);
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
