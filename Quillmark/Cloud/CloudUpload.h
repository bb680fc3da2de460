#pragma once

#include "CaptureHistory/CaptureMedia.h"
#include "CaptureKit/CaptureError.h"
#include "CaptureKit/CaptureSettings.h"
#include "Quillmark/Cloud/CloudFollowUps.h"
#include "Quillmark/Cloud/CloudStore.h"

#include <QCoroTask>

#include <expected>
#include <functional>
#include <optional>

namespace pelmot {

class CaptureHistoryStore;
class SettingsStore;
struct FeedbackServices;

// The upload of one capture to the cloud service, from the share options to the link on the
// clipboard and the thumbnail, text and transcript sent after it.
namespace CloudUpload {

// Makes the smaller copy of a recording to send, reporting 0…1 from any thread; nothing sends the
// recording itself.
using Compressor = std::function<QCoro::Task<std::expected<std::optional<QString>, CaptureError>>(
    QString video, CaptureSettings settings, std::function<void(double)> progress)>;
// The words spoken in a recording, when they can be had.
using TranscriptProvider = std::function<QCoro::Task<std::optional<CloudTranscript>>(QString video)>;
// Seconds of a video or GIF file, when they can be read.
using DurationReader = std::function<std::optional<double>(const QString& file)>;

// What one upload reaches outside itself. The objects must outlive the follow-ups, which run on
// after the upload has returned.
struct Context {
    CloudStore& cloud;
    const SettingsStore& settings;
    CaptureHistoryStore& history;
    const FeedbackServices& services;
    // The options prompt; nothing when the user cancels.
    std::function<std::optional<CloudUploadOptions>(const QString& defaultName)> askOptions;
    // The recording engine's compressor when empty.
    Compressor compress;
    // Removes a copy the compressor made; the recording engine's own when empty.
    std::function<void(const QString&)> discard;
    // Sends no transcript when empty.
    TranscriptProvider transcript;
    // The video's length read from the file when empty; none is sent when it cannot be read.
    DurationReader duration;
    // Puts the link on the clipboard as plain text; the system clipboard when empty.
    std::function<void(const QString&)> copyLink;
};

// The server's record of the uploaded file, or nothing when it was not uploaded (signed out,
// cancelled or failed; failures are presented here). `exported` is sent instead of the media's
// own file when given and lies alone in a folder made for this upload, which is removed when done
// with. `progress` hears fractions from 0 to 1 on the main thread.
QCoro::Task<std::optional<CloudStore::Media>> upload(Context context, CaptureMedia media,
                                                     std::optional<QUrl> exported, bool showToast,
                                                     std::function<void(double)> progress);
} // namespace CloudUpload

} // namespace pelmot
