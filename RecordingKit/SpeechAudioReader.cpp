/*
 * Decodes the sound tracks of a file side by side and mixes them into one mono stream handed to a
 * sink. read() gives each audio packet to its track's decoder; the frames go through the track's
 * resampler into a shared mixer, at the place the track has reached. After each packet, what every
 * track has passed goes to the sink. At the end of the file the decoders and resamplers are
 * emptied before the last flush.
 */
#include "RecordingKit/SpeechAudioReader.h"

#include "RecordingKit/AudioMixer.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/SpeechRecognizer.h"

#include <cmath>
#include <optional>

namespace pelmot {

using namespace media;

namespace {

constexpr int rate = SpeechRecognizer::sampleRate;

struct Track {
    // Borrowed from the open input, which must outlive the track.
    AVStream* stream = nullptr;
    CodecPointer decoder;
    ResamplePointer resampler;
    // Where the track's next sample goes, counted at `rate`; empty until the first frame.
    std::optional<int64_t> position;
};

class Reading {
public:
    Reading(std::vector<Track> tracks, const SpeechAudioReader::Sink& sink)
        : m_tracks(std::move(tracks)), m_sink(sink)
    {
    }

    std::expected<void, QString> decode(Track& track, const AVPacket* packet);
    // Mixes in what the track's resampler still holds at the end.
    void drain(Track& track);
    bool flush(bool all);
    std::vector<Track>& tracks() { return m_tracks; }

private:
    std::expected<void, QString> mix(Track& track, const AVFrame* frame);
    void add(Track& track, const std::vector<float>& samples);

    std::vector<Track> m_tracks;
    // Only a reference, so the caller's sink must live as long as the reading.
    const SpeechAudioReader::Sink& m_sink;
    AudioMixer m_mixer{1};
    bool m_stopped = false;
};

std::expected<void, QString> Reading::decode(Track& track, const AVPacket* packet)
{
    if (const int sent = avcodec_send_packet(track.decoder.get(), packet); sent < 0 && packet)
        return {}; // a damaged packet costs its own sound only
    FramePointer frame(av_frame_alloc());
    // One packet may yield several frames or none. The null packet sent at the end makes the
    // decoder give up the frames it holds back.
    while (avcodec_receive_frame(track.decoder.get(), frame.get()) == 0)
        if (auto mixed = mix(track, frame.get()); !mixed)
            return mixed;
    return {};
}

std::expected<void, QString> Reading::mix(Track& track, const AVFrame* frame)
{
    if (!track.resampler) {
        track.resampler = floatResampler(frame, 1, rate);
        if (!track.resampler)
            return std::unexpected(QStringLiteral("cannot convert the sound of track %1").arg(track.stream->index));
    }
    // Only the first frame's stamp places the track; add() then moves on by the samples produced.
    // A stamp of 48000 in units of 1/48000 s is one second, so position 16000. A missing or
    // negative stamp starts at 0.
    if (!track.position) {
        const int64_t stamp = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
        track.position = std::max<int64_t>(0, std::llround(double(stamp) * av_q2d(track.stream->time_base) * rate));
    }
    add(track, resample(track.resampler.get(), frame->extended_data, frame->nb_samples, 1));
    return {};
}

void Reading::drain(Track& track)
{
    if (track.resampler && track.position)
        add(track, resample(track.resampler.get(), nullptr, 0, 1));
}

void Reading::add(Track& track, const std::vector<float>& samples)
{
    if (samples.empty())
        return;
    m_mixer.add(*track.position, samples.data(), int(samples.size()));
    *track.position += int64_t(samples.size());
}

// Hands on what every track has passed, so a slow track is never mixed in after the fact.
bool Reading::flush(bool all)
{
    int64_t until = m_mixer.end();
    // With tracks at 16000 and 12000, only samples before 12000 go out. A track without a frame
    // yet counts as 0 and holds everything back until its first frame or the final flush.
    if (!all)
        for (const Track& track : m_tracks)
            until = std::min(until, track.position.value_or(0));
    m_mixer.flush(until, [this](int64_t, const float* samples, int frames) {
        // Should one flush bring several blocks, none reaches the sink after it has refused one.
        if (!m_stopped && !m_sink(std::span(samples, std::size_t(frames))))
            m_stopped = true;
    });
    return !m_stopped;
}

} // namespace

std::expected<void, QString> SpeechAudioReader::read(const QString& path, const Sink& sink)
{
    auto input = MediaInput::open(path);
    if (!input)
        return std::unexpected(input.error());
    std::vector<Track> tracks;
    for (AVStream* stream : input->audioStreams()) {
        CodecPointer decoder = MediaInput::openDecoder(stream);
        if (!decoder)
            return std::unexpected(QStringLiteral("no decoder for track %1").arg(stream->index));
        tracks.push_back({stream, std::move(decoder), nullptr, std::nullopt});
    }
    if (tracks.empty())
        return {};
    Reading reading(std::move(tracks), sink);
    PacketPointer packet(av_packet_alloc());
    int result = 0;
    while ((result = input->readPacket(packet.get())) == 0) {
        for (Track& track : reading.tracks())
            if (track.stream->index == packet->stream_index)
                if (auto decoded = reading.decode(track, packet.get()); !decoded)
                    return std::unexpected(decoded.error());
        av_packet_unref(packet.get());
        // A refusal by the sink ends the reading as a success; the caller has to remember that it
        // refused.
        if (!reading.flush(false))
            return {};
    }
    if (result != AVERROR_EOF)
        return std::unexpected(describe(result));
    for (const Track& track : reading.tracks())
        if (auto missing = input->missingEnd(track.stream))
            return std::unexpected(*missing);
    for (Track& track : reading.tracks()) {
        // The decoder is emptied first, because its last frames still pass through the resampler
        // that drain() then empties.
        if (auto decoded = reading.decode(track, nullptr); !decoded)
            return std::unexpected(decoded.error());
        reading.drain(track);
    }
    reading.flush(true);
    return {};
}

std::expected<bool, QString> SpeechAudioReader::hasSound(const QString& path)
{
    // The container's header lists the tracks; probing the streams would decode pictures for nothing.
    auto input = MediaInput::open(path, MediaInput::Decoding::firstPictures);
    if (!input)
        return std::unexpected(input.error());
    return !input->audioStreams().empty();
}

} // namespace pelmot
