/*
 * Writes one source video as a new file, under a scratch path that takes the destination's place
 * once it is complete. Opening the picture track settles the kept span, which the sound readers,
 * the progress and the closing time all share, so it comes before everything else. Each output
 * track then pairs a reader with an input of the one writer, and a pump per track moves samples
 * between them at the same time. Read failures stay in the readers until the pumps have finished
 * and are turned into the user's text there.
 */
#include "RecordingKit/VideoTranscoder.h"

#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/MediaFileWriter.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/SamplePump.h"
#include "RecordingKit/SoundTrackReader.h"
#include "RecordingKit/VideoTrackReader.h"
#include "RecordingKit/WriterTrackInput.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace pelmot {

using namespace media;

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// What failed, with the reason as the library gave it.
RecordingError failure(const QString& what, const QString& reason) { return RecordingError(withDetail(what, reason)); }

bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    // Compares the files themselves, so a link or another spelling of the path is recognised. It
    // reports an error and false when a file can't be examined, such as a destination that doesn't
    // exist yet; the paths then decide.
    if (std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error))
        return true;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

MediaFileWriter::Time nanoseconds(double seconds)
{
    // Rounded to the nearest nanosecond rather than cut off: 1.5 s becomes 1,500,000,000.
    return MediaFileWriter::Time(std::llround(seconds * 1e9));
}

int64_t roundedFrameRate(const AVStream* stream)
{
    const auto fps = MediaInput::frameRate(stream);
    // The encoder settings take a whole rate, so 29.97 becomes 30; a stream that states no rate
    // counts as 30 too.
    return fps ? int64_t(std::round(*fps)) : 30;
}

// A quarter turn lays the stored picture on its side: its linear part has zeros on the diagonal.
bool isQuarterTurn(const std::optional<MediaInput::DisplayMatrix>& matrix)
{
    return matrix && (*matrix)[0] == 0 && (*matrix)[4] == 0 && (*matrix)[1] != 0;
}

int channelCount(const AVStream* stream)
{
    // Six channels come down to two, while one, or a count of zero, gives mono.
    return stream->codecpar->ch_layout.nb_channels < 2 ? 1 : 2;
}

// One track of the new file: where its samples come from and where they go.
struct Track {
    std::shared_ptr<SampleOutput> reader;
    std::shared_ptr<WriterTrackInput> input;
};

// Serves a single run: the tracks, pumps and readers gather in members that are not cleared, so a
// second run would add to the first's.
class Transcode {
public:
    Transcode(QString source, QString destination, const VideoTranscoder::Request& request)
        : m_source(std::move(source)), m_destination(std::move(destination)), m_request(request)
    {
    }

    std::expected<void, RecordingError> run();

private:
    std::expected<void, RecordingError> openSource();
    std::expected<void, RecordingError> addTracks();
    std::expected<void, RecordingError> pumpAll();
    std::optional<RecordingError> readFailure() const;
    void reportProgress(std::chrono::nanoseconds timeInFile);
    bool cancelled() const { return m_request.stop.stop_requested(); }

    QString m_source;
    QString m_destination;
    // Held by reference, so the caller's request has to outlive this object.
    const VideoTranscoder::Request& m_request;

    std::shared_ptr<VideoTrackReader> m_video;
    std::vector<std::shared_ptr<SoundTrackReader>> m_sound;
    // Start and end are times in the source; subtracting the offset turns a source time into a
    // time in the new file.
    KeptSpan m_span;
    std::vector<Track> m_tracks;
    std::vector<std::unique_ptr<SamplePump>> m_pumps;
    // Last, so that its thread, which tells the tracks' inputs and through them the pumps of room,
    // ends before they go.
    std::unique_ptr<MediaFileWriter> m_writer;
};

std::expected<void, RecordingError> Transcode::openSource()
{
    const bool passthrough = std::holds_alternative<VideoTranscoder::Passthrough>(m_request.video);
    auto video = VideoTrackReader::open(
        m_source, passthrough ? VideoTrackReader::Mode::packets : VideoTrackReader::Mode::pictures, m_request.stop);
    if (!video)
        return std::unexpected(RecordingError(video.error()));
    m_video = std::move(*video);
    // An unknown length counts as zero, which makes the range empty and ends the export below.
    const double duration = m_video->input().durationSeconds().value_or(0);
    double start = 0;
    double end = duration;
    // The range is cut to what the source has: 10 to 15 s of a 12 s video becomes 10 to 12 s.
    if (const auto& range = m_request.timeRange) {
        start = std::max(0.0, range->start);
        end = std::min(duration, range->end());
    }
    // Put as a negation so that an end that is not a number is refused as well.
    if (!(end > start))
        return std::unexpected(RecordingError(L("The selected range is empty.")));
    // The span is read only after this call, which settles it: a copy may have to begin at a key
    // frame before the start.
    m_video->begin(start, end);
    m_span = m_video->span();
    return {};
}

