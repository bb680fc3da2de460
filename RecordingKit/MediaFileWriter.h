#pragma once

#include "Platform/FileClaims.h"
#include "RecordingKit/EncoderSettings.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

struct AVCodecParameters;
struct AVPacket;

namespace pelmot {

// Writes one MP4 file from pictures and sound blocks stamped with their time in the file. Encoding
// and writing happen on a thread of the writer's own; appending only queues. The queue is short:
// `isVideoReady` and `isAudioReady` say whether it has room, and live callers drop what finds it
// full rather than wait. While the file moves to the overflow folder, pictures have room for the
// move's length, up to a bound.
class MediaFileWriter {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };
    using Time = std::chrono::nanoseconds;

    enum class Layout {
        // The index in front of the media, for files that are handed on whole.
        indexFirst,
        // In fragments of at most a second that each carry their own index and go to the file
        // at once, so that a file cut short by a crash or a full disk still plays up to its last
        // whole fragment. A fragment closes when a later picture arrives. The same picture
        // appended again sends what came before it to the file at once and stays held past it,
        // with the time it reached (VideoBoxes::HeldPicture), for the repair of a file cut short.
        fragmented,
    };

    // Where the file goes when the disk it is on takes no more of it (full, over quota, or past the
    // largest file it holds).
    struct Overflow {
        // The folder it then moves to, whole, under its name or the first free variant of it, to go
        // on being written there; none when empty.
        QString folder;
        // Whether the disk of `path` has room for the file to grow to `size` bytes; when empty, the
        // disk's own answer to each write decides. Tests stand a full disk in with it.
        std::function<bool(const QString& path, qint64 size)> hasRoom;
    };

    // Claims `path`, which must not exist yet, as a new file, marked as being written for as long as
    // the writer lives and recorded as ours (FileClaims) until it is complete or removed; a file a
    // failed write cut short stays recorded for the next start. The writer's file is the one
    // claimed, even if the path is replaced meanwhile; `intent` is kept with the claim, for the
    // next start to finish a scratch file as it was meant. The file is owner-only in the
    // application's own folders and follows the umask elsewhere (platform::newFileMode). A writer
    // destroyed before it began to write removes the file. A disk that refuses the file, from its
    // creation on, sends it to `overflow`'s folder; a crash while it moves leaves it in the first.
    static std::expected<std::unique_ptr<MediaFileWriter>, QString>
    create(const QString& path, Layout layout = Layout::indexFirst, const platform::FileClaims::Intent& intent = {},
           Overflow overflow = {});
    // Loads the codec libraries, which the program loads at their first use, and sets up once, for
    // nothing, the encoders a live recording of `video` and `audio` opens and its picture
    // converter: what the first writer of the process would otherwise wait for. Blocks while it
    // works; writes nothing.
    static void prepare(const VideoEncoderSettings& video, const AudioEncoderSettings& audio);
    ~MediaFileWriter();
    MediaFileWriter(const MediaFileWriter&) = delete;
    MediaFileWriter& operator=(const MediaFileWriter&) = delete;

    // Where the file is now: in the overflow folder once it moved there.
    QString path() const;
    // The system's error number that sent the file to the overflow folder; nothing while it has not moved.
    std::optional<int> overflowed() const;

    // Inputs are added before writing starts; false when the encoder refuses the settings.
    // `realTime` trades compression for speed, for pictures that arrive live.
    // `displayMatrix` (nine values, as the container stores them) turns the picture for players.
    bool addVideoInput(const VideoEncoderSettings& settings, bool realTime, const int32_t* displayMatrix = nullptr);
    // A track whose packets arrive already compressed, in the given time base, and are written
    // as they are.
    bool addCopiedVideoInput(const AVCodecParameters* parameters, int timeBaseNumerator, int timeBaseDenominator,
                             const int32_t* displayMatrix);
    // The new input's index, in the order the tracks appear in the file.
    std::optional<int> addAudioInput(const AudioEncoderSettings& settings);
    // Called on the writer's own thread each time it has taken a piece off its queue, so that
    // there is room again, and once writing has failed; for callers that wait for room rather than
    // drop. Set before writing starts.
    void setOnRoom(std::function<void()> onRoom);
    bool startWriting();

    Status status() const;
    // The first failure's description; empty when there was none.
    QString errorDescription() const;

    bool isVideoReady() const;
    bool isAudioReady(int input) const;
    // Pictures in 32-bit blue-first pixels of any size (scaled to the track's), at strictly
    // increasing times. The same picture (the same QImage) appended again is not encoded again: the
    // one before lasts longer, unless it is the last before the end. False when the writer no
    // longer writes.
    bool appendFrame(const QImage& frame, Time time);
    // A packet for a copied track, its times in that track's time base; the writer keeps a copy.
    bool appendVideoPacket(const AVPacket* packet);
    // Interleaved float samples at the track's rate and channel count. A gap before the block is
    // kept as silence; samples before the end of what was written are dropped.
    bool appendAudio(int input, const float* samples, int frames, Time time);

    // Ends every track at `end` (the last picture lasts until then, sound is cut or filled with
    // silence up to it) and completes the file. Blocks until it is written or has failed.
    void finishWriting(Time end);
    // Stops writing and removes the file. A writer that failed while writing keeps what it wrote
    // until this is called.
    void cancelWriting();

private:
    struct Private;
    explicit MediaFileWriter(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace pelmot
