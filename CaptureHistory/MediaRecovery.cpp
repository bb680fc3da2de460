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
#include <utility>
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

// The names of what the recorders and exporters write while they work. Only the private media
// folder and the claims of earlier versions go by them: anywhere else, a user's file may look the same.
const QRegularExpression& scratchName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.Pelmot-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.[A-Za-z0-9]+$"));
    return pattern;
}

void removeOurs(const QString& path, const char* why)
{
    QFile::remove(path);
    qCInfo(lcHistory) << why << QFileInfo(path).fileName();
}

// Where a writer's scratch file `name` in `folder` becomes visible: under the name its writer meant
// for it when that lies in the same folder, else under its own name without the dot; the first
// free variant of either.
QString visiblePath(const QDir& folder, const QString& name, const QString& meant)
{
    const QFileInfo target(meant.isEmpty() || QFileInfo(meant).absolutePath() != folder.absolutePath()
                               ? folder.filePath(name.mid(name.startsWith(u'.') ? 1 : 0))
                               : meant);
    return CaptureNaming::uniqueURL(QUrl::fromLocalFile(folder.absolutePath() + u'/'), target.completeBaseName(),
                                    target.suffix())
        .toLocalFile();
}

// settleRecording, which tells the user of the recording as `name`.
bool settleRecordingAs(const QString& path, const QString& name, const VideoRepair& repair, const Report& report)
{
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

// A scratch file is settled where it is, under its writer's claim, and then put in place, also a
// recording nothing can be made of, so that the user can find it. A recording whose sound its
// writer was to mix into one track of `mixedChannels` channels is mixed into its place, as its
// stop would have done; where the mix fails, its tracks are kept apart, as the stop keeps them.
std::optional<QString> finishScratchFile(const QDir& folder, const QString& name, const QString& visible,
                                         const VideoRepair& repair, const Report& report, int mixedChannels = 0,
                                         const SoundMix& mix = {})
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
    const QString shown = QFileInfo(visible).fileName();
    const bool whole = !video || settleRecordingAs(path, shown, repair, report);
    // The name was free a moment ago; should it be taken all the same, nothing is replaced.
    if (!regularFileInfo(path) || QFileInfo::exists(visible))
        return std::nullopt;
    if (whole && video && mixedChannels > 0 && mix) {
        if (mix(path, visible, mixedChannels)) {
            QFile::remove(path);
            qCInfo(lcHistory) << "What a writer that ended with the process left was kept, its sound mixed, as" << shown;
            return visible;
        }
        qCWarning(lcHistory) << "The sound of a recording cut short cannot be mixed; its tracks are kept apart:" << shown;
    }
    if (!QFile::rename(path, visible) || !whole)
        return std::nullopt;
    qCInfo(lcHistory) << "What a writer that ended with the process left was kept as" << shown;
    return visible;
}

using platform::FileClaims::Claim;
using Role = platform::FileClaims::Intent::Role;

// What the claim's writer made its file for. The records of earlier versions do not say: their
// files are told apart by the names those versions gave each kind.
Role roleOf(const Claim& claim)
{
    if (claim.intent.role != Role::unstated)
        return claim.intent.role;
    const QString name = QFileInfo(claim.path).fileName();
    if (platform::isAtomicWriteTemporary(name))
        return Role::replacement;
    return scratchName().match(name).hasMatch() ? Role::scratch : Role::file;
}

// Whether the atomic write's temporary file at `temporary` may take the place of `target`: when
// nothing is there, or a file nobody changed since the temporary was written.
bool mayReplace(const QString& temporary, const QString& target)
{
    struct stat existing {};
    if (::lstat(QFile::encodeName(target).constData(), &existing) != 0)
        return errno == ENOENT;
    const auto written = regularFileInfo(temporary);
    return S_ISREG(existing.st_mode) && written && modified(existing) <= modified(*written);
}

// What another claim's file is made from or completes is still there when that one comes.
int settlingOrder(const Claim& claim)
{
    if (!claim.intent.source.isEmpty())
        return 0;
    switch (roleOf(claim)) {
    case Role::scratch:
        return 2;
    case Role::replacement:
        return 3;
    case Role::file:
    case Role::unstated:
        break;
    }
    return 1;
}

// Settles, once each, the claims a run that ended left on files that are still the ones claimed.
// One claim may tell of another: a capture's temporary image completes the capture, and a GIF
// takes the place of the recording's video it was made from.
class Settlement {
public:
    Settlement(QList<Claim> left, QList<Claim> held, const VideoRepair& repair, const Report& report,
               const SoundMix& mix)
        : m_left(std::move(left)), m_held(std::move(held)), m_repair(repair), m_report(report), m_mix(mix)
    {
        std::ranges::stable_sort(m_held, {}, settlingOrder);
    }

    // The paths of the captures that are now whole. Every claim it was given is released.
    QStringList run()
    {
        QStringList whole;
        for (const Claim& claim : std::as_const(m_held)) {
            if (!m_done.contains(claim.name))
                if (const auto settled = settle(claim))
                    whole.append(*settled);
            platform::FileClaims::release(claim.name);
        }
        return whole;
    }

private:
    std::optional<QString> settle(const Claim& claim)
    {
        if (!claim.intent.source.isEmpty())
            return settleDerived(claim);
        switch (roleOf(claim)) {
        case Role::scratch:
            return settleScratch(claim);
        case Role::replacement:
            return settleReplacement(claim);
        case Role::file:
        case Role::unstated:
            break;
        }
        return settleFile(claim);
    }

