#include "Quillmark/Recording/RecordingFiles.h"

#include "CaptureKit/CaptureNaming.h"
#include "Quillmark/Shared/CaptureDestination.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/FileReplacement.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pelmot::RecordingFiles {

namespace {
constexpr std::int64_t lowestGIFSourceFPS = 15;
// The type the file-name template is rendered for.
constexpr QLatin1String recordingType("Recording");
} // namespace

RecordingOptions recordingOptions(const CaptureSettings& settings, bool gif)
{
    RecordingOptions options;
    options.fps = gif ? std::max(settings.gifFPS, lowestGIFSourceFPS) : settings.videoFPS;
    options.codec = settings.videoCodec == VideoCodec::hevc ? RecordingOptions::Codec::hevc : RecordingOptions::Codec::h264;
    options.showsCursor = settings.showCursorInRecordings;
    options.systemAudio = settings.recordSystemAudio && !gif;
    options.microphone = settings.recordMicrophone && !gif;
    options.microphoneDeviceID = settings.microphoneDeviceID;
    options.monoAudio = settings.monoAudio;
    options.separateAudioTracks = !settings.mixAudioTracks;
    options.scaleRetinaTo1x = settings.scaleRetinaVideosTo1x;
    options.maxResolution =
        settings.maxVideoResolution > 0 ? std::optional(settings.maxVideoResolution) : std::nullopt;
    return options;
}

std::expected<QString, CaptureError> temporaryRecordingURL(const CaptureSettings& settings)
{
    const auto folder = CaptureDestination::folder(settings, settings.afterRecording.save);
    if (!folder)
        return std::unexpected(folder.error());
    return hiddenPathBeside(*folder + QStringLiteral("/Recording.gif"), QStringLiteral("mp4"));
}

QString recoveryURL(const QString& temporary, const CaptureSettings& settings, const std::optional<AppMetadata>& source)
{
    const QString name = CaptureDestination::previewName(settings, source ? std::optional(source->app) : std::nullopt,
                                                         recordingType);
    return QFileInfo(temporary).dir().filePath(name + QStringLiteral(".mp4"));
}

std::expected<std::optional<QUrl>, CaptureError>
destinationURL(const QString& ext, SettingsStore& settings, const std::optional<AppMetadata>& source,
               const std::function<std::optional<QString>(const QString&)>& askName)
{
    const auto folder = CaptureDestination::folder(settings.value(), settings.value().afterRecording.save);
    if (!folder)
        return std::unexpected(folder.error());
    QString name = CaptureDestination::renderName(settings, source ? std::optional(source->app) : std::nullopt,
                                                  recordingType);
    if (settings.value().askForNameAfterCapture) {
        const auto answer = askName(name);
        if (!answer)
            return std::optional<QUrl>();
        name = *answer;
    }
    return std::optional(CaptureNaming::uniqueURL(QUrl::fromLocalFile(*folder + u'/'), name, ext));
}

} // namespace pelmot::RecordingFiles
