#pragma once

// Internal to RecordingKit.

#include "RecordingKit/MediaInput.h"
#include "RecordingKit/PictureDecoder.h"
#include "RecordingKit/SamplePump.h"
#include "RecordingKit/TrackReading.h"

#include <QImage>

#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

namespace pelmot {

// The picture track of a source as a pump's output, through a reader of its own so that it runs
// beside the sound's: its packets as they are, for a copy, or its pictures decoded, for an
// encoder (WriterTrackInput's payloads), from the range's start to its end, stamped with their
// time in the new file. Ends early, as at the end of the track, when `stop` is asked.
class VideoTrackReader final : public SampleOutput {
public:
    enum class Mode { packets, pictures };

    // The failure is the user's text: the file can't be read, has no pictures or none that can be
    // decoded.
    static std::expected<std::unique_ptr<VideoTrackReader>, QString> open(const QString& source, Mode mode,
                                                                          std::stop_token stop);
    // Reads from `start` to `end` of the source and finds where the new file starts: at `start`,
    // or for packets at the key frame at or before it, where a copy can begin. Call once, first.
    void begin(double start, double end);

    const MediaInput& input() const { return m_input; }
    AVStream* stream() const { return m_stream; }
    const KeptSpan& span() const { return m_span; }
    const std::optional<TrackReadFailure>& failure() const { return m_failure; }

    std::optional<MediaSample> copyNextSample() override;

private:
    VideoTrackReader(MediaInput input, AVStream* stream, Mode mode, std::stop_token stop);
    void findCopyStart();
    // The next packet of the picture track; none at the end of the file or on a failure.
    media::PacketPointer readPacket();
    std::optional<MediaSample> nextPacket();
    std::optional<MediaSample> nextPicture();

    MediaInput m_input;
    AVStream* m_stream;
    Mode m_mode;
    KeptSpan m_span;
    std::stop_token m_stop;
    std::unique_ptr<PictureDecoder> m_decoder;
    // The key frame a copy begins with, read while looking for it.
    media::PacketPointer m_first;
    int64_t m_copyOffset = 0;
    std::deque<std::pair<QImage, double>> m_pictures;
    bool m_ended = false;
    std::optional<TrackReadFailure> m_failure;
};

} // namespace pelmot