std::expected<void, RecordingError> Transcode::addTracks()
{
    const RecordingError unsupported(L("This video’s format can’t be exported."));
    const AVStream* stream = m_video->stream();
    const auto matrix = MediaInput::displayMatrix(stream);
    // Points into `matrix`, so it is good only until this method returns; null means the picture
    // has no turn to record.
    const int32_t* turn = matrix ? matrix->data() : nullptr;
    if (std::holds_alternative<VideoTranscoder::Passthrough>(m_request.video)) {
        if (!m_writer->addCopiedVideoInput(stream->codecpar, stream->time_base.num, stream->time_base.den, turn))
            return std::unexpected(unsupported);
        m_tracks.push_back({m_video, std::make_shared<WriterTrackInput>(*m_writer, WriterTrackInput::Kind::packets)});
    } else {
        const auto& reencode = std::get<VideoTranscoder::Reencode>(m_request.video);
        // The size asked for is the picture as shown; the encoder receives it as stored.
        const bool turned = isQuarterTurn(matrix);
        // A picture shown as 1080 × 1920 with a quarter turn is encoded as 1920 × 1080, and `turn`
        // lays it upright again on playback.
        const VideoEncoderSettings settings = EncoderSettings::video(
            reencode.codec, turned ? reencode.height : reencode.width, turned ? reencode.width : reencode.height,
            roundedFrameRate(stream), reencode.bitsPerPixel);
        if (!m_writer->addVideoInput(settings, false, turn))
            return std::unexpected(unsupported);
        m_tracks.push_back({m_video, std::make_shared<WriterTrackInput>(*m_writer, WriterTrackInput::Kind::pictures)});
    }

    const std::vector<AVStream*> streams = m_video->input().audioStreams();
    if (std::holds_alternative<VideoTranscoder::Drop>(m_request.audio) || streams.empty())
        return {};
    // Mixed, every track goes into one; kept, each into its own.
    std::vector<std::vector<int>> groups;
    // With sound streams 1 and 2, a mix gives the one group {1, 2} and keeping them gives {1} and
    // {2}.
    const auto* mix = std::get_if<VideoTranscoder::Mix>(&m_request.audio);
    for (const AVStream* audio : streams) {
        if (mix && !groups.empty())
            groups.front().push_back(audio->index);
        else
            groups.push_back({audio->index});
    }
    for (const std::vector<int>& group : groups) {
        // A kept group holds one stream, so its first stream speaks for the whole group.
        const int channels = mix ? int(mix->channels) : channelCount(m_video->input().context()->streams[group.front()]);
        const std::optional<int> input = m_writer->addAudioInput(EncoderSettings::aac(channels));
        if (!input)
            return std::unexpected(unsupported);
        // Takes the span the picture reader found, not the range asked for, so that sound and
        // pictures share one start even when a copy begins early.
        auto reader = SoundTrackReader::open(m_source, group, channels, mix != nullptr, m_span, m_request.stop);
        if (!reader)
            return std::unexpected(RecordingError(reader.error()));
        m_sound.push_back(std::move(*reader));
        m_tracks.push_back(
            {m_sound.back(), std::make_shared<WriterTrackInput>(*m_writer, WriterTrackInput::Kind::sound, *input)});
    }
    return {};
}

void Transcode::reportProgress(std::chrono::nanoseconds timeInFile)
{
    if (!m_request.progress)
        return;
    // Back from file time to source time: with a span of 10 to 20 s and an offset of 10, a sample
    // at 2.5 s is 12.5 s in the source and reports 0.25. The clamp keeps samples outside the span
    // within 0 to 1.
    const double time = std::chrono::duration<double>(timeInFile).count() + m_span.offset;
    m_request.progress(std::clamp((time - m_span.start) / (m_span.end - m_span.start), 0.0, 1.0));
}

