#pragma once

#include "CaptureKit/AfterCaptureActions.h"
#include "CaptureKit/FileNameTemplate.h"
#include "CaptureKit/ImageFormat.h"
#include "CaptureKit/OptionEnumerations.h"
#include "CaptureKit/Wallpaper.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// Every user setting in one value. Fields are plain: nothing validates or clamps on assignment,
// readers interpret what they find. The declaration order is the stored order and the order of
// comparison, so new fields go where their group is and never in between by accident.
struct CaptureSettings {
    // General
    bool playSounds = true;
    bool showMenuBarIcon = true;
    bool showDockIcon = false;
    bool hideDesktopIconsWhileCapturing = false;
    AfterCaptureActions afterScreenshot{.showQuickAccess = true};
    AfterCaptureActions afterRecording{.showQuickAccess = true};
    QUrl saveFolder;
    Wallpaper wallpaper = Wallpaper::desktop();

    // Quick-access cards
    ScreenEdge quickAccessEdge = ScreenEdge::right;
    QuickAccessScreen quickAccessScreen = QuickAccessScreen::active;
    OverlaySize quickAccessSize = OverlaySize::medium;
    bool quickAccessAutoClose = true;
    std::int64_t quickAccessAutoCloseSeconds = 10;
    AutoCloseAction quickAccessAutoCloseAction = AutoCloseAction::close;
    bool quickAccessCloseAfterDragging = true;
    bool quickAccessAskForDestination = false;

    // Screenshots and selection
    ImageFormat imageFormat = ImageFormat::png;
    bool scaleRetinaTo1x = false;
    bool convertToSRGB = false;
    bool windowShadow = true;
    bool windowOnWallpaper = false;
    std::int64_t windowPadding = 48;
    bool addFrameBorder = false;
    bool freezeScreen = false;
    bool showMagnifier = false;
    bool crosshairLines = false;
    bool showCursorInScreenshots = false;
    bool rememberLastSelection = true;
    std::int64_t selfTimerSeconds = 5;

    // Recording
    std::int64_t videoFPS = 30;
    VideoCodec videoCodec = VideoCodec::h264;
    // 0 means no bound.
    std::int64_t maxVideoResolution = 0;
    bool scaleRetinaVideosTo1x = false;
    bool showCursorInRecordings = true;
    bool highlightClicks = false;
    bool showKeystrokes = false;
    bool recordSystemAudio = false;
    bool recordMicrophone = false;
    // Absent: the system's default microphone.
    std::optional<QString> microphoneDeviceID;
    bool recordCamera = false;
    bool monoAudio = false;
    bool dimScreenWhileRecording = false;
    bool showRecordingTime = true;
    bool showRecordingControls = true;
    bool showCountdown = true;
    bool rememberLastRecordingArea = true;

    // GIF, click highlights and camera
    std::int64_t gifFPS = 15;
    std::int64_t gifMaxWidth = 960;
    ClickHighlightColor clickHighlightColor = ClickHighlightColor::yellow;
    // Absent: the default camera.
    std::optional<QString> cameraDeviceID;
    CameraBubbleSize cameraSize = CameraBubbleSize::medium;
    CameraBubbleShape cameraShape = CameraBubbleShape::circle;

    // Audio tracks, transcription and video upload
    bool mixAudioTracks = true;
    bool transcribeRecordings = true;
    bool compressVideosBeforeUpload = true;
    std::int64_t uploadVideoResolution = 1080;
    VideoUploadQuality uploadVideoQuality = VideoUploadQuality::medium;

    // Cloud service
    CloudQuality cloudQuality = CloudQuality::optimized;
    bool cloudCopyDirectLink = false;
    bool cloudCopyLink = true;
    bool cloudShowRecentUploads = true;
    bool cloudAskForOptions = false;

    // Naming, clipboard, text recognition, history and commands
    FileNameTemplate fileNameTemplate = FileNameTemplate::defaultTemplate();
    bool askForNameAfterCapture = false;
    bool retinaSuffix = true;
    ClipboardMode clipboardMode = ClipboardMode::fileAndImage;
    // Absent: the language is detected.
    std::optional<QString> ocrLanguage;
    HistoryRetention historyRetention = HistoryRetention::month;
    bool allowURLCommands = false;
    bool ocrKeepLineBreaks = true;

    // Pinned screenshots
    bool pinnedRoundedCorners = true;
    bool pinnedShadow = true;
    bool pinnedBorder = false;

    // The key of the stored document in the user defaults.
    static constexpr auto defaultsKey = "QuillmarkSettings";

    // Every field at its default and `saveFolder` as given.
    explicit CaptureSettings(QUrl saveFolder);

    // The folder every default record is made with: "Desktop" in the user's home folder. It is
    // neither tested nor created.
    static QUrl defaultSaveFolder();

    // The stored record merged over the defaults, or the defaults when nothing usable is stored.
    // Never writes.
    static CaptureSettings load(const platform::Defaults& defaults);
    // The record a stored document yields once merged over the defaults; nothing on any failure.
    static std::optional<CaptureSettings> decode(const QByteArray& bytes);
    // Writes the record under `defaultsKey`, first keeping an unreadable document that it would
    // replace in a file of its own (`Defaults::keepValueAside`); when that fails nothing is written.
    void save(platform::Defaults& defaults) const;

    // The compact JSON document of the record, members in declaration order, absent optional
    // texts left out. Empty when encoding failed.
    QByteArray encode() const;

    bool operator==(const CaptureSettings&) const = default;
};

} // namespace pelmot