    // What was being made from a file that still holds all it did (an export, a mix, a copy) is
    // done again more easily than repaired, with one exception: the GIF of a recording, which
    // takes the place of the recording's video once it is whole.
    std::optional<QString> settleDerived(const Claim& claim)
    {
        const Claim* video = held(claim.intent.source);
        if (!video || !isGIFName(claim.path)) {
            removeOurs(claim.path, "Removed what a crash left of a file being made from another:");
            return std::nullopt;
        }
        const auto kept = settleScratch(claim);
        if (kept) {
            removeOurs(video->path, "Removed the video a recovered GIF was made from:");
            m_done.insert(video->name);
        }
        return kept;
    }

    // A writer's scratch file is finished under the name it was meant to have.
    std::optional<QString> settleScratch(const Claim& claim)
    {
        const QFileInfo file(claim.path);
        const QDir folder = file.absoluteDir();
        return finishScratchFile(folder, file.fileName(), visiblePath(folder, file.fileName(), claim.intent.target),
                                 m_repair, m_report, claim.intent.mixedChannels, m_mix);
    }

    // A capture's name is claimed as an empty file until its temporary image is renamed over it.
    std::optional<QString> settleFile(const Claim& claim)
    {
        const QString& path = claim.path;
        const auto info = regularFileInfo(path);
        if (!info)
            return std::nullopt;
        if (info->st_size == 0) {
            const Claim* temporary = heldTemporaryOf(path);
            if (temporary && holdsWholeImage(temporary->path)
                && ::rename(QFile::encodeName(temporary->path).constData(), QFile::encodeName(path).constData()) == 0) {
                m_done.insert(temporary->name);
                qCInfo(lcHistory) << "A capture cut short by a crash was completed:" << QFileInfo(path).fileName();
                return path;
            }
            removeOurs(path, "Removed the name a capture cut short had claimed:");
            return std::nullopt;
        }
        if (isVideoName(path) ? settleRecording(path, m_repair, m_report) : isReadableCapture(path))
            return path;
        return std::nullopt;
    }

    // An atomic write cut short at its rename is finished when what it wrote is whole, as a save
    // from the editor is; a capture's temporary completes only the capture (settleFile), since a
    // capture whose claimed name is gone by now was given up.
    std::optional<QString> settleReplacement(const Claim& claim)
    {
        const QString& target = claim.intent.target;
        if (target.isEmpty() || claimedAsFile(target) || !holdsWholeImage(claim.path) || !mayReplace(claim.path, target)
            || ::rename(QFile::encodeName(claim.path).constData(), QFile::encodeName(target).constData()) != 0) {
            removeOurs(claim.path, "Removed the temporary file of a write a crash cut short:");
            return std::nullopt;
        }
        qCInfo(lcHistory) << "A picture a crash cut short at its last step was put in place:" << QFileInfo(target).fileName();
        return target;
    }

    const Claim* held(const QString& path) const
    {
        const auto found = std::ranges::find(m_held, path, &Claim::path);
        return found == m_held.end() || m_done.contains(found->name) ? nullptr : &*found;
    }

    const Claim* heldTemporaryOf(const QString& path) const
    {
        const auto found = std::ranges::find_if(m_held, [&](const Claim& claim) {
            return roleOf(claim) == Role::replacement && claim.intent.target == path && !m_done.contains(claim.name);
        });
        return found == m_held.end() ? nullptr : &*found;
    }

    bool claimedAsFile(const QString& path) const
    {
        return std::ranges::any_of(m_left, [&](const Claim& claim) {
            return claim.path == path && roleOf(claim) == Role::file;
        });
    }

    const QList<Claim> m_left;
    // In settling order; the pointers handed out point into it, so it never changes after that.
    QList<Claim> m_held;
    const VideoRepair& m_repair;
    const Report& m_report;
    const SoundMix& m_mix;
    // Claims another one's settling already saw to.
    QSet<QString> m_done;
};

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
    return settleRecordingAs(path, QFileInfo(path).fileName(), repair, report);
}

QStringList finishClaimedFiles(const VideoRepair& repair, const Report& report, const SoundMix& mix)
{
    const QList<Claim> left = platform::FileClaims::left();
    QList<Claim> held;
    for (const Claim& claim : left) {
        const bool ours = platform::FileClaims::holdsClaimedFile(claim);
        // A writer that still runs keeps its claim until it is done.
        if (ours && platform::isBeingWritten(claim.path))
            continue;
        if (ours)
            held.append(claim);
        else
            platform::FileClaims::release(claim.name);
    }
    return Settlement(left, std::move(held), repair, report, mix).run();
}

namespace {

// In the private media folder every file is ours, so a writer's scratch file there is known by
// its name, claimed or not.
QStringList finishScratchFiles(const QString& mediaFolder, const VideoRepair& repair, const Report& report)
{
    QStringList whole;
    const QDir directory(mediaFolder);
    for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (!scratchName().match(name).hasMatch() || platform::isBeingWritten(directory.filePath(name)))
            continue;
        if (const auto kept = finishScratchFile(directory, name, visiblePath(directory, name, {}), repair, report))
            whole.append(*kept);
    }
    return whole;
}

} // namespace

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
