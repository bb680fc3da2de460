#include "RecordingKit/VideoExport.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/GIFExporter.h"
#include "RecordingKit/VideoTranscoder.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pelmot {

namespace {

// Claims the name before anything is written, so a file or link someone placed there is never
// followed or overwritten, and records it as ours (FileClaims) so that the next start removes what
// a crash left. The export writes over it and keeps its mode: that of a new file in that folder.
// Returns the claim to release.
std::expected<QString, QString> reserve(const QString& path, const VideoExport& job)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          platform::newFileMode(path));
    if (fd < 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    using Intent = platform::FileClaims::Intent;
    const QString claim =
        platform::FileClaims::record(fd, path, Intent{Intent::Role::scratch, job.destination, job.source});
    ::close(fd);
    return claim;
}

std::expected<void, QString> render(const VideoExport& job, const QString& temporary,
                                    const std::function<void(double)>& progress)
{
    std::expected<void, RecordingError> result;
    if (job.format == VideoExport::Format::gif) {
        result = GIFExporter::exportVideo(job.source, temporary, job.gifFPS, job.gifWidth, job.timeRange, progress);
    } else {
        VideoTranscoder::Request request{
            .timeRange = job.timeRange,
            .video = VideoTranscoder::Reencode{.codec = CodecInfo::fitting(
                                                   std::max(job.mp4Size.width(), job.mp4Size.height())),
                                               .width = job.mp4Size.width(),
                                               .height = job.mp4Size.height(),
                                               .bitsPerPixel = ExportQualityInfo::bitsPerPixel(job.quality)},
            .progress = progress,
        };
        if (job.mute)
            request.audio = VideoTranscoder::Drop{};
        else
            request.audio = VideoTranscoder::KeepTracks{};
        result = VideoTranscoder::transcode(job.source, temporary, request);
    }
    if (!result)
        return std::unexpected(result.error().message);
    return {};
}

std::expected<void, QString> putInPlace(const QString& temporary, const QString& destination)
{
    // A plain rename never overwrites; whatever it cannot do, the replacement does safely.
    if (!QFileInfo::exists(destination) && QFile::rename(temporary, destination))
        return {};
    return replaceFile(temporary, destination);
}

} // namespace

std::expected<void, QString> VideoExport::run(const std::function<void(double)>& progress) const
{
    const QString temporary = hiddenPathBeside(destination, QFileInfo(destination).suffix());
    const auto reserved = reserve(temporary, *this);
    if (!reserved)
        return std::unexpected(reserved.error());
    const auto released = qScopeGuard([&reserved] { platform::FileClaims::release(*reserved); });
    auto result = render(*this, temporary, progress);
    if (result)
        result = putInPlace(temporary, destination);
    if (!result)
        QFile::remove(temporary);
    return result;
}

} // namespace pelmot
