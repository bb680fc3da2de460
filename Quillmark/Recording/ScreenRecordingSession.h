#pragma once

#include "CaptureKit/CaptureError.h"
#include "Quillmark/Recording/RecordingHost.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Recording/RecordingWindows.h"
#include "RecordingKit/RecordingError.h"
#include "RecordingKit/ScreenRecorder.h"

#include <QDateTime>
#include <QPointer>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelmot {

struct CaptureSettings;

// What a session reaches besides its host: `standard()` holds the real ones, and tests
// replace any of them.
struct RecordingSessionParts {
    RecordingWindows windows;
    // The screen and sound sources the recorder captures from.
    std::function<RecorderEnvironment()> recorderEnvironment;
    // Blocks; run off the main thread. A stop request ends it soon, with no GIF made.
    std::function<std::expected<void, RecordingError>(const QString& video, const QString& gif, double fps,
                                                      double maxWidth, double recordedSeconds, std::stop_token stop)>
        exportGIF;

    static RecordingSessionParts standard();
};

// One screen recording of one area, from the countdown to the file handed to its host. The
// session shows the frame, dimming, rings, keys, camera and controls while it records and closes
// them all whichever way it ends. It is used once: a restart is a new session.
class ScreenRecordingSession final : public RecordingSession {
    Q_OBJECT
public:
    ScreenRecordingSession(Rect area, bool gif, std::optional<AppMetadata> source, RecordingHost host,
                           RecordingSessionParts parts = RecordingSessionParts::standard());
    ~ScreenRecordingSession() override;

    bool isRunning() const override { return m_isRunning; }
    bool isPaused() const override { return m_isPaused; }
    bool cameraOn() const override { return m_cameraOn; }
    bool gif() const override { return m_gif; }
    std::optional<double> elapsed() const override;
    // When the recorder started; nothing before.
    std::optional<QDateTime> startDate() const { return m_startDate; }
    // Where the recorder writes: the file itself for a video, the video to convert for a GIF.
    std::optional<QString> outputURL() const { return m_outputURL; }

    QCoro::Task<bool> start(std::unique_ptr<ArmedSound> armed) override;
    QCoro::Task<void> stop() override;
    void togglePause() override;
    QCoro::Task<void> cancel() override;
    QCoro::Task<void> restart() override;
    QCoro::Task<void> stopForQuit() override;
    void toggleCamera() override;

    // The host's settings, or the defaults once it is gone.
    CaptureSettings settings() const;

private:
    // What the end of a recording hands to its host: its file and what to tell the user.
    struct Handover {
        std::optional<CaptureMedia> result;
        std::optional<CaptureError> failure;
        // The claim that keeps the result's file ours until the host has it (FileClaims).
        QString claim;
    };

    // Waits, then tells whether the recording was not deleted meanwhile.
    QCoro::Task<bool> stillWantedAfter(std::chrono::milliseconds duration);
    // Waits until the sound the recording captures runs (ArmedSound), at once where it already
    // does, then tells whether the recording was not deleted meanwhile.
    QCoro::Task<bool> soundRunning();
    void showWindows(const CaptureSettings& settings, bool useCamera);
    // The recorder's file, or nothing when the start ends here (after its own clean-up).
    std::optional<QString> chooseOutput();
    // True once the recorder runs.
    QCoro::Task<bool> startRecorder(const CaptureSettings& settings, QString output);
    void teardown();
    // Stops, and when the capture ended by itself, says why once the file is handed over.
    QCoro::Task<void> finish(std::optional<QString> streamEnd);
    QCoro::Task<void> stopAndHandOver(std::optional<QString> streamEnd);
    // The GIF of the video; as the application ends, even during the conversion, the video under
    // the GIF's name instead.
    QCoro::Task<Handover> convertToGIF(QString video, double seconds);
    // The video of a GIF that is not made, kept under the GIF's name; `failure` says why, if anything
    // is to be said, followed by the video's name when `namesTheVideo`.
    Handover keepVideoOfGIF(const QString& video, const QString& gif, const QString& duration,
                            std::optional<CaptureError> failure, bool namesTheVideo = false);
    void handOver(const Handover& handover);
    // Why the save folder's disk sent the recording to the private media folder, at its start or on
    // the way; nothing while it stays where it began.
    std::optional<CaptureError> overflowRefusal();
    void streamEnded(const QString& reason);

    void setRunning(bool running);
    void setPaused(bool paused);
    void setCameraOn(bool on);

    const Rect m_area;
    const bool m_gif;
    const std::optional<AppMetadata> m_source;
    RecordingHost m_host;
    RecordingSessionParts m_parts;

    bool m_isPaused = false;
    bool m_isRunning = false;
    bool m_cameraOn = false;
    std::optional<QDateTime> m_startDate;
    // The sound capture, begun as the recording is armed, until the recorder takes it.
    std::unique_ptr<ArmedSound> m_armedSound;
    std::unique_ptr<ScreenRecorder> m_recorder;
    std::optional<QString> m_outputURL;
    // The save folder could not take the video, which the private media folder holds instead: what
    // the user hears once it is handed over.
    std::optional<CaptureError> m_keptInstead;
    // Where the next start puts a GIF's video should the process end before the GIF is made.
    QString m_recoveryURL;
    // Where the recorder goes on should the disk of `m_outputURL` run full (RecordingFiles::Destination).
    QString m_overflowFolder;
    std::unique_ptr<RecordingWindow> m_frameWindow;
    std::unique_ptr<RecordingWindow> m_dimWindows;
    std::unique_ptr<RecordingWindow> m_controls;
    std::unique_ptr<RecordingWindow> m_clicks;
    std::unique_ptr<RecordingWindow> m_keys;
    std::unique_ptr<RecordingWindow> m_camera;
    // The application's cards and pins kept out of the area from before the first frame on.
    std::vector<ClearedAreas::Hold> m_panelsAside;
    bool m_finished = false;
    // The application ends: the file is handed over with nothing asked, converted or shown.
    bool m_quitting = false;
    // From the stop to the file's handover.
    bool m_stopping = false;
    // Asked when the application ends during a GIF's conversion.
    std::stop_source m_conversionStop;

signals:
    // The end of `finish`, whichever way it went.
    void finishedStopping();
};

} // namespace pelmot
