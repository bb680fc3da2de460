/*
 * Decides whether a recording can be sent as it is or needs a transcoded copy, and writes that
 * copy into an upload folder of its own. Each folder is registered in one process-wide set as soon
 * as it is made, and both the error paths and `discard` delete through that set. A caller that
 * receives a path owns the copy until it calls `discard` with the same path.
 */
#include "RecordingKit/VideoCompressor.h"

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/UploadFolder.h"
#include "RecordingKit/VideoInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <set>

namespace pelmot {

namespace {

// The folders this process made, so `discard` never removes one it did not make, whatever
// path it is handed.
class PreparedFolders {
public:
    void add(const QString& folder)
    {
        std::lock_guard lock(m_mutex);
        m_folders.insert(folder);
    }

    void remove(const QString& folder)
    {
        {
            // The lock covers only the set, not the slow deletion. Erasing first also means that
            // of two calls for one folder only one goes on to delete it.
            std::lock_guard lock(m_mutex);
            if (m_folders.erase(folder) == 0)
                return;
        }
        QDir(folder).removeRecursively();
    }

private:
    std::mutex m_mutex;
    std::set<QString> m_folders;
};

PreparedFolders& preparedFolders()
{
    static PreparedFolders folders;
    return folders;
}

int64_t fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

} // namespace

VideoTranscoder::Video VideoCompressor::videoFor(std::optional<QSizeF> displayed, ExportResolution resolution,
                                                 ExportQuality quality)
{
    if (!displayed)
        return VideoTranscoder::Passthrough{};
    // The longer side picks the codec, so a portrait 1080×1920 video is judged by 1920 just like a
    // landscape one.
    const QSize size = ExportResolutionInfo::size(resolution, *displayed);
    return VideoTranscoder::Reencode{CodecInfo::fitting(std::max(size.width(), size.height())), size.width(),
                                     size.height(), ExportQualityInfo::bitsPerPixel(quality)};
}

std::expected<std::optional<QString>, RecordingError>
VideoCompressor::prepareForUpload(const QString& source, bool compress, ExportResolution resolution,
                                  ExportQuality quality, const std::function<void(double)>& progress,
                                  std::stop_token stop)
{
    std::size_t audioTracks = 0;
    std::optional<QSizeF> displayed;
    {
        // Scoped so that the input is closed before the transcoder opens the same source.
        auto input = MediaInput::open(source);
        if (!input)
            return std::unexpected(RecordingError(input.error()));
        audioTracks = input->audioStreams().size();
        displayed = VideoInfo::pixelSizeOf(*input);
    }
    // With no audio track or a single one there is nothing to mix, and the tracks are kept. From
    // two on, a copy is made even when `compress` is off, with the picture passed through.
    const bool mixes = audioTracks >= 2;
    if (!compress && !mixes)
        return std::nullopt;

    const auto made = makeUploadFolder();
    if (!made)
        return std::unexpected(RecordingError(made.error()));
    const QString& folder = *made;
    preparedFolders().add(folder);
    const QString output = folder + QLatin1Char('/') + QFileInfo(source).completeBaseName() + QStringLiteral(".mp4");

    VideoTranscoder::Request request;
    request.video = compress ? videoFor(displayed, resolution, quality)
                             : VideoTranscoder::Video(VideoTranscoder::Passthrough{});
    request.audio = mixes ? VideoTranscoder::Audio(VideoTranscoder::Mix{2}) : VideoTranscoder::KeepTracks{};
    request.progress = progress;
    request.stop = std::move(stop);
    if (auto written = VideoTranscoder::transcode(source, output, request); !written) {
        preparedFolders().remove(folder);
        return std::unexpected(written.error());
    }
    // Re-encoding only to end up larger would send more for a worse picture.
    if (!mixes && fileSize(output) >= fileSize(source)) {
        preparedFolders().remove(folder);
        return std::nullopt;
    }
    return output;
}

void VideoCompressor::discard(const QString& prepared)
{
    preparedFolders().remove(QFileInfo(prepared).absolutePath());
}

} // namespace pelmot
