#pragma once

#include "Platform/AudioCapture.h"
#include "Platform/FrameSource.h"
#include "Platform/Geometry.h"
#include "RecordingKit/ArmedSound.h"
#include "RecordingKit/MediaFileWriter.h"
#include "RecordingKit/PauseTimeline.h"
#include "RecordingKit/RecordingError.h"
#include "RecordingKit/RecordingGeometry.h"
#include "RecordingKit/RecordingOptions.h"
#include "RecordingKit/SerialExecutor.h"
#include "RecordingKit/SoundPlacement.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <array>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pelmot {

// What the recorder reaches outside itself; tests replace any of it.
struct RecorderEnvironment {
    // The displays, the primary one first; read on the thread that calls `start`.
    std::function<std::vector<RecorderDisplay>()> displays;
    std::function<std::unique_ptr<platform::FrameSource>()> makeFrameSource;
    std::function<std::unique_ptr<platform::AudioCapture>()> makeAudioCapture;
    // The clock the frames and audio are stamped with.
    std::function<HostTime()> now;
    // Writes `source` with all its audio tracks mixed into one track of `channels` channels, as
    // the new file `destination`.
    std::function<std::expected<void, RecordingError>(const QString& source, const QString& destination,
                                                      int channels)>
        mix;
    // Whether the disk of `path` has room for the file to grow to `size` bytes; when empty, the
    // disk answers each write itself.
    std::function<bool(const QString& path, qint64 size)> hasRoom;

    static RecorderEnvironment system();
};

// Records one area of one display into one MP4 file, with system audio and microphone when asked
// and pauses cut out of the time line. One recorder serves one recording: start once, then pause
// and resume, then stop or cancel.
//
// All its state lives on one serial executor, on which every captured frame and sound block is
// handled too. The synchronous operations wait for that executor; the asynchronous ones do their
// waiting on worker threads, never on it.
class ScreenRecorder {
public:
    // `recoveryURL` is for an `outputURL` that is a hidden working file someone else finishes, as
    // a GIF's video is: the name the next start gives the recording should the process end first.
    // `overflowFolder`, when given, takes the recording, from its start or on the way, should the
    // disk of `outputURL` take no more of it: it is then finished there, under its name or the
    // first free variant of it.
    explicit ScreenRecorder(QString outputURL, RecorderEnvironment environment = RecorderEnvironment::system(),
                            QString recoveryURL = {}, QString overflowFolder = {});
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Readies, on a thread of the recorders' own, what the first recording of the process would
    // otherwise wait for as it starts: the codec libraries and the set-up of the encoders for
    // `codec` (MediaFileWriter::prepare). Returns at once; once a codec is ready, does nothing.
    // For when a recording is about to follow, as while its area is chosen.
    static void prepareFirstRecording(RecordingOptions::Codec codec);

    // `rect` in global points, y up. Returns once frames are being captured. The sound `armed`
    // captures for these options is recorded from there on; what it does not capture is started
    // here.
    QCoro::Task<std::expected<void, RecordingError>> start(Rect rect, RecordingOptions options,
                                                           std::unique_ptr<ArmedSound> armed = nullptr);

    // Called on the recorder's executor when the picture source ends by itself with an error, or
    // when the file can no longer be written. A recording whose source ends goes on; the error is
    // what `stop` reports if the file cannot be finished. One whose file failed is stopped by
    // the caller; `stop` then keeps what was written and names it. A sound source that ends is
    // no error: its track is silent from there on.
    void setOnStreamError(std::function<void(const QString&)> handler);

    // Pause, resume and stop take effect at the moment they are called, however far behind the
    // recorder's executor runs; pause and resume do not wait for it.
    void pause();
    void resume();
    bool isPaused();
    // Recorded seconds, pauses excluded.
    double elapsed();

    // The system's error number for which the disk of `outputURL` refused the recording, which
    // went to the overflow folder; nothing while it has not.
    std::optional<int> overflowed();

    // The finished file, `outputURL` or its place in the overflow folder; it ends where this was
    // called.
    QCoro::Task<std::expected<QString, RecordingError>> stop();
    // The recording's first picture as it was captured, for a preview that needs no decoding; null
    // before one came.
    QImage firstPicture();
    // Ends the recording wherever it is and deletes its files; never fails.
    QCoro::Task<void> cancel();

private:
    enum class State { idle, recording, stopping, finished };

    struct AudioPlan {
        bool systemTrack = false;
        bool microphoneTrack = false;
        bool mixAfterRecording = false;
        int channels = 2;
        bool operator==(const AudioPlan&) const = default;
    };

    // What a successful set-up hands over to the recorder's fields.
    struct Prepared {
        std::unique_ptr<MediaFileWriter> writer;
        QString writerURL;
        std::optional<int> systemInput;
        std::optional<int> micInput;
        AudioPlan plan;
        int fps = 30;
        platform::FrameSourceSettings frames;
        SoundSettings sound;
    };