std::optional<RecordingError> Transcode::readFailure() const
{
    // The pictures' failure comes first, then that of the earliest sound track that has one; later
    // ones are not reported.
    std::optional<TrackReadFailure> found = m_video->failure();
    for (const auto& sound : m_sound)
        if (!found)
            found = sound->failure();
    if (!found)
        return std::nullopt;
    return found->unreadable ? failure(L("Can’t read %@", fileName(m_source)), found->detail)
                             : failure(L("Can’t export the video"), found->detail);
}

// One pump a track, all at once; the pictures' pump tells the progress.
std::expected<void, RecordingError> Transcode::pumpAll()
{
    for (const Track& track : m_tracks) {
        std::function<void(std::chrono::nanoseconds)> onSample;
        if (track.reader == m_video)
            onSample = [this](std::chrono::nanoseconds time) { reportProgress(time); };
        m_pumps.push_back(std::make_unique<SamplePump>(track.reader, track.input, std::move(onSample)));
    }
    // All pumps are started before the first wait; waiting in the same loop would run the tracks
    // one after another.
    std::vector<QFuture<void>> running;
    for (const auto& pump : m_pumps)
        running.push_back(pump->run());
    for (QFuture<void>& pump : running)
        pump.waitForFinished();

    // Asked before the failures, and needed even without one: a stopped picture reader ends as if
    // at the end of its track, so a cut-off file would otherwise pass as complete.
    if (cancelled())
        return std::unexpected(RecordingError(L("The export was cancelled.")));
    if (const auto failed = readFailure())
        return std::unexpected(*failed);
    if (m_writer->status() != MediaFileWriter::Status::writing)
        return std::unexpected(failure(L("Can’t export the video"), m_writer->errorDescription()));
    return {};
}

std::expected<void, RecordingError> Transcode::run()
{
    if (sameFile(m_source, m_destination))
        return std::unexpected(RecordingError(L("The video can’t be written over itself.")));
    if (auto opened = openSource(); !opened)
        return opened;
    const QString scratch = hiddenPathBeside(m_destination, QStringLiteral("mp4"));
    using Intent = platform::FileClaims::Intent;
    auto writer = MediaFileWriter::create(scratch, MediaFileWriter::Layout::indexFirst,
                                          Intent{Intent::Role::scratch, m_destination, m_source});
    if (!writer)
        return std::unexpected(failure(L("Can’t write %@", fileName(m_destination)), writer.error()));
    m_writer = std::move(*writer);
    auto result = addTracks();
    if (result) {
        // Set once all tracks are added and before writing starts, as the callback walks
        // `m_tracks` from the writer's thread and the list must not change under it.
        m_writer->setOnRoom([this] {
            for (const Track& track : m_tracks)
                track.input->roomFreed();
        });
        if (!m_writer->startWriting())
            result = std::unexpected(failure(L("Can’t write %@", fileName(m_destination)), m_writer->errorDescription()));
    }
    if (result)
        result = pumpAll();
    // Failures from adding tracks, starting and pumping all meet here, so the writer is cancelled
    // in one place and the first error is the one returned.
    if (!result) {
        m_writer->cancelWriting();
        return result;
    }
    // The end is given in file time: a span ending at 20 s with an offset of 10 closes the file at
    // 10 s.
    m_writer->finishWriting(nanoseconds(m_span.end - m_span.offset));
    if (m_writer->status() != MediaFileWriter::Status::completed) {
        QFile::remove(scratch);
        return std::unexpected(failure(L("Can’t finish %@", fileName(m_destination)), m_writer->errorDescription()));
    }
    // The earlier file goes only now, when its replacement is complete.
    if (auto moved = replaceFile(scratch, m_destination); !moved) {
        QFile::remove(scratch);
        return std::unexpected(failure(L("Can’t finish %@", fileName(m_destination)), moved.error()));
    }
    // The last sample may report less than 1, so the full value is sent here, after the
    // destination has been replaced.
    if (m_request.progress)
        m_request.progress(1.0);
    return {};
}

} // namespace

std::expected<void, RecordingError> VideoTranscoder::transcode(const QString& source, const QString& destination,
                                                               const Request& request)
{
    return Transcode(source, destination, request).run();
}

std::expected<void, RecordingError> VideoTranscoder::mixSound(const QString& source, const QString& destination,
                                                              int channels)
{
    // The defaults do the rest: the whole length, the pictures copied, no progress and a stop
    // token that can't be triggered.
    Request request;
    request.audio = Mix{channels};
    return transcode(source, destination, request);
}

} // namespace pelmot
