/*
 * Carries one export through three steps whose order protects the destination: reserve a hidden
 * name, render into it, then move the result into place. The render step picks the GIF exporter or
 * the transcoder by format, and the move runs only after a render that succeeded. Errors from any
 * step come back as text that names the chosen file, ready to be shown. The claim on the hidden
 * name is held until the move or the cleanup is over.
 */
#include "RecordingKit/VideoExport.h"

#include "CaptureHistory/CaptureMedia.h"
#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Platform/FileClaims.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/GIFExporter.h"
#include "RecordingKit/VideoTranscoder.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace pelmot {

namespace {

std::expected<void, QString> render(const VideoExport& job, const QString& temporary,
                                    const std::function<void(double)>& progress)
{
    std::expected<void, RecordingError> result;
    if (job.format == VideoExport::Format::gif) {
        result = GIFExporter::exportVideo(job.source, temporary, job.gifFPS, job.gifWidth, job.timeRange, progress);
    } else {
        // The codec is chosen by the longer side, so orientation makes no difference: 1920x1080
        // and 1080x1920 both ask for a codec that fits 1920.
        VideoTranscoder::Request request{
            .timeRange = job.timeRange,
            .video = VideoTranscoder::Reencode{.codec = CodecInfo::fitting(
                                                   std::max(job.mp4Size.width(), job.mp4Size.height())),
                                               .width = job.mp4Size.width(),
                                               .height = job.mp4Size.height(),
                                               .bitsPerPixel = ExportQualityInfo::bitsPerPixel(job.quality)},
            .progress = progress,
        };
        // Muting matters in this branch alone, as the GIF exporter is given no audio choice.
        if (job.mute)
            request.audio = VideoTranscoder::Drop{};
        else
            request.audio = VideoTranscoder::KeepTracks{};
        result = VideoTranscoder::transcode(job.source, temporary, request);
    }
    if (!result) {
        // The exporters name the file they write, which is the hidden one; the user knows it by
        // the name they chose.
        return std::unexpected(QString(result.error().message)
                                   .replace(QFileInfo(temporary).fileName(), QFileInfo(job.destination).fileName()));
    }
    return {};
}

// Should a file appear at the destination after the check, the rename refuses and the replacement
// takes over.
std::expected<void, QString> putInPlace(const QString& temporary, const QString& destination)
{
    // A plain rename never overwrites; whatever it cannot do, the replacement does safely.
    if (!QFileInfo::exists(destination) && QFile::rename(temporary, destination))
        return {};
    if (auto replaced = replaceFile(temporary, destination); !replaced)
        return std::unexpected(withDetail(L("Can’t finish %@", QFileInfo(destination).fileName()), replaced.error()));
    return {};
}

} // namespace

VideoExport::Format VideoExport::formatOf(const QString& path)
{
    // Anything but a gif extension counts as mp4, so clip.mov does too.
    return pathExtension(QUrl::fromLocalFile(path)) == QLatin1String("gif") ? Format::gif : Format::mp4;
}

std::expected<void, QString> VideoExport::run(const std::function<void(double)>& progress) const
{
    const QString temporary = hiddenPathBeside(destination, QFileInfo(destination).suffix());
    // The rendered file takes the reserved name's place and its claim, and keeps its mode: that of
    // a new file in that folder.
    using Intent = platform::FileClaims::Intent;
    const auto reserved = reserveFile(temporary, Intent{Intent::Role::scratch, destination, source});
    if (!reserved)
        return std::unexpected(withDetail(L("Can’t write %@", QFileInfo(destination).fileName()), reserved.error()));
    // Runs on every return from here on, after the hidden file has been moved or removed. It is
    // declared after the reservation it refers to, so it runs while that still exists.
    const auto released = qScopeGuard([&reserved] { platform::FileClaims::release(*reserved); });
    auto result = render(*this, temporary, progress);
    if (result)
        result = putInPlace(temporary, destination);
    // Covers a failed render and a failed move alike.
    if (!result)
        QFile::remove(temporary);
    return result;
}

} // namespace pelmot
