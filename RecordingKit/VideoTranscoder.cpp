#include "RecordingKit/VideoTranscoder.h"

#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "RecordingKit/AudioMixer.h"
#include "RecordingKit/EncoderSettings.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/MediaFileWriter.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

namespace pelmot {

using namespace media;
using namespace std::chrono_literals;

namespace {

constexpr int sampleRate = 48000;

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// What failed, with the reason as the library gave it.
RecordingError failure(const QString& what, const QString& reason) { return RecordingError(withDetail(what, reason)); }

bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    if (std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error))
        return true;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

MediaFileWriter::Time nanoseconds(double seconds)
{
    return MediaFileWriter::Time(std::llround(seconds * 1e9));
}

double seconds(int64_t timestamp, AVRational base)
{
    return double(timestamp) * av_q2d(base);
}

int64_t roundedFrameRate(const AVStream* stream)
{
    const auto fps = MediaInput::frameRate(stream);
    return fps ? int64_t(std::round(*fps)) : 30;
}

// A quarter turn lays the stored picture on its side: its linear part has zeros on the diagonal.
bool isQuarterTurn(const std::optional<MediaInput::DisplayMatrix>& matrix)
{
    return matrix && (*matrix)[0] == 0 && (*matrix)[4] == 0 && (*matrix)[1] != 0;
}

int channelCount(const AVStream* stream)
{
    return stream->codecpar->ch_layout.nb_channels < 2 ? 1 : 2;
}

// One audio track of the source on its way to the writer: decoded, then converted to
// interleaved float at the writer's rate and channel count.
struct AudioSource {
    AVStream* stream = nullptr;
    CodecPointer decoder;
    ResamplePointer resampler;
    int channels = 2;
    int writerInput = 0;
    // The next converted sample's place in the new file, counted at the writer's rate; set by
    // the first decoded block.
    std::optional<int64_t> position;
    bool finished = false;
};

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
    bool readPacket(AVPacket* packet);
    bool handleVideoPacket(AVPacket* packet);
    bool decodeVideo(AVPacket* packet);
    bool appendPicture(const AVFrame& frame, double time);
    bool decodeAudio(AudioSource& source, AVPacket* packet);
    bool appendSamples(AudioSource& source, const AVFrame* frame);
    bool appendConverted(AudioSource& source, const std::vector<float>& converted);
    bool deliverAudio(int input, const float* samples, int frames, int64_t position);
    void flushMix(bool all);
    template <typename Ready>
    bool waitFor(Ready&& ready);
    void reportProgress(double time);
    bool allAudioPastEnd() const;
    bool cancelled() const { return m_request.stop.stop_requested(); }

    QString m_source;
    QString m_destination;
    const VideoTranscoder::Request& m_request;

    std::optional<MediaInput> m_input;
    AVStream* m_video = nullptr;
    std::vector<AudioSource> m_audio;
    // The kept part of the source, in its seconds; `m_offset` is the source time that becomes
    // zero in the new file: the range's start, or for copied video the key frame at or before it.
    double m_start = 0;
    double m_end = 0;
    double m_offset = 0;
    bool m_passthrough = true;

    std::unique_ptr<MediaFileWriter> m_writer;
    std::unique_ptr<PictureDecoder> m_videoDecoder;
    bool m_videoDone = false;
    std::optional<int64_t> m_copyOffset;
    std::optional<AudioMixer> m_mixer;
    QString m_failure;
};

std::expected<void, RecordingError> Transcode::openSource()
{
    auto input = MediaInput::open(m_source);
    if (!input)
        return std::unexpected(RecordingError(input.error()));
    m_input.emplace(std::move(*input));
    const double duration = m_input->durationSeconds().value_or(0);
    m_start = 0;
    m_end = duration;
    if (const auto& range = m_request.timeRange) {
        m_start = std::max(0.0, range->start);
        m_end = std::min(duration, range->end());
    }
    if (!(m_end > m_start))
        return std::unexpected(RecordingError(L("The selected range is empty.")));
    m_video = m_input->firstVideoStream();
    if (!m_video)
        return std::unexpected(RecordingError(L("%@ has no video.", fileName(m_source))));
    m_offset = m_start;
    m_passthrough = std::holds_alternative<VideoTranscoder::Passthrough>(m_request.video);
    return {};
}

