/*
 * Records a screen area, with system sound and microphone if asked, into one file. Starting and
 * stopping block on recorder threads, while the sources' callbacks hand pictures and sound to the
 * serial queue m_queue, where the state, the time line and the samples for the writer are handled.
 * Pause, resume and stop are stamped with their time and applied on that queue, before the first
 * picture or sound that is later than they are. The end has a fixed order: the sources stop, the
 * tracks are finished, the file is closed, and two sound tracks are mixed into one if planned.
 */
#include "RecordingKit/ScreenRecorder.h"

#include "CaptureKit/CaptureNaming.h"
#include "Localization/L10n.h"
#include "Platform/Logging.h"
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/RecordingGeometry.h"
#include "RecordingKit/RecordingRepair.h"
#include "RecordingKit/VideoTranscoder.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

namespace pelmot {

namespace {

using namespace std::chrono_literals;

// Longer than a first picture takes to be grabbed and handed over on a loaded machine.
constexpr auto soundHeldForFirstPicture = 2s;
// The file's fragments close only as pictures come, and a still screen brings none: its picture
// comes again this often, and the writer closes the fragment at once, so a recording cut short by
// a crash loses little more than its last second. Each repeat costs a whole encoded picture.
constexpr auto stillPictureRepeat = 1s;
// Together with the interval below, the closing picture waits at most 50 × 5 ms, a quarter of a
// second, for the encoder.
constexpr int finalFramePolls = 50;
constexpr auto finalFramePollInterval = 5ms;

double seconds(HostTime time)
{
    return std::chrono::duration<double>(time).count();
}

// Starting and stopping wait on threads of their own, never behind the long exports,
// transcriptions and uploads on the shared pool: Stop ends the recording when it is asked.
QThreadPool& recorderThreads()
{
    // One pool for all recorders of the process, made at its first use.
    static QThreadPool threads;
    return threads;
}

// Encoded bits a live recording spends on each pixel of a picture.
double liveBitsPerPixel(RecordingOptions::Codec codec)
{
    return codec == RecordingOptions::Codec::h264 ? 0.1 : 0.06;
}

int64_t evenSide(double side)
{
    return std::max<int64_t>(2, int64_t(std::floor(side + 0.001))) & ~int64_t(1);
}

} // namespace

RecorderEnvironment RecorderEnvironment::system()
{
    RecorderEnvironment environment;
    environment.displays = &RecordingGeometry::displays;
    environment.makeFrameSource = [] { return platform::FrameSource::create(); };
    environment.makeAudioCapture = [] { return platform::AudioCapture::create(); };
    environment.now = [] { return platform::hostClockNow(); };
    environment.mix = &VideoTranscoder::mixSound;
    return environment;
}

// Sound the recording doesn't have leaves its pointer null, and so do sources already taken.
// Callers move the sources out on the queue but stop them outside it, so the queue stays free for
// blocks still coming in.
void ScreenRecorder::Sources::stop()
{
    if (frames)
        frames->stop();
    if (systemAudio)
        systemAudio->stop();
    if (microphone)
        microphone->stop();
}

ScreenRecorder::ScreenRecorder(QString outputURL, RecorderEnvironment environment, QString recoveryURL,
                               QString overflowFolder)
    : m_outputURL(std::move(outputURL))
    , m_recoveryURL(std::move(recoveryURL))
    , m_overflowFolder(std::move(overflowFolder))
    , m_environment(std::move(environment))
{
}

// Ends a capture that was neither stopped nor cancelled; after either of those the sources taken
// here are empty. The claim on the output's name is held until now, so it outlasts the mix or move
// that needed it.
ScreenRecorder::~ScreenRecorder()
{
    Sources sources = m_queue.sync([this] { return takeSources(); });
    sources.stop();
    platform::FileClaims::release(m_outputClaim);
}

// MARK: start

void ScreenRecorder::prepareFirstRecording(RecordingOptions::Codec codec)
{
    // One flag for each codec. The exchange returns the old value, so of several calls for a
    // codec, even at the same moment, a single one does the work.
    static std::array<std::atomic<bool>, 2> ready;
    if (ready.at(std::size_t(codec)).exchange(true))
        return;
    // A small picture: what takes the time is loading and setting up, not the size.
    (void)QtConcurrent::run(&recorderThreads(), [codec] {
        MediaFileWriter::prepare(EncoderSettings::video(codec, 320, 240, 30, liveBitsPerPixel(codec)),
                                 EncoderSettings::aac(2));
    });
}

QCoro::Task<std::expected<void, RecordingError>> ScreenRecorder::start(Rect rect, RecordingOptions options,
                                                                       std::unique_ptr<ArmedSound> armed)
{
    // Testing and changing the state in one step on the queue lets just one of two simultaneous
    // calls through. No path leads back to idle, so a recorder whose start failed can't be started
    // again either.
    const bool claimed = m_queue.sync([this] {
        if (m_state != State::idle)
            return false;
        m_state = State::recording;
        return true;
    });
    if (!claimed)
        co_return std::unexpected(RecordingError(L("This recorder was already started.")));
    const std::vector<RecorderDisplay> displays = m_environment.displays();
    // Futures and tasks are named before awaiting: g++ 12 destroys a temporary inside a co_await
    // expression twice.
    QFuture<std::expected<void, RecordingError>> starting =
        QtConcurrent::run(&recorderThreads(), [this, rect, options, displays, armed = armed.get()] {
            // The bare pointer stays valid because the coroutine keeps `armed` in its frame and
            // awaits this work before it returns.
            return startBlocking(rect, options, displays, armed);
        });
    auto started = co_await starting;
    if (!started) {
        // A failed start is cleared away as a cancel is: whatever runs is stopped, the writer is
        // cancelled and the files it had are removed.
        QCoro::Task<void> cancelling = cancel();
        co_await std::move(cancelling);
    }
    co_return started;
}

// Does the slow preparation off the queue, stores the result on it and only then starts the
// sources, so that the first picture or sound to arrive finds the writer and its inputs in place.
std::expected<void, RecordingError> ScreenRecorder::startBlocking(Rect rect, const RecordingOptions& options,
                                                                  const std::vector<RecorderDisplay>& displays,
                                                                  ArmedSound* armed)
{
    auto prepared = prepare(rect, options, displays);
    if (!prepared)
        return std::unexpected(prepared.error());
    // A cancel may have come during the preparation. Then nothing is stored, and the new writer
    // goes away with `prepared`.
    const bool stored = m_queue.sync([this, &prepared] {
        if (m_state != State::recording)
            return false;
        m_writer = std::move(prepared->writer);
        m_writerURL = prepared->writerURL;
        m_systemInput = prepared->systemInput;
        m_micInput = prepared->micInput;
        m_plan = prepared->plan;
        // The length of one picture in nanoseconds, 33,333,333 at 30 pictures a second. The rate
        // was clamped to 1 to 120, so this never divides by zero.
        m_frameInterval = HostTime(1'000'000'000 / prepared->fps);
        return true;
    });
    if (!stored)
        return std::unexpected(
            RecordingError(L("Recording couldn’t start: %@", QString::fromLocal8Bit(std::strerror(ECANCELED)))));
    return startSources(*prepared, armed);
}

// Works out the picture size, the sound plan and the writer without changing the recorder's
// fields; startBlocking takes the result over if the recording is still wanted.
std::expected<ScreenRecorder::Prepared, RecordingError>
ScreenRecorder::prepare(Rect rect, const RecordingOptions& options, const std::vector<RecorderDisplay>& displays)
{
    const auto source = RecordingGeometry::source(rect, displays);
    if (!source)
        return std::unexpected(RecordingError(source.error().message));

    // The limit is the asked resolution but never more than the codec's own bound, which also
    // applies when none was asked. A resolution of zero or less is different: it switches the
    // shrinking off altogether.
    const int64_t codecBound = CodecInfo::longestSide(options.codec);
    const int64_t limit = std::min(options.maxResolution.value_or(codecBound), codecBound);
    const bool unbounded = options.maxResolution && *options.maxResolution <= 0;
    // At a display scale of 2, an area 2880 pixels wide is recorded 1440 wide when the option is
    // set.
    const double shrink = options.scaleRetinaTo1x ? source->scale : 1;
    double width = source->pixels.width() / shrink;
    double height = source->pixels.height() / shrink;
    if (!unbounded && limit > 0 && std::max(width, height) > double(limit)) {
        // One factor for both sides keeps the proportions: 3840 × 2160 under a limit of 1920 is
        // halved to 1920 × 1080. Smaller areas are never enlarged.
        const double factor = double(limit) / std::max(width, height);
        width *= factor;
        height *= factor;
    }
    const int64_t outputWidth = evenSide(width);
    const int64_t outputHeight = evenSide(height);

    Prepared prepared;
    prepared.fps = int(std::clamp<int64_t>(options.fps, 1, 120));
    // Mixing needs both sounds. A single one, or two wanted as separate tracks, goes straight into
    // the output file.
    const bool mix = options.systemAudio && options.microphone && !options.separateAudioTracks;
    const int channels = options.monoAudio ? 1 : 2;
    prepared.plan = AudioPlan{options.systemAudio, options.microphone, mix, channels};

    prepared.frames = platform::FrameSourceSettings{source->pixels, prepared.fps, options.showsCursor, stillPictureRepeat};
    prepared.sound = SoundSettings::of(options);

    // The unmixed recording waits on the destination's disk: it can be long, and a folder in memory
    // runs full long before a disk does.
    prepared.writerURL = mix ? hiddenPathBeside(m_outputURL, QStringLiteral("mp4")) : m_outputURL;
    QFile::remove(prepared.writerURL);
    platform::FileClaims::Intent intent = claimFor(prepared.writerURL);
    // Should the process end first, the next start mixes the tracks as the stop would have.
    if (mix)
        intent.mixedChannels = channels;
    auto writer = MediaFileWriter::create(prepared.writerURL, MediaFileWriter::Layout::fragmented, intent,
                                          {m_overflowFolder, m_environment.hasRoom});
    if (!writer)
        return std::unexpected(RecordingError(L("Can’t create %@: %@", QFileInfo(m_outputURL).fileName(), writer.error())));
    prepared.writer = std::move(*writer);

    const auto video =
        EncoderSettings::video(options.codec, outputWidth, outputHeight, prepared.fps, liveBitsPerPixel(options.codec));
    if (!prepared.writer->addVideoInput(video, true))
        return std::unexpected(RecordingError(
            L("The %@ encoder can’t record at %d×%d.", CodecInfo::title(options.codec), outputWidth, outputHeight)));
    // Gives the number of the new track, by which handleAudio later finds the writer's input and
    // the sound's placement.
    const auto addAudio = [&]() -> std::expected<int, RecordingError> {
        if (auto input = prepared.writer->addAudioInput(EncoderSettings::aac(channels)))
            return *input;
        return std::unexpected(RecordingError(L("Can’t add an audio track to the recording.")));
    };
    if (options.systemAudio) {
        auto input = addAudio();
        if (!input)
            return std::unexpected(input.error());
        prepared.systemInput = *input;
    }
    if (options.microphone) {
        auto input = addAudio();
        if (!input)
            return std::unexpected(input.error());
        prepared.micInput = *input;
    }
    // Comes after every track has been added; from here on the writer takes samples.
    if (!prepared.writer->startWriting()) {
        const QString reason = prepared.writer->errorDescription();
        return std::unexpected(
            RecordingError(L("Can’t start writing the video: %@.", reason.isEmpty() ? L("unknown error") : reason)));
    }
    return prepared;
}

// Starts the microphone, then the system sound, then the pictures, and stops at the first failure.
// Sound running before the first picture loses nothing, as placeAudio holds it until the picture
// sets the origin. The sources stay in a local until all of them run, so a failure halfway can
// stop those already started.
std::expected<void, RecordingError> ScreenRecorder::startSources(const Prepared& prepared, ArmedSound* armed)
{
    Sources sources;
    sources.frames = m_environment.makeFrameSource();
    const auto startAudio = [this, armed](const platform::AudioCaptureSettings& settings, std::optional<int> input,
                                          std::unique_ptr<platform::AudioCapture>& capture)
        -> std::expected<void, QString> {
        // The block is handled later on the queue, so its samples are copied out of the chunk
        // first: 1024 frames of 2 channels make 2048 floats.
        auto onChunk = [this, input](const platform::AudioChunk& chunk) {
            std::vector<float> samples(chunk.samples,
                                       chunk.samples + std::size_t(chunk.frames) * std::size_t(chunk.channels));
            m_queue.async([this, input, samples = std::move(samples), frames = chunk.frames, rate = chunk.sampleRate,
                           time = chunk.hostTime]() mutable { handleAudio(input, std::move(samples), frames, rate, time); });
        };
        // A sound source that ends, as a microphone unplugged does, leaves its track silent from
        // there to the end; the picture and the other sound go on, and nothing went wrong with them.
        auto onFailure = [](const QString& reason) {
            qCInfo(lcRecording).noquote() << "A sound source of the recording ended:" << reason;
        };
        // Sound armed beforehand is taken over if there is any to fit; otherwise a new capture is
        // made below. The callbacks are passed on without being moved, because the new capture
        // would still need them.
        if (armed)
            capture = armed->take(settings, onChunk, onFailure);
        if (capture)
            return {};
        capture = m_environment.makeAudioCapture();
        return capture->start(settings, std::move(onChunk), std::move(onFailure));
    };
    std::optional<RecordingError> failure;
    if (prepared.sound.microphone) {
        if (auto started = startAudio(*prepared.sound.microphone, prepared.micInput, sources.microphone); !started)
            failure = RecordingError(L("The microphone couldn’t be started: %@", started.error()));
    }
    if (!failure && prepared.sound.systemAudio) {
        if (auto started = startAudio(*prepared.sound.systemAudio, prepared.systemInput, sources.systemAudio); !started)
            failure = RecordingError(L("Recording couldn’t start: %@", started.error()));
    }
    if (!failure) {
        auto started = sources.frames->start(
            prepared.frames,
            [this](platform::CapturedFrame frame) {
                m_queue.async([this, frame = std::move(frame)]() mutable { handleFrame(std::move(frame)); });
            },
            [this](const QString& reason) { m_queue.async([this, reason] { streamFailed(reason); }); });
        if (!started)
            failure = RecordingError(L("Recording couldn’t start: %@", started.error()));
    }
    // A cancel that came while the sources started finds them here and stops them.
    const bool kept = m_queue.sync([this, &sources, &failure] {
        // Checked in the same step that stores the sources: a cancel either came earlier and is
        // seen here, or comes later and finds them in m_sources.
        if (failure || m_state != State::recording)
            return false;
        m_sources = std::move(sources);
        // A second way to the frame source, behind a mutex of its own, lets stop reach it without
        // waiting for the work on the queue.
        std::lock_guard lock(m_runningFramesMutex);
        m_runningFrames = m_sources.frames.get();
        return true;
    });
    if (kept)
        return {};
    // Reached after a failure or a cancel. The sources are still this function's own, so nobody
    // else would stop them.
    sources.stop();
    if (failure)
        return std::unexpected(*failure);
    return std::unexpected(
        RecordingError(L("Recording couldn’t start: %@", QString::fromLocal8Bit(std::strerror(ECANCELED)))));
}

// MARK: samples

HostTime ScreenRecorder::recordingTime(HostTime hostTime) const
{
    // Time since the first picture, less the pauses since then. With the origin at 10 s and a
    // pause from 12 s to 15 s, a picture at 18 s lands at 5 s. m_origin must be set; sound from
    // before it gives a negative time.
    return (hostTime - *m_origin) - (m_timeline.pausedDuration(hostTime) - m_timeline.pausedDuration(*m_origin));
}

// Takes no turn on the queue, so an action carries the moment it was asked for, however much work
// is waiting there.
void ScreenRecorder::stamp(UserAction action)
{
    // Read under the lock, so that the actions wait in the order of their times.
    std::lock_guard lock(m_stampsMutex);
    m_stamps.push_back(StampedAction{action, m_environment.now()});
}

// Applies the actions up to a time and leaves later ones for later samples: with stamps at 5 s and
// 9 s, a picture of 7 s takes only the first. A picture from before a pause is therefore still
// recorded when it is handled after the pause was asked for.
void ScreenRecorder::takeStampedActions(HostTime upTo)
{
    std::vector<StampedAction> stamps;
    {
        std::lock_guard lock(m_stampsMutex);
        const auto later = std::ranges::find_if(m_stamps, [upTo](const StampedAction& s) { return s.time > upTo; });
        // The stamps are in time order, so those due form the front of the list. They are copied
        // out and applied without the lock, since a resume can write a picture and stamp must not
        // wait for that.
        stamps.assign(m_stamps.begin(), later);
        m_stamps.erase(m_stamps.begin(), later);
    }
    for (const StampedAction& stamped : stamps) {
        // Nothing the user does after Stop changes the recording.
        if (m_state != State::recording || (m_stopTime && stamped.time > *m_stopTime))
            continue;
        switch (stamped.action) {
        case UserAction::pause:
            m_timeline.pause(stamped.time);
            break;
        case UserAction::resume:
            // A resume without a pause changes nothing.
            if (!m_timeline.isPaused())
                break;
            // The time line must resume before the held picture is accepted, so that the picture's
            // time already leaves the pause out.
            m_timeline.resume(stamped.time);
            // The picture seen last in the pause goes on from where the pause began.
            if (!m_pausedFrame.isNull())
                accept(std::exchange(m_pausedFrame, QImage()), stamped.time);
            break;
        case UserAction::stop:
            // Fixes the end but leaves the state alone: samples from before this time may still be
            // on their way, and stopBlocking changes the state.
            if (!m_stopTime)
                m_stopTime = stamped.time;
            break;
        }
    }
}

void ScreenRecorder::handleFrame(platform::CapturedFrame frame)
{
    takeStampedActions(frame.hostTime);
    // Pictures are still taken while stopping, because those grabbed before the stop can be queued
    // behind it.
    if (m_state != State::recording && m_state != State::stopping)
        return;
    if (!isWriting() || frame.image.isNull())
        return;
    if (m_stopTime && frame.hostTime > *m_stopTime)
        return;
    // A screen that changes during a pause has only its newest picture held, each replacing the
    // one before, and a resume puts that one in.
    if (m_timeline.isDropped(frame.hostTime)) {
        // One that comes in late from a pause already ended has no place left.
        if (m_timeline.isPaused())
            m_pausedFrame = std::move(frame.image);
        return;
    }
    accept(frame.image, frame.hostTime);
}

// The first picture accepted becomes time zero of the recording, and only now can the sound held
// for it be placed.
void ScreenRecorder::accept(const QImage& frame, HostTime hostTime)
{
    if (!m_origin) {
        // Set before the held sound is placed, or placeAudio would hold it again. The exchange
        // empties the list before the loop for the same reason.
        m_origin = hostTime;
        m_firstFrame = frame;
        for (HeldSound& held : std::exchange(m_soundBeforeFirstPicture, {}))
            placeAudio(held.input, std::move(held.samples), held.frames, held.sampleRate, held.hostTime);
    }
    // Remembered even when the append below is refused, so that finishTracks can still show this
    // picture at the end.
    m_lastFrame = frame;
    append(frame, recordingTime(hostTime), false);
}

// Writes one picture, and tells whether it did. False can also mean a picture skipped on purpose,
// which is no failure of the recording.
bool ScreenRecorder::append(const QImage& frame, HostTime time, bool waitIfBusy)
{
    // Times must rise strictly. A picture put in at a resume can fall on the time of the last one
    // before the pause, and is then left out.
    if (m_lastFrameTime && time <= *m_lastFrameTime)
        return false;
    if (!m_writer)
        return false;
    // Holds up the whole queue while it sleeps, which only the closing picture may do, when no
    // more samples are to come.
    if (waitIfBusy) {
        for (int poll = 0; poll < finalFramePolls; ++poll)
            if (!m_writer->isVideoReady())
                std::this_thread::sleep_for(finalFramePollInterval);
    }
    // A busy encoder costs this frame, never the capture's pace.
    if (!m_writer->isVideoReady())
        return false;
    if (m_writer->appendFrame(frame, time)) {
        // Moves on only after a write that worked, so finishTracks sees the gap that skipped
        // pictures left at the end.
        m_lastFrameTime = time;
        return true;
    }
    keepFailure();
    return false;
}

// Besides answering, this is where a writer's failure is noticed and passed on: the next picture
// or sound block after it calls the handler, and m_writerFailed keeps that to one call.
bool ScreenRecorder::isWriting()
{
    if (!m_writer)
        return false;
    const auto status = m_writer->status();
    if (status == MediaFileWriter::Status::failed && !m_writerFailed) {
        // Nothing more can be written: the recording ends now, not when the user stops it.
        m_writerFailed = true;
        keepFailure();
        if (m_streamErrorHandler)
            m_streamErrorHandler(*m_failure);
    }
    return status == MediaFileWriter::Status::writing;
}

// The first reason stays, as later write errors tend to be only its consequences. Needs m_writer.
void ScreenRecorder::keepFailure()
{
    if (!m_failure)
        m_failure = m_writer->errorDescription();
}

// Kept apart from placeAudio because accept also places held sound, and it can itself be called
// from takeStampedActions, which must not start over in the middle of its list.
void ScreenRecorder::handleAudio(std::optional<int> input, std::vector<float> samples, int frames, int sampleRate,
                                 HostTime hostTime)
{
    takeStampedActions(hostTime);
    placeAudio(input, std::move(samples), frames, sampleRate, hostTime);
}

void ScreenRecorder::placeAudio(std::optional<int> input, std::vector<float> samples, int frames, int sampleRate,
                                HostTime hostTime)
{
    if (m_state != State::recording && m_state != State::stopping)
        return;
    if (!isWriting())
        return;
    if (m_stopTime && hostTime > *m_stopTime)
        return;
    if (!input || m_timeline.isDropped(hostTime) || sampleRate <= 0)
        return;
    if (!m_origin) {
        // The first picture is stamped before it is grabbed and handed over, so sound from after
        // its time can come in ahead of it; it waits for the picture's time. Sound from before
        // it has no place on the time line and is dropped then.
        m_soundBeforeFirstPicture.push_back(HeldSound{input, std::move(samples), frames, sampleRate, hostTime});
        // With the oldest block at 10 s and this one at 12.5 s, the oldest is dropped. The list
        // can't run empty, since the block just added is zero seconds from itself.
        while (hostTime - m_soundBeforeFirstPicture.front().hostTime > soundHeldForFirstPicture)
            m_soundBeforeFirstPicture.pop_front();
        return;
    }
    // Guards the division below.
    if (frames <= 0)
        return;
    const int channels = int(samples.size()) / frames;
    HostTime r = recordingTime(hostTime);
    // Rounded up, so that what is left never begins before zero. At 48,000 Hz a block starting 10
    // ms early loses 480 frames: of 1024 frames 544 remain, and their time moves from -10 ms to 0.
    if (r < HostTime(0)) {
        // Only what was heard from the first picture on has a place in the recording.
        const int64_t early = (int64_t(sampleRate) * (-r).count() + 999'999'999) / 1'000'000'000;
        if (early >= frames)
            return;
        // Samples of all channels lie side by side, so a frame is cut as `channels` values.
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(early * channels));
        frames -= int(early);
        r += HostTime(early * 1'000'000'000 / sampleRate);
    }
    // Each input keeps one placement for the whole recording, made with the rate and channels of
    // its first block.
    std::optional<SoundPlacement>& placement = m_soundPlacements[std::size_t(*input)];
    if (!placement)
        placement.emplace(sampleRate, channels);
    const SoundPlacement::Placed placed = placement->place(samples.data(), frames, r);
    // Counted with the placement's channels, not the block's, because the placed samples are in
    // its format.
    const int placedFrames = int(placed.samples.size()) / placement->channels();
    // A writer this far behind loses the block; what follows keeps its place.
    if (placedFrames == 0 || !m_writer->isAudioReady(*input))
        return;
    // The position counts frames at the placement's rate: frame 24,000 at 48,000 Hz starts at half
    // a second.
    const HostTime start(placed.position * 1'000'000'000 / placement->sampleRate());
    if (!m_writer->appendAudio(*input, placed.samples.data(), placedFrames, start))
        keepFailure();
}

// Notes the reason and tells the handler, but leaves state and writer as they are: a stop can
// still save what was recorded up to here.
void ScreenRecorder::streamFailed(const QString& reason)
{
    m_failure = reason;
    if (m_streamErrorHandler)
        m_streamErrorHandler(reason);
}

// The handler is called on the queue, so once this returns the one it replaced is neither running
// nor called again.
void ScreenRecorder::setOnStreamError(std::function<void(const QString&)> handler)
{
    m_queue.sync([this, &handler] { m_streamErrorHandler = std::move(handler); });
}

// MARK: pause

void ScreenRecorder::pause()
{
    stamp(UserAction::pause);
}

void ScreenRecorder::resume()
{
    stamp(UserAction::resume);
}

// Applies the waiting actions first, so that a pause just asked for already counts, even if no
// picture or sound has come since.
bool ScreenRecorder::isPaused()
{
    return m_queue.sync([this] {
        takeStampedActions();
        return m_timeline.isPaused();
    });
}

double ScreenRecorder::elapsed()
{
    // Read before waiting for the queue, so the wait isn't counted as recorded time. The first
    // picture can then be later than this, which would give a negative value; that is shown as
    // zero.
    const HostTime now = m_environment.now();
    return m_queue.sync([this, now] {
        takeStampedActions();
        if (m_finalElapsed)
            return *m_finalElapsed;
        if (!m_origin)
            return 0.0;
        // After a stop the count stands still at the stop's time, and finishTracks then fixes it
        // for good.
        const double value = seconds(recordingTime(m_stopTime.value_or(now)));
        return std::isnan(value) || value < 0 ? 0.0 : value;
    });
}

QImage ScreenRecorder::firstPicture()
{
    return m_queue.sync([this] { return m_firstFrame; });
}

// MARK: stop and cancel

QCoro::Task<std::expected<QString, RecordingError>> ScreenRecorder::stop()
{
    // Stamped before anything else, so that the recording ends when it was asked to and not when a
    // thread gets round to it.
    stamp(UserAction::stop);
    {
        std::lock_guard lock(m_runningFramesMutex);
        // The mutex keeps takeSources from handing the source away while it is used here.
        if (m_runningFrames)
            m_runningFrames->requestStop();
    }
    QFuture<std::expected<QString, RecordingError>> stopping =
        QtConcurrent::run(&recorderThreads(), [this] { return stopBlocking(); });
    co_return co_await stopping;
}

// Closes the recording step by step on a recorder thread. Fields are read and changed on the
// queue, but the long waits for the sources, the writer and the mix happen outside it, so that
// elapsed and the like still get their answers.
std::expected<QString, RecordingError> ScreenRecorder::stopBlocking()
{
    // Of two stops only the first finds the state recording and gets the sources; the other, like
    // a stop before the start or after a cancel, ends with an error.
    auto sources = m_queue.sync([this]() -> std::optional<Sources> {
        takeStampedActions();
        if (m_state != State::recording)
            return std::nullopt;
        m_state = State::stopping;
        return takeSources();
    });
    if (!sources)
        return std::unexpected(RecordingError(L("Not recording.")));
    // Blocks already on their way are still written: they wait on the executor ahead of the end.
    sources->stop();

    const auto end = m_queue.sync([this] { return finishTracks(); });
    if (!end)
        return std::unexpected(end.error());
    m_writer->finishWriting(*end);
    // The writer may have gone on in another folder, so the paths are brought up to date before
    // they are used.
    m_queue.sync([this] { followMovedFile(); });
    if (m_writer->status() != MediaFileWriter::Status::completed) {
        QString reason = m_writer->errorDescription();
        if (reason.isEmpty())
            reason = L("unknown error");
        // What can still be played is kept and named in the error; the files are removed only when
        // there is nothing to keep.
        return m_queue.sync([this, &reason]() -> std::expected<QString, RecordingError> {
            if (auto kept = keepBrokenOffRecording(reason))
                return std::unexpected(*kept);
            removeFilesOnQueue();
            return std::unexpected(RecordingError(L("The recording couldn’t be saved: %@", reason)));
        });
    }
    const auto [plan, writerURL] = m_queue.sync([this] { return std::pair(m_plan, m_writerURL); });
    if (plan && plan->mixAfterRecording && writerURL && *writerURL != m_outputURL)
        return mixInto(*writerURL, plan->channels);
    return m_outputURL;
}

// Runs on the queue behind the last samples. Setting the state to finished turns away whatever
// still comes. Gives the recording's length, at which the writer closes the tracks.
std::expected<MediaFileWriter::Time, RecordingError> ScreenRecorder::finishTracks()
{
    m_state = State::finished;
    // The writer failed during the recording. The reason noted at the time comes before the
    // writer's own description.
    if (!m_writer || m_writer->status() != MediaFileWriter::Status::writing) {
        const QString writerError = m_writer ? m_writer->errorDescription() : QString();
        const QString reason = m_failure && !m_failure->isEmpty() ? *m_failure
            : !writerError.isEmpty()                              ? writerError
                                                                  : L("unknown error");
        if (auto kept = keepBrokenOffRecording(reason))
            return std::unexpected(*kept);
        removeFilesOnQueue();
        return std::unexpected(RecordingError(L("The recording failed: %@", reason)));
    }
    // Without a first picture there is no time zero and so no length, and any sound held for it is
    // given up with the file.
    if (!m_origin || !m_stopTime) {
        m_writer->cancelWriting();
        removeFilesOnQueue();
        return std::unexpected(
            RecordingError(L("No video was captured. Make sure the selected area is visible and try again.")));
    }
    // If the stop falls at 10 s and the last change was at 4 s, at 30 pictures a second the last
    // picture is written again at about 9.967 s, one interval before the end.
    const HostTime end = recordingTime(*m_stopTime);
    m_finalElapsed = seconds(end);
    // The last picture lasts to the end instead of the file stopping at its last change.
    if (!m_lastFrame.isNull() && (!m_lastFrameTime || end - *m_lastFrameTime > m_frameInterval))
        append(m_lastFrame, end - m_frameInterval, true);
    return end;
}

// Saves what a failed writer left behind. Nothing comes back when there is no playable part, and
// the callers then delete the files; otherwise the error returned says where the recording is.
std::optional<RecordingError> ScreenRecorder::keepBrokenOffRecording(const QString& reason)
{
    followMovedFile();
    // The file is written in fragments: what a failed write cut off is only the last of them.
    if (!m_writer || m_writer->status() != MediaFileWriter::Status::failed || !m_origin || !m_writerURL
        || !keepPlayablePart(*m_writerURL))
        return std::nullopt;
    // What was written beside the output takes its name claimed, as a mix would.
    const bool reserved = *m_writerURL != m_outputURL && reserveOutput();
    // If the move fails, the recording stays where it was written, and only the name reserved for
    // it is given back.
    const bool moved = *m_writerURL == m_outputURL || replaceFile(*m_writerURL, m_outputURL);
    if (reserved && !moved)
        dropReservedOutput();
    const QString kept = moved ? m_outputURL : *m_writerURL;
    RecordingError error(L("The recording stopped: %@. What was recorded until then is kept as %@.", reason, kept));
    error.keptFile = kept;
    return error;
}

// Mixes the hidden file's tracks into the output. If that fails, the unmixed recording is moved
// there instead and still counts as success, with its sounds on separate tracks.
std::expected<QString, RecordingError> ScreenRecorder::mixInto(const QString& writerURL, int channels)
{
    const bool reserved = reserveOutput();
    // The mix puts only a complete file in the output's place, and leaves nothing behind when it
    // fails.
    if (m_environment.mix(writerURL, m_outputURL, channels)) {
        // The only copy of the recording until the mix has succeeded, so it is removed no sooner.
        QFile::remove(writerURL);
        return m_outputURL;
    }
    if (auto moved = replaceFile(writerURL, m_outputURL); !moved) {
        if (reserved)
            dropReservedOutput();
        return std::unexpected(RecordingError(
            L("The recording couldn’t be moved into place: %@. It is kept at %@.", moved.error(), writerURL)));
    }
    return m_outputURL;
}

// Marks a file as scratch, with the path the recording is meant for, unless it is that path
// itself. The recovery path, where given, counts as the one meant, so the output can be scratch
// too.
platform::FileClaims::Intent ScreenRecorder::claimFor(const QString& path) const
{
    using Intent = platform::FileClaims::Intent;
    const QString& meant = m_recoveryURL.isEmpty() ? m_outputURL : m_recoveryURL;
    return path == meant ? Intent{} : Intent{Intent::Role::scratch, meant, {}};
}

// True only if this very call took the name. The callers drop a reservation on that answer, and so
// never one that was there before.
bool ScreenRecorder::reserveOutput()
{
    if (!m_outputClaim.isEmpty())
        return false;
    const auto reserved = reserveFile(m_outputURL, claimFor(m_outputURL));
    if (reserved)
        m_outputClaim = *reserved;
    return reserved.has_value();
}

void ScreenRecorder::dropReservedOutput()
{
    QFile::remove(m_outputURL);
    // The exchange empties the field, so the destructor doesn't release this claim a second time.
    platform::FileClaims::release(std::exchange(m_outputClaim, {}));
}

std::optional<int> ScreenRecorder::overflowed()
{
    return m_queue.sync([this] { return m_writer ? m_writer->overflowed() : std::nullopt; });
}

// Runs on the queue, and before each use of the paths that depends on where the file is now. Does
// nothing as long as the writer is still at the known path.
void ScreenRecorder::followMovedFile()
{
    if (!m_writer || !m_writerURL)
        return;
    const QString moved = m_writer->path();
    if (moved == *m_writerURL)
        return;
    const QFileInfo place(moved);
    // The recording was written straight to the output, so the output is simply where the file is
    // now.
    if (*m_writerURL == m_outputURL) {
        m_outputURL = moved;
    } else {
        // The output's name is only claimed when the file comes, so it must be free there now.
        const QFileInfo output(m_outputURL);
        m_outputURL = CaptureNaming::uniqueURL(QUrl::fromLocalFile(place.absolutePath() + u'/'),
                                               output.completeBaseName(), output.suffix())
                          .toLocalFile();
    }
    // The recovery file keeps its name and follows into the new folder.
    if (!m_recoveryURL.isEmpty())
        m_recoveryURL = place.dir().filePath(QFileInfo(m_recoveryURL).fileName());
    // Changed last, because the comparison with the output above needs the old path.
    m_writerURL = moved;
}

QCoro::Task<void> ScreenRecorder::cancel()
{
    QFuture<void> cancelling = QtConcurrent::run(&recorderThreads(), [this] { cancelBlocking(); });
    co_await cancelling;
}

void ScreenRecorder::cancelBlocking()
{
    // With the state finished first, samples still queued are ignored. A start still under way
    // sees it too, and stops the sources it has not yet stored.
    Sources sources = m_queue.sync([this] {
        m_state = State::finished;
        return takeSources();
    });
    sources.stop();
    // The writer is cancelled only after the sources have stopped, and its files are removed after
    // that.
    m_queue.sync([this] {
        if (m_writer)
            m_writer->cancelWriting();
        removeFilesOnQueue();
    });
}

// Called on the queue. The pointer stop uses is cleared under its lock before the sources leave,
// so stop can't reach one about to be destroyed. Moving leaves m_sources empty, so each source is
// handed out once.
ScreenRecorder::Sources ScreenRecorder::takeSources()
{
    std::lock_guard lock(m_runningFramesMutex);
    m_runningFrames = nullptr;
    return std::move(m_sources);
}

void ScreenRecorder::removeFilesOnQueue()
{
    followMovedFile();
    // Without a stored path this recorder has no file of its own, and one that bears the output's
    // name is left alone.
    if (!m_writerURL)
        return;
    QFile::remove(m_outputURL);
    if (*m_writerURL != m_outputURL)
        QFile::remove(*m_writerURL);
}

} // namespace pelmot
