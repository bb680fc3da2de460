#pragma once

// Internal to RecordingKit.

#include "RecordingKit/AudioMixer.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/SamplePump.h"
#include "RecordingKit/TrackReading.h"
#include "RecordingKit/WriterTrackInput.h"

#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace pelmot {

// Sound tracks of a source as a pump's output, through a reader of its own so that it runs beside
// the pictures': decoded and converted to interleaved float at the writer's rate (SoundBlock
// payloads), one track as it is or several mixed into one, only what lies in the kept span,
// stamped with its time in the new file. Ends early, as at the end of the tracks, when `stop` is
// asked.
class SoundTrackReader final : public SampleOutput {
public:
    static constexpr int sampleRate = 48000;

    // Reads the tracks at `streamIndexes` of `source`, as `channels` channels, mixed when `mix`.
    // The failure is the user's text.
    static std::expected<std::unique_ptr<SoundTrackReader>, QString>
    open(const QString& source, const std::vector<int>& streamIndexes, int channels, bool mix, const KeptSpan& span,
         std::stop_token stop);

    const std::optional<TrackReadFailure>& failure() const { return m_failure; }

    std::optional<MediaSample> copyNextSample() override;

private:
    // One track on its way to the writer.
    struct Track {
        AVStream* stream = nullptr;
        media::CodecPointer decoder;
        media::ResamplePointer resampler;
        // The next converted sample's place in the new file, counted at the writer's rate; set by
        // the first decoded block.
        std::optional<int64_t> position;
        bool finished = false;
    };

    SoundTrackReader(MediaInput input, int channels, bool mix, const KeptSpan& span, std::stop_token stop);
    // Reads on until a block is ready or the tracks have ended.
    void readMore();
    void decode(Track& track, const AVPacket* packet);
    void convert(Track& track, const AVFrame* frame);
    void keep(Track& track, const std::vector<float>& converted);
    void hand(int64_t position, const float* samples, int frames);
    void flushMix(bool all);
    void finish();
    // Why an unfinished track is not whole, once the file has ended.
    std::optional<QString> missingEnd() const;
    bool allFinished() const;

    MediaInput m_input;
    int m_channels;
    KeptSpan m_span;
    std::stop_token m_stop;
    std::vector<Track> m_tracks;
    std::optional<AudioMixer> m_mixer;
    std::deque<MediaSample> m_ready;
    bool m_ended = false;
    std::optional<TrackReadFailure> m_failure;
};

} // namespace pelmot
