/*
 * Turns the packets of a media file into timed blocks of float sound, pulled one at a time. While
 * no block is ready, copyNextSample reads packet after packet; each is decoded, converted and cut
 * to the span, then queued directly or by way of the mixer. At the end of the file or span, what
 * the decoders, converters and mixer still hold is drained into the same queue. A failure also
 * ends the reading, so failure() has to be asked to tell it from a normal end.
 */
#include "RecordingKit/SoundTrackReader.h"

#include "Localization/L10n.h"

#include <algorithm>
#include <cmath>

namespace pelmot {

using namespace media;

SoundTrackReader::SoundTrackReader(MediaInput input, int channels, bool mix, const KeptSpan& span, std::stop_token stop)
    : m_input(std::move(input)), m_channels(channels), m_span(span), m_stop(std::move(stop))
{
    if (mix)
        m_mixer.emplace(channels);
}

std::expected<std::unique_ptr<SoundTrackReader>, QString>
SoundTrackReader::open(const QString& source, const std::vector<int>& streamIndexes, int channels, bool mix,
                       const KeptSpan& span, std::stop_token stop)
{
    auto input = MediaInput::open(source);
    if (!input)
        return std::unexpected(input.error());
    // Read from where the pictures are, the key frame before the range, so that the sound of the
    // whole new file is there.
    if (span.start > 0)
        if (const AVStream* video = input->firstVideoStream())
            input->seekBefore(video, span.start);
    // The input moves into the reader first, so that the stream pointers kept in the tracks come
    // from the context the reader owns.
    std::unique_ptr<SoundTrackReader> reader(new SoundTrackReader(std::move(*input), channels, mix, span, std::move(stop)));
    for (const int index : streamIndexes) {
        Track track;
        track.stream = reader->m_input.context()->streams[index];
        track.decoder = MediaInput::openDecoder(track.stream);
        if (!track.decoder)
            return std::unexpected(L("This video’s format can’t be exported."));
        reader->m_tracks.push_back(std::move(track));
    }
    return reader;
}

std::optional<MediaSample> SoundTrackReader::copyNextSample()
{
    // One packet may yield no block: it can belong to another stream, stay in the decoder, lie
    // outside the span or wait in the mixer.
    while (m_ready.empty() && !m_ended && !m_stop.stop_requested())
        readMore();
    // Blocks queued before an end or a failure are still handed out; after a stop request they are
    // not.
    if (m_ready.empty() || m_stop.stop_requested())
        return std::nullopt;
    MediaSample next = std::move(m_ready.front());
    m_ready.pop_front();
    return next;
}

void SoundTrackReader::readMore()
{
    // Once each track has passed the span's end, the rest of the file is left unread.
    if (allFinished()) {
        finish();
        return;
    }
    PacketPointer packet(av_packet_alloc());
    const int read = m_input.readPacket(packet.get());
    if (read == AVERROR_EOF) {
        // A track that breaks off early is reported as a failure instead of passing for a shorter
        // one.
        if (auto missing = missingEnd()) {
            m_failure = TrackReadFailure{false, *missing};
            m_ended = true;
            return;
        }
        finish();
        return;
    }
    if (read < 0) {
        m_failure = TrackReadFailure{true, describe(read)};
        m_ended = true;
        return;
    }
    for (Track& track : m_tracks)
        if (packet->stream_index == track.stream->index && !track.finished)
            decode(track, packet.get());
}

void SoundTrackReader::decode(Track& track, const AVPacket* packet)
{
    // A packet the decoder refuses is skipped and reading goes on. A null packet starts draining,
    // and the frames still held are received below whatever the call returns.
    if (avcodec_send_packet(track.decoder.get(), packet) < 0 && packet)
        return;
    FramePointer frame(av_frame_alloc());
    while (avcodec_receive_frame(track.decoder.get(), frame.get()) == 0 && !m_failure)
        if (!track.finished)
            convert(track, frame.get());
}

void SoundTrackReader::convert(Track& track, const AVFrame* frame)
{
    if (!track.resampler) {
        track.resampler = floatResampler(frame, m_channels, sampleRate);
        if (!track.resampler) {
            m_failure = TrackReadFailure{false, QStringLiteral("cannot convert the sound of track %1").arg(track.stream->index)};
            m_ended = true;
            return;
        }
    }
    // Only the first frame's stamp places the track; from there keep() counts samples. With a time
    // base of 1/48000, stamp 48000 and offset 1.5 s give (1.0 - 1.5) * 48000 = -24000, so the
    // first 24000 samples fall before the new file. A missing stamp counts as 0.
    if (!track.position) {
        const int64_t stamp = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
        track.position = std::llround((double(stamp) * av_q2d(track.stream->time_base) - m_span.offset) * sampleRate);
    }
    keep(track, resample(track.resampler.get(), frame->extended_data, frame->nb_samples, m_channels));
}

void SoundTrackReader::keep(Track& track, const std::vector<float>& converted)
{
    const int frames = int(converted.size()) / m_channels;
    if (frames <= 0)
        return;
    // With end 5 s and offset 2 s, endPosition is 144000. A block of 1024 frames at -300 keeps
    // frames 300 to 1023, placed at 0; one at 143500 keeps its first 500 and finishes the track.
    const int64_t endPosition = std::llround((m_span.end - m_span.offset) * sampleRate);
    // Only what lies inside the span is handed on.
    const int64_t first = std::max<int64_t>(0, -*track.position);
    const int64_t last = std::min<int64_t>(frames, endPosition - *track.position);
    const int64_t position = *track.position;
    *track.position += frames;
    if (*track.position >= endPosition)
        track.finished = true;
    // Checked after the position has advanced, so that sound outside the span still counts towards
    // the place of what follows.
    if (last <= first)
        return;
    const float* kept = converted.data() + first * m_channels;
    if (!m_mixer) {
        hand(position + first, kept, int(last - first));
        return;
    }
    m_mixer->add(position + first, kept, int(last - first));
    flushMix(false);
}

void SoundTrackReader::hand(int64_t position, const float* samples, int frames)
{
    auto block = std::make_shared<SoundBlock>();
    block->samples.assign(samples, samples + std::ptrdiff_t(frames) * m_channels);
    block->frames = frames;
    // Computed from the absolute position, not summed over blocks, so rounding never builds up:
    // 24000 gives 500,000,000 ns.
    m_ready.push_back(MediaSample{std::chrono::nanoseconds(position * 1'000'000'000LL / sampleRate), std::move(block)});
}

// The mix goes on only as far as every unfinished track has come.
void SoundTrackReader::flushMix(bool all)
{
    int64_t until = m_mixer->end();
    // With unfinished tracks at 9600 and 4800, the mix goes out up to 4800 at most. A track
    // without a position yet counts as 0 and holds it all back; a finished one no longer does.
    if (!all)
        for (const Track& track : m_tracks)
            if (!track.finished)
                until = std::min(until, track.position.value_or(0));
    m_mixer->flush(until, [this](int64_t position, const float* samples, int frames) { hand(position, samples, frames); });
}

// What the decoders and converters still hold, at the end of the file or of the span.
void SoundTrackReader::finish()
{
    // The decoder is drained before the resampler, because its last frames still pass through it.
    // Draining can itself finish the track, hence the second check, and a track that never gave a
    // frame has no resampler to empty.
    for (Track& track : m_tracks) {
        if (!track.finished)
            decode(track, nullptr);
        if (!track.finished && track.resampler && track.position)
            keep(track, resample(track.resampler.get(), nullptr, 0, m_channels));
        track.finished = true;
    }
    // Comes after the loop, when each track has added its last sound and none can hold the mix
    // back.
    if (m_mixer)
        flushMix(true);
    m_ended = true;
}

// A track that ended with the span needs nothing past it.
std::optional<QString> SoundTrackReader::missingEnd() const
{
    for (const Track& track : m_tracks)
        if (!track.finished)
            if (auto missing = m_input.missingEnd(track.stream))
                return missing;
    return std::nullopt;
}

bool SoundTrackReader::allFinished() const
{
    return std::ranges::all_of(m_tracks, [](const Track& track) { return track.finished; });
}

} // namespace pelmot