    // A sound block that came in before the first picture was handled.
    struct HeldSound {
        std::optional<int> input;
        std::vector<float> samples;
        int frames = 0;
        int sampleRate = 0;
        HostTime hostTime{};
    };

    enum class UserAction { pause, resume, stop };
    struct StampedAction {
        UserAction action;
        HostTime time{};
    };

    struct Sources {
        std::unique_ptr<platform::FrameSource> frames;
        std::unique_ptr<platform::AudioCapture> systemAudio;
        std::unique_ptr<platform::AudioCapture> microphone;
        void stop();
    };

    std::expected<void, RecordingError> startBlocking(Rect rect, const RecordingOptions& options,
                                                      const std::vector<RecorderDisplay>& displays, ArmedSound* armed);
    std::expected<Prepared, RecordingError> prepare(Rect rect, const RecordingOptions& options,
                                                    const std::vector<RecorderDisplay>& displays);
    std::expected<void, RecordingError> startSources(const Prepared& prepared, ArmedSound* armed);
    std::expected<QString, RecordingError> stopBlocking();
    void stamp(UserAction action);
    void cancelBlocking();

    // On the executor.
    // Applies the actions stamped up to `upTo`, in their order.
    void takeStampedActions(HostTime upTo = HostTime::max());
    void handleFrame(platform::CapturedFrame frame);
    void handleAudio(std::optional<int> input, std::vector<float> samples, int frames, int sampleRate,
                     HostTime hostTime);
    void placeAudio(std::optional<int> input, std::vector<float> samples, int frames, int sampleRate,
                    HostTime hostTime);
    void accept(const QImage& frame, HostTime hostTime);
    bool append(const QImage& frame, HostTime time, bool waitIfBusy);
    HostTime recordingTime(HostTime hostTime) const;
    // Whether the writer still writes; the first time it has failed, the recording is told to end.
    bool isWriting();
    void keepFailure();
    // Keeps the part written before the writer failed, when there is one, as the recording; the
    // error that names it.
    std::optional<RecordingError> keepBrokenOffRecording(const QString& reason);
    void streamFailed(const QString& reason);
    std::expected<MediaFileWriter::Time, RecordingError> finishTracks();
    void removeFilesOnQueue();
    // Follows the writer's file into the overflow folder, with the names that go with it.
    void followMovedFile();
    // Hands the running sources to the caller, which stops them.
    Sources takeSources();

    std::expected<QString, RecordingError> mixInto(const QString& writerURL, int channels);
    // How a file of the recording at `path` is claimed (FileClaims): as the recording under its own
    // name, or as a hidden working file that is to appear under the recording's name.
    platform::FileClaims::Intent claimFor(const QString& path) const;
    // Claims the output's name, empty, before a file written beside it takes its place (and, with
    // replaceFile, its claim); whether it did. dropReservedOutput() gives it up again.
    bool reserveOutput();
    void dropReservedOutput();

    // Both move with the recording into the overflow folder.
    QString m_outputURL;
    QString m_recoveryURL;
    const QString m_overflowFolder;
    // The claim on the output's name from reserveOutput(), held as long as the writer's.
    QString m_outputClaim;
    const RecorderEnvironment m_environment;

    State m_state = State::idle;
    std::function<void(const QString&)> m_streamErrorHandler;
    Sources m_sources;
    std::unique_ptr<MediaFileWriter> m_writer;
    std::optional<QString> m_writerURL;
    std::optional<int> m_systemInput;
    std::optional<int> m_micInput;
    // Per audio input, where its sound goes on the time line.
    std::array<std::optional<SoundPlacement>, 2> m_soundPlacements;
    std::optional<AudioPlan> m_plan;
    HostTime m_frameInterval = HostTime(1'000'000'000 / 30);
    PauseTimeline m_timeline;
    std::optional<HostTime> m_origin;
    std::optional<HostTime> m_stopTime;
    QImage m_firstFrame;
    QImage m_lastFrame;
    std::optional<HostTime> m_lastFrameTime;
    QImage m_pausedFrame;
    std::deque<HeldSound> m_soundBeforeFirstPicture;
    std::optional<double> m_finalElapsed;
    std::optional<QString> m_failure;
    bool m_writerFailed = false;

    // The user's actions wait here, stamped, for the executor. It takes each in before the first
    // sample stamped after it, and all of them before any other work, so that a recording that
    // runs behind is cut where the user acted, not where it had got to.
    std::mutex m_stampsMutex;
    std::vector<StampedAction> m_stamps;

    // The picture source while the recording runs, for stop to hold it back at once: a picture
    // taken after the stop is only dropped, and the windows the stop closes would otherwise
    // have it taken. Set and cleared on the executor, read by stop on the caller's thread.
    std::mutex m_runningFramesMutex;
    platform::FrameSource* m_runningFrames = nullptr;

    // Last, so that it goes first: work still queued on it finds every other field alive.
    SerialExecutor m_queue;
};

} // namespace pelmot
