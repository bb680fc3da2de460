#pragma once

// Internal to RecordingKit: carries the codec library's types.

#include "RecordingKit/FFmpegPointers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace pelmot {

// A media file opened for reading. Only local files are read, and only by the demuxer of the
// container their name says: the MP4 family's, or the GIF one's for a GIF. A file of ours never
// needs another protocol or container, and every other one widens what a hostile file can reach.
class MediaInput {
public:
    using DisplayMatrix = std::array<int32_t, 9>;
    // How much of a file or stream it is opened for.
    enum class Decoding { wholeStream, firstPictures };

    // The failure says, in the interface language, which file could not be read and why.
    static std::expected<MediaInput, QString> open(const QString& path, Decoding decoding = Decoding::wholeStream);

    AVFormatContext* context() const { return m_context.get(); }
    // None when the file has no picture track; cover images do not count.
    AVStream* firstVideoStream() const;
    std::vector<AVStream*> audioStreams() const;
    // None when the container does not know it.
    std::optional<double> durationSeconds() const;
    // The next packet of any track, answered as av_read_frame answers. Notes how far each track
    // has come, so that the end of the file can be told from the end of a track.
    int readPacket(AVPacket* packet);
    // Once reading has met the end of the file: why the track is not whole, in the interface
    // language, when its index lists samples the file no longer holds, as a copy broken off or a
    // full disk leaves it; none for a track read to its last sample.
    std::optional<QString> missingEnd(const AVStream* stream) const;
    // Moves reading to the key frame at or before `seconds` of the stream, so the picture shown
    // then can be decoded.
    void seekBefore(const AVStream* stream, double seconds) const;
    // Pictures a second, the average where the container knows it; none when unknown.
    static std::optional<double> frameRate(const AVStream* stream);
    // How players turn the stream's pictures; none for upright pictures.
    static std::optional<DisplayMatrix> displayMatrix(const AVStream* stream);
    // The quarter turn players give the stream's pictures, clockwise: 0, 90, 180 or 270 degrees.
    static int clockwiseRotation(const AVStream* stream);
    // A decoder for the stream, opened, or none.
    static media::CodecPointer openDecoder(const AVStream* stream, Decoding decoding = Decoding::wholeStream);

private:
    explicit MediaInput(media::InputPointer context);
    media::InputPointer m_context;
    // For each track, the decoding time of its latest whole packet read; none before the first.
    std::vector<int64_t> m_readUntil;
};

} // namespace pelmot