std::expected<void, RecordingError> Transcode::addTracks()
{
    const RecordingError unsupported(L("This video’s format can’t be exported."));
    const auto matrix = MediaInput::displayMatrix(m_video);
    const int32_t* turn = matrix ? matrix->data() : nullptr;
    if (m_passthrough) {
        if (!m_writer->addCopiedVideoInput(m_video->codecpar, m_video->time_base.num, m_video->time_base.den, turn))
            return std::unexpected(unsupported);
    } else {
        const auto& reencode = std::get<VideoTranscoder::Reencode>(m_request.video);
        // The size asked for is the picture as shown; the encoder receives it as stored.
        const bool turned = isQuarterTurn(matrix);
        const VideoEncoderSettings settings = EncoderSettings::video(
            reencode.codec, turned ? reencode.height : reencode.width, turned ? reencode.width : reencode.height,
            roundedFrameRate(m_video), reencode.bitsPerPixel);
        m_videoDecoder = PictureDecoder::open(m_video);
        if (!m_videoDecoder || !m_writer->addVideoInput(settings, false, turn))
            return std::unexpected(unsupported);
    }

    const std::vector<AVStream*> streams = m_input->audioStreams();
    if (std::holds_alternative<VideoTranscoder::Drop>(m_request.audio) || streams.empty())
        return {};
    const auto* mix = std::get_if<VideoTranscoder::Mix>(&m_request.audio);
    std::optional<int> mixInput;
    if (mix) {
        mixInput = m_writer->addAudioInput(EncoderSettings::aac(mix->channels));
        if (!mixInput)
            return std::unexpected(unsupported);
        m_mixer.emplace(int(mix->channels));
    }
    for (AVStream* stream : streams) {
        AudioSource source;
        source.stream = stream;
        source.decoder = MediaInput::openDecoder(stream);
        source.channels = mix ? int(mix->channels) : channelCount(stream);
        const std::optional<int> input = mix ? mixInput : m_writer->addAudioInput(EncoderSettings::aac(source.channels));
        if (!source.decoder || !input)
            return std::unexpected(unsupported);
        source.writerInput = *input;
        m_audio.push_back(std::move(source));
    }
    return {};
}

