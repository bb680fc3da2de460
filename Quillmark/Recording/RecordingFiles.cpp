/*
 * Turns the capture settings into options for the recorder and into paths for a recording's files,
 * keeping no state between calls. Each path starts with CaptureDestination choosing a folder,
 * whose failure goes back to the caller as an error before a name is rendered or asked for. The
 * moving of a finished video comes last and works on a claimed name, which passes to the caller on
 * success.
 */
#include "Quillmark/Recording/RecordingFiles.h"

#include "CaptureKit/CaptureNaming.h"
#include "Quillmark/Shared/CaptureDestination.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "RecordingKit/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pelmot::RecordingFiles {

namespace {
constexpr std::int64_t lowestGIFSourceFPS = 15;
// The type the file-name template is rendered for.
constexpr QLatin1String recordingType("Recording");

QString overflowFolder(const CaptureDestination::Place& place, const CaptureSettings& settings)
{
    if (!place.isSaveFolder)
        return {};
    // Passing false asks for the folder of a recording that is not saved. A failure here becomes
    // an empty string, so lacking a spare folder does not fail the recording itself.
    return CaptureDestination::folder(settings, false).value_or(QString());
}
} // namespace

RecordingOptions recordingOptions(const CaptureSettings& settings, bool gif)
{
    RecordingOptions options;
    // A GIF set to 10 frames a second is recorded at 15, one set to 25 at 25; a video's rate is
    // taken as it is.
    options.fps = gif ? std::max(settings.gifFPS, lowestGIFSourceFPS) : settings.videoFPS;
    options.codec = settings.videoCodec == VideoCodec::hevc ? RecordingOptions::Codec::hevc : RecordingOptions::Codec::h264;
    options.showsCursor = settings.showCursorInRecordings;
    options.systemAudio = settings.recordSystemAudio && !gif;
    options.microphone = settings.recordMicrophone && !gif;
    options.microphoneDeviceID = settings.microphoneDeviceID;
    options.monoAudio = settings.monoAudio;
    options.separateAudioTracks = !settings.mixAudioTracks;
    options.scaleRetinaTo1x = settings.scaleRetinaVideosTo1x;
    // Zero or a negative setting means no limit, passed on as an empty optional.
    options.maxResolution =
        settings.maxVideoResolution > 0 ? std::optional(settings.maxVideoResolution) : std::nullopt;
    return options;
}

std::expected<Destination, CaptureError> temporaryRecordingURL(const CaptureSettings& settings)
{
    const auto place = CaptureDestination::place(settings, settings.afterRecording.save);
    if (!place)
        return std::unexpected(place.error());
    // "Recording.gif" serves to name the folder; the hidden path is made beside it.
    return Destination{hiddenPathBeside(place->folder + QStringLiteral("/Recording.gif"), QStringLiteral("mp4")),
                       place->refused, overflowFolder(*place, settings)};
}

QString recoveryURL(const QString& temporary, const CaptureSettings& settings, const std::optional<AppMetadata>& source)
{
    const QString name = CaptureDestination::previewName(settings, source ? std::optional(source->app) : std::nullopt,
                                                         recordingType);
    return QFileInfo(temporary).dir().filePath(name + QStringLiteral(".mp4"));
}

std::expected<std::optional<Destination>, CaptureError>
destinationURL(const QString& ext, SettingsStore& settings, const std::optional<AppMetadata>& source,
               const std::function<std::optional<QString>(const QString&)>& askName,
               const std::optional<CaptureError>& refused)
{
    const bool save = settings.value().afterRecording.save;
    // After an earlier refusal the place is asked for as if saving were off, so its own `refused`
    // can't tell of the save folder; the result below carries the earlier reason instead.
    const auto place = CaptureDestination::place(settings.value(), save && !refused);
    if (!place)
        return std::unexpected(place.error());
    QString name = CaptureDestination::renderName(settings, source ? std::optional(source->app) : std::nullopt,
                                                  recordingType);
    if (settings.value().askForNameAfterCapture) {
        // A cancelled prompt is a success holding no destination, which callers must tell apart
        // from an error.
        const auto answer = askName(name);
        if (!answer)
            return std::optional<Destination>();
        name = *answer;
    }
    const QUrl url = CaptureNaming::uniqueURL(QUrl::fromLocalFile(place->folder + u'/'), name, ext);
    return std::optional(Destination{url.toLocalFile(), save && refused ? refused : place->refused,
                                     overflowFolder(*place, settings.value())});
}

std::expected<KeptVideo, QString> keepVideo(const QString& video, const QString& folder, const QString& baseName)
{
    const QString kept =
        CaptureNaming::uniqueURL(QUrl::fromLocalFile(folder + u'/'), baseName, QStringLiteral("mp4")).toLocalFile();
    const auto claim = reserveFile(kept, platform::FileClaims::Intent{});
    if (!claim)
        return std::unexpected(claim.error());
    if (const auto moved = replaceFile(video, kept); !moved) {
        // The reserved name is cleared while the claim still holds it, and only then is the claim
        // given up.
        QFile::remove(kept);
        platform::FileClaims::release(*claim);
        return std::unexpected(moved.error());
    }
    return KeptVideo{kept, *claim};
}

} // namespace pelmot::RecordingFiles