template <typename Ready>
bool Transcode::waitFor(Ready&& ready)
{
    // The writer's queue is short; offline work waits for room instead of dropping.
    while (!ready()) {
        if (m_writer->status() != MediaFileWriter::Status::writing || cancelled())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void Transcode::reportProgress(double time)
{
    if (m_request.progress)
        m_request.progress(std::clamp((time - m_start) / (m_end - m_start), 0.0, 1.0));
}

bool Transcode::handleVideoPacket(AVPacket* packet)
{
    if (!m_passthrough)
        return decodeVideo(packet);
    if (packet->pts == AV_NOPTS_VALUE)
        return true;
    const double time = seconds(packet->pts, m_video->time_base);
    if (!m_copyOffset) {
        // Copying can only begin on a key frame: the one the seek found at or before the range,
        // where the new file then starts.
        if (!(packet->flags & AV_PKT_FLAG_KEY))
            return true;
        m_offset = std::min(time, m_start);
        m_copyOffset = av_rescale_q(std::llround(m_offset * AV_TIME_BASE), AV_TIME_BASE_Q, m_video->time_base);
    }
    if (time >= m_end - 1e-9) {
        m_videoDone = true;
        return true;
    }
    packet->pts -= *m_copyOffset;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= *m_copyOffset;
    if (!waitFor([this] { return m_writer->isVideoReady(); }) || !m_writer->appendVideoPacket(packet))
        return false;
    reportProgress(time);
    return true;
}

bool Transcode::decodeVideo(AVPacket* packet)
{
    return m_videoDecoder->decode(packet, [this](const AVFrame& frame, double time) {
        if (m_videoDone)
            return true;
        if (time >= m_end - 1e-9) {
            m_videoDone = true;
            return true;
        }
        return appendPicture(frame, time);
    });
}

bool Transcode::appendPicture(const AVFrame& frame, double time)
{
    const QImage image = m_videoDecoder->image(frame);
    if (image.isNull()) {
        m_failure = QStringLiteral("cannot convert a %1×%2 picture").arg(frame.width).arg(frame.height);
        return false;
    }
    if (!waitFor([this] { return m_writer->isVideoReady(); })
        || !m_writer->appendFrame(image, nanoseconds(time - m_offset)))
        return false;
    reportProgress(time);
    return true;
}

bool Transcode::decodeAudio(AudioSource& source, AVPacket* packet)
{
    if (avcodec_send_packet(source.decoder.get(), packet) < 0 && packet)
        return true;
    FramePointer frame(av_frame_alloc());
    while (avcodec_receive_frame(source.decoder.get(), frame.get()) == 0)
        if (!source.finished && !appendSamples(source, frame.get()))
            return false;
    return true;
}

bool Transcode::appendSamples(AudioSource& source, const AVFrame* frame)
{
    if (!source.resampler) {
        source.resampler = floatResampler(frame, source.channels, sampleRate);
        if (!source.resampler) {
            m_failure = QStringLiteral("cannot convert the sound of track %1").arg(source.stream->index);
            return false;
        }
    }
    if (!source.position) {
        const int64_t stamp = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
        source.position = std::llround((seconds(stamp, source.stream->time_base) - m_offset) * sampleRate);
    }
    return appendConverted(source, resample(source.resampler.get(), frame->extended_data, frame->nb_samples,
                                            source.channels));
}

bool Transcode::appendConverted(AudioSource& source, const std::vector<float>& converted)
{
    const int frames = int(converted.size()) / source.channels;
    if (frames <= 0)
        return true;
    const int64_t endPosition = std::llround((m_end - m_offset) * sampleRate);
    // Only what lies inside the range is written.
    const int64_t first = std::max<int64_t>(0, -*source.position);
    const int64_t last = std::min<int64_t>(frames, endPosition - *source.position);
    const int64_t position = *source.position;
    *source.position += frames;
    if (*source.position >= endPosition)
        source.finished = true;
    if (last <= first)
        return true;
    return deliverAudio(source.writerInput, converted.data() + first * source.channels, int(last - first),
                        position + first);
}

bool Transcode::deliverAudio(int input, const float* samples, int frames, int64_t position)
{
    if (m_mixer) {
        m_mixer->add(position, samples, frames);
        flushMix(false);
        return m_writer->status() == MediaFileWriter::Status::writing;
    }
    return waitFor([&] { return m_writer->isAudioReady(input); })
        && m_writer->appendAudio(input, samples, frames, MediaFileWriter::Time(position * 1'000'000'000LL / sampleRate));
}

void Transcode::flushMix(bool all)
{
    int64_t until = m_mixer->end();
    if (!all)
        for (const AudioSource& source : m_audio)
            if (!source.finished)
                until = std::min(until, source.position.value_or(0));
    m_mixer->flush(until, [this](int64_t position, const float* samples, int frames) {
        if (waitFor([this] { return m_writer->isAudioReady(0); }))
            m_writer->appendAudio(0, samples, frames, MediaFileWriter::Time(position * 1'000'000'000LL / sampleRate));
    });
}

bool Transcode::allAudioPastEnd() const
{
    return std::ranges::all_of(m_audio, [](const AudioSource& source) { return source.finished; });
}

std::expected<void, RecordingError> Transcode::pumpAll()
{
    // Start near the range: at the key frame before it, so the picture on screen when it begins can
    // be decoded.
    if (m_start > 0)
        m_input->seekBefore(m_video, m_start);
    if (m_videoDecoder)
        m_videoDecoder->startAt(m_start);
    PacketPointer packet(av_packet_alloc());
    while (!(m_videoDone && allAudioPastEnd())) {
        if (cancelled())
            return std::unexpected(RecordingError(L("The export was cancelled.")));
        const int read = av_read_frame(m_input->context(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return std::unexpected(failure(L("Can’t read %@", fileName(m_source)), describe(read)));
        bool going = true;
        if (packet->stream_index == m_video->index && !m_videoDone)
            going = handleVideoPacket(packet.get());
        for (AudioSource& source : m_audio)
            if (packet->stream_index == source.stream->index && !source.finished)
                going = going && decodeAudio(source, packet.get());
        av_packet_unref(packet.get());
        if (!going)
            break;
    }
    if (m_writer->status() == MediaFileWriter::Status::writing && !cancelled()) {
        if (!m_passthrough && !m_videoDone)
            decodeVideo(nullptr);
        for (AudioSource& source : m_audio) {
            if (!source.finished)
                decodeAudio(source, nullptr);
            if (!source.finished && source.resampler && source.position)
                appendConverted(source, resample(source.resampler.get(), nullptr, 0, source.channels));
            source.finished = true;
        }
        if (m_mixer)
            flushMix(true);
    }
    if (cancelled())
        return std::unexpected(RecordingError(L("The export was cancelled.")));
    if (m_writer->status() != MediaFileWriter::Status::writing || !m_failure.isEmpty())
        return std::unexpected(failure(L("Can’t export the video"),
                                       m_failure.isEmpty() ? m_writer->errorDescription() : m_failure));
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
    if (result && !m_writer->startWriting())
        result = std::unexpected(failure(L("Can’t write %@", fileName(m_destination)), m_writer->errorDescription()));
    if (result)
        result = pumpAll();
    if (!result) {
        m_writer->cancelWriting();
        return result;
    }
    m_writer->finishWriting(nanoseconds(m_end - m_offset));
    if (m_writer->status() != MediaFileWriter::Status::completed) {
        QFile::remove(scratch);
        return std::unexpected(failure(L("Can’t finish %@", fileName(m_destination)), m_writer->errorDescription()));
    }
    // The earlier file goes only now, when its replacement is complete.
    if (auto moved = replaceFile(scratch, m_destination); !moved) {
        QFile::remove(scratch);
        return std::unexpected(failure(L("Can’t finish %@", fileName(m_destination)), moved.error()));
    }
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

} // namespace pelmot
