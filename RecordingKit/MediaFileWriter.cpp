#include "RecordingKit/MediaFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>
#include <QtEndian>

#include "CaptureHistory/VideoBoxes.h"
#include "CaptureKit/CaptureNaming.h"
#include "Platform/AtomicFile.h"
#include "Platform/FileClaims.h"
#include "Platform/FreshPages.h"
#include "RecordingKit/FFmpegPointers.h"
#include "RecordingKit/PictureScaler.h"
#include "RecordingKit/RepeatedPicture.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmot {

using namespace media;

namespace {

// Deep enough to ride out one slow key frame, short enough that a live picture is never late by
// more than a fifth of a second at 30 fps.
constexpr int videoQueueDepth = 6;
// Pictures that arrive while the file moves to the overflow folder wait for the move rather than
// being dropped: it copies the whole file so far, which takes far longer than the queue rides out.
// This much of them waits; a move that outlasts it costs pictures again.
constexpr qsizetype moveBacklogBytes = qsizetype(256) << 20;
// Two seconds of the audio server's blocks: sound waits for no picture, but the one being encoded
// can take most of a second on a loaded machine.
constexpr int audioQueueDepth = 200;
constexpr AVRational nanoseconds{1, 1'000'000'000};
// A common multiple of every usual frame rate, so frame times stay exact.
constexpr AVRational videoTimeBase{1, 90000};
constexpr int outputBufferSize = 1 << 16;
constexpr auto fragmentLength = std::chrono::seconds(1);
// Screen pixels are full-range sRGB; the file promises limited-range BT.709.
constexpr YUVColours encodedColours{AVCOL_SPC_BT709, false};

struct VideoTrack {
    CodecPointer codec;
    AVStream* stream = nullptr;
    PictureScaler scaler;
    FramePointer frame;
    // The time base a copied track's packets arrive in; the muxer may pick another for the file.
    AVRational copiedTimeBase{0, 1};
    // Each packet waits for the next, which tells how long it lasts; the last one lasts until
    // the end the caller asks for.
    PacketPointer held;
    int64_t lastPts = AV_NOPTS_VALUE;
    // The picture `frame` holds converted: the same one shown again, as on a still screen, is
    // not converted again.
    std::optional<qint64> converted;
    // When that picture was last appended again. Ended on it, the file shows it once more from
    // then, as a picture of its own: some players end a video where its last picture begins.
    std::optional<int64_t> shownAgainAt;
};

struct AudioTrack {
    CodecPointer codec;
    AVStream* stream = nullptr;
    FramePointer frame;
    // Samples not yet encoded, one vector per channel; the first sits at `encoded`.
    std::vector<std::vector<float>> pending;
    int64_t encoded = 0;
    int queued = 0;
};

struct VideoJob {
    QImage image;
    MediaFileWriter::Time time;
    // Let in while the file moved, past the queue's usual depth.
    bool waitedForMove = false;
};
struct AudioJob {
    int input = 0;
    std::vector<float> samples;
    int frames = 0;
    MediaFileWriter::Time time;
};
struct PacketJob {
    PacketPointer packet;
};
struct FinishJob {
    MediaFileWriter::Time end;
};
using Job = std::variant<VideoJob, PacketJob, AudioJob, FinishJob>;

// A live picture is encoded in bands, one a thread, and each thread costs set-up, memory and a
// wake-up of its own for every picture, a still one too, which on a quiet screen outweighs the
// encoding itself: a band of about one and a half million pixels still keeps thirty changing
// pictures a second of a full-HD screen on time, with two threads.
int liveEncoderThreads(const VideoEncoderSettings& settings)
{
    constexpr int64_t pixelsPerThread = 1'500'000;
    const int64_t wanted = (settings.width * settings.height + pixelsPerThread - 1) / pixelsPerThread;
    return int(std::clamp<int64_t>(wanted, 1, std::max(1u, std::thread::hardware_concurrency())));
}

// Tells players to turn the picture as the source was turned.
bool setDisplayMatrix(AVStream* stream, const int32_t* matrix)
{
    if (!matrix)
        return true;
    auto* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
    if (!data)
        return false;
    std::memcpy(data, matrix, 9 * sizeof(int32_t));
    return true;
}

// The encoder of a video track, opened as a writer opens it; none when it refuses the settings.
CodecPointer openVideoEncoder(const VideoEncoderSettings& settings, bool realTime, bool globalHeader)
{
    const bool h264 = settings.codec == RecordingOptions::Codec::h264;
    const AVCodec* encoder = avcodec_find_encoder_by_name(h264 ? "libx264" : "libx265");
    if (!encoder)
        return nullptr;
    CodecPointer codec(avcodec_alloc_context3(encoder));
    codec->width = int(settings.width);
    codec->height = int(settings.height);
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = videoTimeBase;
    if (settings.expectedSourceFrameRate > 0)
        codec->framerate = AVRational{int(settings.expectedSourceFrameRate), 1};
    codec->bit_rate = settings.averageBitRate;
    // Re-encoding a file takes every core; the library's default is one.
    codec->thread_count = realTime ? liveEncoderThreads(settings) : 0;
    codec->gop_size = int(settings.maxKeyFrameInterval);
    // Frames leave the encoder in the order they entered, so each packet's length is known from
    // the next one.
    codec->max_b_frames = 0;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
    if (globalHeader)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", realTime ? "veryfast" : "medium", 0);
    // A live picture leaves the encoder as soon as it is encoded, not a few dozen pictures
    // later: on a still screen those could be minutes away, and a file cut short would lose them.
    if (realTime)
        av_dict_set(&options, "tune", "zerolatency", 0);
    if (settings.profileLevel)
        av_dict_set(&options, "profile", "high", 0);
    if (!h264)
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    const int opened = avcodec_open2(codec.get(), encoder, &options);
    av_dict_free(&options);
    if (opened < 0)
        return nullptr;
    return codec;
}

// The encoder of a sound track, opened as a writer opens it; none when it refuses the settings.
CodecPointer openAudioEncoder(const AudioEncoderSettings& settings, bool globalHeader)
{
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder)
        return nullptr;
    CodecPointer codec(avcodec_alloc_context3(encoder));
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = int(settings.sampleRate);
    av_channel_layout_default(&codec->ch_layout, int(settings.channels));
    codec->bit_rate = settings.bitRate.value_or(0);
    codec->time_base = AVRational{1, codec->sample_rate};
    if (globalHeader)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return nullptr;
    return codec;
}

bool isOutOfRoom(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

// What `intent` says of a file that moves into `folder`: a name it was meant to take moves along.
platform::FileClaims::Intent movedIntent(platform::FileClaims::Intent intent, const QString& folder)
{
    if (!intent.target.isEmpty())
        intent.target = QDir(folder).filePath(QFileInfo(intent.target).fileName());
    return intent;
}

// A new file, claimed with `intent` and marked as being written.
struct ClaimedFile {
    int fd = -1;
    QString path;
    QString claim;
};

std::expected<ClaimedFile, int> createClaimed(const QString& path, const platform::FileClaims::Intent& intent)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          platform::newFileMode(path));
    if (fd < 0)
        return std::unexpected(errno);
    platform::markBeingWritten(fd);
    return ClaimedFile{fd, path, platform::FileClaims::record(fd, path, intent)};
}

// The first free variant of `name`'s file name in `folder`, created and claimed.
std::expected<ClaimedFile, int> createClaimedIn(const QString& folder, const QString& name,
                                                const platform::FileClaims::Intent& intent)
{
    constexpr int attempts = 1000;
    const QFileInfo file(name);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const QString path =
            CaptureNaming::uniqueURL(QUrl::fromLocalFile(folder + u'/'), file.completeBaseName(), file.suffix()).toLocalFile();
        auto created = createClaimed(path, intent);
        if (created || created.error() != EEXIST)
            return created;
    }
    return std::unexpected(EEXIST);
}

// All of the file `from` holds, appended to `to`.
bool copyWhole(int from, int to)
{
    struct stat info {};
    if (::fstat(from, &info) != 0)
        return false;
    for (off_t offset = 0; offset < info.st_size;) {
        const ssize_t sent = ::sendfile(to, from, &offset, std::size_t(info.st_size - offset));
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
    }
    return true;
}

// The descriptor that claimed the file, so what is written is the file that was claimed, whatever
// has since appeared at its path; and the held picture's box (VideoBoxes::HeldPicture), which
// always ends the file, past what the muxer wrote, for as long as there is one.
struct OutputFile {
    int fd = -1;
    QByteArray heldBox;
    off_t heldAt = -1;
    // Changed only on the thread that writes; read elsewhere under the lock.
    QString path;
    QString claim;
    platform::FileClaims::Intent intent;
    MediaFileWriter::Overflow overflow;
    std::optional<int> overflowed;
    mutable std::mutex placeMutex;
    // Set on the thread that writes while the file moves to the overflow folder.
    std::atomic<bool> moving{false};

    // 0, or the error as the library reports it.
    int writeAt(const char* data, std::size_t size, std::optional<off_t> offset)
    {
        for (std::size_t written = 0; written < size;) {
            const ssize_t put =
                putAt(data + written, size - written, offset ? std::optional(*offset + off_t(written)) : std::nullopt);
            if (put < 0 && errno == EINTR)
                continue;
            if (put > 0) {
                written += std::size_t(put);
                continue;
            }
            const int code = put < 0 ? errno : ENOSPC;
            if (!moveToOverflow(code))
                return AVERROR(code);
        }
        return 0;
    }

    ssize_t putAt(const char* data, std::size_t size, std::optional<off_t> offset)
    {
        if (overflow.hasRoom) {
            const off_t start = offset ? *offset : ::lseek(fd, 0, SEEK_CUR);
            if (!overflow.hasRoom(path, qint64(start) + qint64(size))) {
                errno = ENOSPC;
                return -1;
            }
        }
        return offset ? ::pwrite(fd, data, size, *offset) : ::write(fd, data, size);
    }

    // A disk that takes no more of the file loses none of it while the overflow folder can take it:
    // the file moves there whole, under the same descriptor number, and the write goes on. Until
    // the copy is whole it is claimed as made from the first, which the next start then keeps.
    bool moveToOverflow(int code)
    {
        const QString folder = overflow.folder;
        if (overflowed || folder.isEmpty() || !isOutOfRoom(code) || QFileInfo(path).absolutePath() == folder)
            return false;
        moving = true;
        const auto moveEnds = qScopeGuard([this] { moving = false; });
        auto copyIntent = movedIntent(intent, folder);
        copyIntent.source = path;
        auto copy = createClaimedIn(folder, QFileInfo(path).fileName(), copyIntent);
        if (!copy)
            return false;
        const auto dropCopy = [&copy] {
            ::close(copy->fd);
            QFile::remove(copy->path);
            platform::FileClaims::release(copy->claim);
        };
        const off_t position = ::lseek(fd, 0, SEEK_CUR);
        struct stat old {};
        if (position < 0 || ::fstat(fd, &old) != 0 || !copyWhole(fd, copy->fd)
            || ::lseek(copy->fd, position, SEEK_SET) != position || ::fdatasync(copy->fd) != 0) {
            dropCopy();
            return false;
        }
        const auto moved = movedIntent(intent, folder);
        const QString movedClaim = platform::FileClaims::record(copy->fd, copy->path, moved);
        platform::FileClaims::release(copy->claim);
        if (::dup2(copy->fd, fd) < 0) {
            copy->claim = movedClaim;
            dropCopy();
            return false;
        }
        ::close(copy->fd);
        // Only the file that was ours: one put at the path since stays.
        struct stat there {};
        const QByteArray oldPath = QFile::encodeName(path);
        if (::lstat(oldPath.constData(), &there) == 0 && there.st_dev == old.st_dev && there.st_ino == old.st_ino)
            ::unlink(oldPath.constData());
        platform::FileClaims::release(claim);
        std::lock_guard lock(placeMutex);
        path = copy->path;
        claim = movedClaim;
        intent = moved;
        overflowed = code;
        return true;
    }

    // Puts the held box just past the muxer's end, over any earlier one: the muxer only appends,
    // so what it wrote since begins where the box was and the box moves on by as much.
    int putHeldBox()
    {
        heldAt = ::lseek(fd, 0, SEEK_CUR);
        if (heldAt < 0)
            return AVERROR(errno);
        return writeAt(heldBox.constData(), std::size_t(heldBox.size()), heldAt);
    }

    int hold(QByteArray box)
    {
        heldBox = std::move(box);
        return putHeldBox();
    }

    int moveShownUntil(qint64 until)
    {
        char bytes[sizeof until];
        qToBigEndian(until, bytes);
        return writeAt(bytes, sizeof bytes, heldAt + VideoBoxes::shownUntilOffset);
    }

    // Whether there was a held box, which the muxer's next writes then go over instead of moving
    // it on; endAtMuxer cuts off what they leave of it.
    bool yieldHeldBox()
    {
        if (heldBox.isEmpty())
            return false;
        heldBox.clear();
        heldAt = -1;
        return true;
    }

    int endAtMuxer()
    {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        return end >= 0 && ::ftruncate(fd, end) == 0 ? 0 : AVERROR(errno);
    }

    // The file again ends where the muxer's output does; cutting back needs no room, so this
    // works on a full disk too.
    int dropHeldBox()
    {
        if (heldBox.isEmpty())
            return 0;
        heldBox.clear();
        return ::ftruncate(fd, std::exchange(heldAt, -1)) == 0 ? 0 : AVERROR(errno);
    }
};

int writeToFile(void* opaque, uint8_t* data, int size)
{
    auto& output = *static_cast<OutputFile*>(opaque);
    if (const int error = output.writeAt(reinterpret_cast<const char*>(data), std::size_t(size), std::nullopt))
        return error;
    if (!output.heldBox.isEmpty())
        if (const int error = output.putHeldBox())
            return error;
    return size;
}

int64_t seekInFile(void* opaque, int64_t offset, int whence)
{
    const auto& output = *static_cast<OutputFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        if (!output.heldBox.isEmpty())
            return int64_t(output.heldAt);
        struct stat info {};
        return ::fstat(output.fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(output.fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

} // namespace

struct MediaFileWriter::Private {
    OutputFile output;
    MediaFileWriter::Layout layout = MediaFileWriter::Layout::indexFirst;
    // Whether the file has begun to hold media; a writer that never began leaves no file.
    bool begun = false;
    AVFormatContext* format = nullptr;
    std::optional<VideoTrack> video;
    std::vector<AudioTrack> audio;

    std::atomic<Status> status{Status::unknown};
    mutable std::mutex mutex;
    std::condition_variable wake;
    // Pictures, copied packets and the end, in order.
    std::deque<Job> jobs;
    // Sound is cheap to encode and leaves an audible gap when dropped, so it never waits behind
    // pictures: a loaded machine falls behind on pictures, whose loss the next frame covers.
    std::deque<AudioJob> sounds;
    int queuedVideo = 0;
    // Of those, the pictures that waited for a move, and their bytes: the queue is as much deeper
    // until the encoder has caught up on them, so the pictures after the move keep their usual room.
    int waitedForMove = 0;
    qsizetype waitedForMoveBytes = 0;
    bool cancelled = false;
    QString error;
    // Set when the encoder thread has ended, by finishing or by being cancelled.
    bool ended = false;
    std::condition_variable endedWake;
    // Finishing and cancelling may come from two threads at once; only one may join.
    std::mutex joinMutex;
    std::thread encoder;
    // Told on the encoder thread after each piece it took on; set before the thread starts.
    std::function<void()> onRoom;

    ~Private()
    {
        stopEncoder();
        if (format) {
            closeOutput();
            avformat_free_context(format);
        }
        if (output.fd >= 0)
            ::close(output.fd);
        // What a failed write cut short stays claimed, so that the next start can still settle it.
        if (status != Status::failed)
            platform::FileClaims::release(output.claim);
    }

    bool openOutput()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(outputBufferSize));
        if (buffer)
            format->pb = avio_alloc_context(buffer, outputBufferSize, 1, &output, nullptr, &writeToFile, &seekInFile);
        if (!format->pb) {
            av_free(buffer);
            return false;
        }
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

    // Hands the file's last bytes to the descriptor; the library's error when that failed.
    int closeOutput()
    {
        if (!format->pb)
            return 0;
        avio_flush(format->pb);
        const int error = std::min(format->pb->error, 0);
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
        return error;
    }

    void fail(const QString& description)
    {
        // What is kept of a failed write is cut back to its whole fragments, which the held
        // picture is not one of.
        output.dropHeldBox();
        std::lock_guard lock(mutex);
        if (error.isEmpty())
            error = description;
        status = Status::failed;
    }

    void stopEncoder()
    {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_one();
        join();
    }

    void join()
    {
        std::lock_guard lock(joinMutex);
        if (encoder.joinable())
            encoder.join();
    }

    void runUntilEnded()
    {
        run();
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        endedWake.notify_all();
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return cancelled || !sounds.empty() || !jobs.empty(); });
                if (cancelled)
                    return;
                if (!sounds.empty()) {
                    --audio[std::size_t(sounds.front().input)].queued;
                    job = std::move(sounds.front());
                    sounds.pop_front();
                } else {
                    job = std::move(jobs.front());
                    jobs.pop_front();
                    if (!std::holds_alternative<FinishJob>(job))
                        --queuedVideo;
                    if (const auto* picture = std::get_if<VideoJob>(&job); picture && picture->waitedForMove) {
                        --waitedForMove;
                        waitedForMoveBytes -= picture->image.sizeInBytes();
                    }
                }
            }
            if (const auto* end = std::get_if<FinishJob>(&job)) {
                // A writer that failed on the way skipped the work before, but still answers.
                if (status == Status::writing)
                    complete(end->end);
                return;
            }
            if (status == Status::writing) {
                if (auto* picture = std::get_if<VideoJob>(&job))
                    encodeFrame(*picture);
                else if (auto* copied = std::get_if<PacketJob>(&job))
                    writeCopied(*copied->packet);
                else
                    encodeAudio(std::get<AudioJob>(job));
            }
            if (onRoom)
                onRoom();
        }
    }

    bool write(AVPacket* packet, AVCodecContext* codec, AVStream* stream)
    {
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (const int result = av_interleaved_write_frame(format, packet); result < 0) {
            fail(describe(result));
            return false;
        }
        return true;
    }

    // Hands every packet the encoder has ready to `take`; false once writing failed.
    template <typename Take>
    bool drain(AVCodecContext* codec, Take&& take)
    {
        for (;;) {
            PacketPointer packet(av_packet_alloc());
            const int result = avcodec_receive_packet(codec, packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0) {
                fail(describe(result));
                return false;
            }
            if (!take(std::move(packet)))
                return false;
        }
    }

    void writeCopied(AVPacket& packet)
    {
        av_packet_rescale_ts(&packet, video->copiedTimeBase, video->stream->time_base);
        packet.stream_index = video->stream->index;
        if (const int result = av_interleaved_write_frame(format, &packet); result < 0)
            fail(describe(result));
    }

    bool drainVideo()
    {
        VideoTrack& track = *video;
        return drain(track.codec.get(), [this, &track](PacketPointer packet) { return follow(track, std::move(packet)); });
    }

    // Writes the held packet, whose length `packet` tells, and holds `packet` in its place.
    bool follow(VideoTrack& track, PacketPointer packet)
    {
        if (track.held) {
            track.held->duration = std::max<int64_t>(1, packet->pts - track.held->pts);
            if (!write(track.held.get(), track.codec.get(), track.stream))
                return false;
        }
        track.held = std::move(packet);
        return true;
    }

    // The picture `track.frame` holds, shown again from `pts` as the last one. Right after a key
    // frame, as on a screen that stayed still since the start, it is written as a copy of that
    // frame without the encoder.
    void showAgain(VideoTrack& track, int64_t pts)
    {
        const bool afterKeyFrame = track.held && (track.held->flags & AV_PKT_FLAG_KEY)
            && track.codec->codec_id == AV_CODEC_ID_H264;
        const auto repeated = afterKeyFrame
            ? RepeatedPicture::afterKeyFrame(QByteArrayView(track.codec->extradata, track.codec->extradata_size),
                                             QByteArrayView(track.held->data, track.held->size))
            : std::nullopt;
        if (!repeated) {
            sendConverted(track, pts);
            return;
        }
        PacketPointer packet(av_packet_alloc());
        if (!packet || av_new_packet(packet.get(), int(repeated->size())) < 0) {
            fail(describe(AVERROR(ENOMEM)));
            return;
        }
        std::memcpy(packet->data, repeated->constData(), std::size_t(repeated->size()));
        packet->pts = packet->dts = pts;
        track.lastPts = pts;
        follow(track, std::move(packet));
    }

    // Puts `image` into the track's frame, in the encoder's size and pixels.
    bool convert(VideoTrack& track, const QImage& image)
    {
        if (track.converted == image.cacheKey())
            return true;
        AVCodecContext* codec = track.codec.get();
        const AVPixelFormat source = image.hasAlphaChannel() ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
        SwsContext* scaler = track.scaler.context({image.width(), image.height(), source},
                                                  {codec->width, codec->height, codec->pix_fmt}, encodedColours,
                                                  SWS_BILINEAR);
        if (!scaler) {
            fail(QStringLiteral("cannot convert a %1×%2 picture").arg(image.width()).arg(image.height()));
            return false;
        }
        if (const int result = av_frame_make_writable(track.frame.get()); result < 0) {
            fail(describe(result));
            return false;
        }
        const uint8_t* planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, planes, strides, 0, image.height(), track.frame->data, track.frame->linesize);
        track.converted = image.cacheKey();
        return true;
    }

    void encodeFrame(const VideoJob& job)
    {
        VideoTrack& track = *video;
        AVCodecContext* codec = track.codec.get();
        int64_t pts = av_rescale_q(job.time.count(), nanoseconds, codec->time_base);
        if (track.converted == job.image.cacheKey()) {
            if (track.lastPts == AV_NOPTS_VALUE || pts > track.lastPts)
                track.shownAgainAt = pts;
            showLonger(track, pts);
            return;
        }
        track.shownAgainAt.reset();
        if (!convert(track, job.image))
            return;
        if (track.lastPts != AV_NOPTS_VALUE && pts <= track.lastPts)
            pts = track.lastPts + 1;
        // The encoder hands over the held picture, with its length, as it takes the new one.
        sendConverted(track, pts);
        if (status == Status::writing)
            if (const int result = dropWrittenHeldBox(); result < 0)
                fail(describe(result));
    }

    // The picture `track.frame` holds, shown from `pts`.
    void sendConverted(VideoTrack& track, int64_t pts)
    {
        track.lastPts = pts;
        track.frame->pts = pts;
        if (const int result = avcodec_send_frame(track.codec.get(), track.frame.get()); result < 0) {
            fail(describe(result));
            return;
        }
        drainVideo();
    }

    // The same picture again, as a still screen sends it now and then: the one encoded last only
    // lasts longer, which costs no encoding. A fragment can only take that picture once its length
    // is known, at the next change or the end; until then it is held past the file's fragments,
    // with how long it has been shown, so that a recording cut short by a crash keeps it.
    void showLonger(const VideoTrack& track, int64_t until)
    {
        if (layout != MediaFileWriter::Layout::fragmented || !track.held || until <= track.held->pts)
            return;
        // What came before goes to the file now: the pictures the held one is decoded from, and
        // the sound, which would otherwise wait to be interleaved with pictures that do not come.
        if (const int result = flushToFile(); result < 0) {
            fail(describe(result));
            return;
        }
        const int result = output.heldBox.isEmpty() ? output.hold(heldPictureBox(track, until))
                                                    : output.moveShownUntil(until);
        if (result < 0)
            fail(describe(result));
    }

    // The held picture's box goes once the fragment that holds the picture is on file, never
    // before: a kill in between would leave a file without the picture, and a screen still since
    // the start without a single one. The fragment is written over the box, which stays whole
    // until then; what it leaves of the box is cut off.
    int dropWrittenHeldBox()
    {
        if (!output.yieldHeldBox())
            return 0;
        if (const int result = flushToFile(); result < 0)
            return result;
        return output.endAtMuxer();
    }

    int flushToFile()
    {
        if (const int result = av_interleaved_write_frame(format, nullptr); result < 0)
            return result;
        return av_write_frame(format, nullptr);
    }

    static QByteArray heldPictureBox(const VideoTrack& track, int64_t until)
    {
        static_assert(videoTimeBase.num == 1);
        const VideoBoxes::HeldPicture picture{
            .timescale = quint32(videoTimeBase.den),
            .time = track.held->pts,
            .shownUntil = until,
            .keyFrame = (track.held->flags & AV_PKT_FLAG_KEY) != 0,
            .data = asStored(QByteArrayView(track.held->data, track.held->size)),
        };
        return VideoBoxes::heldPictureBox(picture);
    }

    // The encoder marks where each unit of a picture begins with a start code; the file's track
    // gives each one its length in four bytes instead, as the muxer writes them.
    static QByteArray asStored(QByteArrayView encoded)
    {
        const auto startCodeAt = [&encoded](qsizetype at) {
            return at + 3 <= encoded.size() && encoded[at] == 0 && encoded[at + 1] == 0 && encoded[at + 2] == 1;
        };
        const auto nextStart = [&](qsizetype from) {
            for (qsizetype at = from; at + 3 <= encoded.size(); ++at)
                if (startCodeAt(at))
                    return at;
            return encoded.size();
        };
        if (!startCodeAt(0) && !(encoded.size() > 3 && encoded[0] == 0 && startCodeAt(1)))
            return encoded.toByteArray();
        QByteArray stored;
        for (qsizetype start = nextStart(0); start < encoded.size();) {
            const qsizetype unit = start + 3;
            qsizetype end = nextStart(unit);
            const qsizetype following = end;
            // The zero of a four-byte start code, and any trailing zeros, belong to no unit.
            while (end > unit && encoded[end - 1] == 0)
                --end;
            char length[4];
            qToBigEndian(quint32(end - unit), length);
            stored.append(length, 4);
            stored.append(encoded.sliced(unit, end - unit));
            start = following;
        }
        return stored;
    }

    bool drainAudio(AudioTrack& track)
    {
        return drain(track.codec.get(), [this, &track](PacketPointer packet) {
            return write(packet.get(), track.codec.get(), track.stream);
        });
    }

    // Sends `count` pending samples (at most one encoder frame) to the encoder.
    bool sendAudio(AudioTrack& track, int count)
    {
        AVFrame* frame = track.frame.get();
        if (const int result = av_frame_make_writable(frame); result < 0) {
            fail(describe(result));
            return false;
        }
        frame->nb_samples = count;
        for (std::size_t channel = 0; channel < track.pending.size(); ++channel) {
            auto& samples = track.pending[channel];
            std::copy_n(samples.begin(), count, reinterpret_cast<float*>(frame->data[channel]));
            samples.erase(samples.begin(), samples.begin() + count);
        }
        frame->pts = track.encoded;
        track.encoded += count;
        if (const int result = avcodec_send_frame(track.codec.get(), frame); result < 0) {
            fail(describe(result));
            return false;
        }
        return drainAudio(track);
    }

    int64_t pendingCount(const AudioTrack& track) const { return int64_t(track.pending.front().size()); }

    void padSilence(AudioTrack& track, int64_t count)
    {
        for (auto& samples : track.pending)
            samples.insert(samples.end(), std::size_t(count), 0.0f);
    }

    bool encodeFullFrames(AudioTrack& track)
    {
        const int frameSize = track.codec->frame_size;
        while (pendingCount(track) >= frameSize)
            if (!sendAudio(track, frameSize))
                return false;
        return true;
    }

    void encodeAudio(const AudioJob& job)
    {
        AudioTrack& track = audio[std::size_t(job.input)];
        const int rate = track.codec->sample_rate;
        const int channels = int(track.pending.size());
        const int64_t start = av_rescale_q(job.time.count(), nanoseconds, AVRational{1, rate});
        const int64_t expected = track.encoded + pendingCount(track);
        int skip = 0;
        if (start > expected)
            padSilence(track, start - expected);
        else
            skip = int(std::min<int64_t>(expected - start, job.frames));
        for (int i = skip; i < job.frames; ++i)
            for (int channel = 0; channel < channels; ++channel)
                track.pending[std::size_t(channel)].push_back(job.samples[std::size_t(i * channels + channel)]);
        encodeFullFrames(track);
    }

    void finishAudio(AudioTrack& track, Time end)
    {
        const int64_t endSample = av_rescale_q(end.count(), nanoseconds, AVRational{1, track.codec->sample_rate});
        const int64_t have = track.encoded + pendingCount(track);
        if (have < endSample)
            padSilence(track, endSample - have);
        else
            for (auto& samples : track.pending)
                samples.resize(std::size_t(std::max<int64_t>(0, endSample - track.encoded)));
        if (!encodeFullFrames(track))
            return;
        if (pendingCount(track) > 0 && !sendAudio(track, int(pendingCount(track))))
            return;
        if (const int result = avcodec_send_frame(track.codec.get(), nullptr); result < 0) {
            fail(describe(result));
            return;
        }
        drainAudio(track);
    }

    void finishVideo(Time end)
    {
        VideoTrack& track = *video;
        // Copied packets carry their own lengths.
        if (!track.codec)
            return;
        if (const auto again = std::exchange(track.shownAgainAt, std::nullopt))
            showAgain(track, *again);
        if (status != Status::writing)
            return;
        if (const int result = avcodec_send_frame(track.codec.get(), nullptr); result < 0) {
            fail(describe(result));
            return;
        }
        if (!drainVideo() || !track.held)
            return;
        const int64_t endPts = av_rescale_q(end.count(), nanoseconds, track.codec->time_base);
        track.held->duration = std::max<int64_t>(1, endPts - track.held->pts);
        write(track.held.get(), track.codec.get(), track.stream);
        track.held.reset();
    }

    void complete(Time end)
    {
        if (video)
            finishVideo(end);
        if (status == Status::writing)
            if (const int result = dropWrittenHeldBox(); result < 0) {
                fail(describe(result));
                return;
            }
        for (AudioTrack& track : audio)
            if (status == Status::writing)
                finishAudio(track, end);
        if (status != Status::writing)
            return;
        if (const int result = av_write_trailer(format); result < 0) {
            fail(describe(result));
            return;
        }
        if (const int result = closeOutput(); result < 0) {
            fail(describe(result));
            return;
        }
        if (::fdatasync(output.fd) != 0 || ::close(std::exchange(output.fd, -1)) != 0) {
            fail(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        status = Status::completed;
    }
};

MediaFileWriter::MediaFileWriter(std::unique_ptr<Private> p) : d(std::move(p)) {}

MediaFileWriter::~MediaFileWriter()
{
    if (d->status == Status::writing || !d->begun)
        cancelWriting();
}

std::expected<std::unique_ptr<MediaFileWriter>, QString>
MediaFileWriter::create(const QString& path, Layout layout, const platform::FileClaims::Intent& intent,
                        Overflow overflow)
{
    av_log_set_level(AV_LOG_ERROR);
    auto d = std::make_unique<Private>();
    auto created = createClaimed(path, intent);
    std::optional<int> overflowed;
    const QString overflowFolder = overflow.folder;
    if (!created && isOutOfRoom(created.error()) && !overflowFolder.isEmpty()
        && QFileInfo(path).absolutePath() != overflowFolder) {
        overflowed = created.error();
        created = createClaimedIn(overflowFolder, QFileInfo(path).fileName(), movedIntent(intent, overflowFolder));
    }
    if (!created)
        return std::unexpected(describe(AVERROR(created.error())));
    d->output.fd = created->fd;
    d->output.path = created->path;
    d->output.claim = created->claim;
    d->output.intent = overflowed ? movedIntent(intent, overflowFolder) : intent;
    d->output.overflow = std::move(overflow);
    d->output.overflowed = overflowed;
    d->layout = layout;
    // Moving the index to the front reads the file back by this name: the claimed file, too.
    const QByteArray claimed = "/proc/self/fd/" + QByteArray::number(d->output.fd);
    if (const int result = avformat_alloc_output_context2(&d->format, nullptr, "mp4", claimed.constData());
        result < 0) {
        QFile::remove(d->output.path);
        return std::unexpected(describe(result));
    }
    if (!d->openOutput()) {
        QFile::remove(d->output.path);
        return std::unexpected(describe(AVERROR(ENOMEM)));
    }
    return std::unique_ptr<MediaFileWriter>(new MediaFileWriter(std::move(d)));
}

void MediaFileWriter::prepare(const VideoEncoderSettings& video, const AudioEncoderSettings& audio)
{
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr) < 0)
        return;
    const bool globalHeader = format->oformat->flags & AVFMT_GLOBALHEADER;
    avformat_free_context(format);
    openVideoEncoder(video, true, globalHeader);
    openAudioEncoder(audio, globalHeader);
    PictureScaler().context({int(video.width), int(video.height), AV_PIX_FMT_BGR0},
                            {int(video.width), int(video.height), AV_PIX_FMT_YUV420P}, encodedColours, SWS_BILINEAR);
}

QString MediaFileWriter::path() const
{
    std::lock_guard lock(d->output.placeMutex);
    return d->output.path;
}

std::optional<int> MediaFileWriter::overflowed() const
{
    std::lock_guard lock(d->output.placeMutex);
    return d->output.overflowed;
}

bool MediaFileWriter::addVideoInput(const VideoEncoderSettings& settings, bool realTime,
                                    const int32_t* displayMatrix)
{
    if (d->video || d->status != Status::unknown)
        return false;
    CodecPointer codec = openVideoEncoder(settings, realTime, d->format->oformat->flags & AVFMT_GLOBALHEADER);
    if (!codec)
        return false;

    const bool h264 = settings.codec == RecordingOptions::Codec::h264;
    VideoTrack track;
    track.stream = avformat_new_stream(d->format, nullptr);
    if (!track.stream || avcodec_parameters_from_context(track.stream->codecpar, codec.get()) < 0)
        return false;
    track.stream->time_base = codec->time_base;
    track.stream->avg_frame_rate = codec->framerate;
    // The tag players on every platform accept for HEVC in MP4; the muxer's default is another.
    if (!h264)
        track.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (!setDisplayMatrix(track.stream, displayMatrix))
        return false;
    track.frame.reset(av_frame_alloc());
    track.frame->format = codec->pix_fmt;
    track.frame->width = codec->width;
    track.frame->height = codec->height;
    if (av_frame_get_buffer(track.frame.get(), 0) < 0)
        return false;
    // Every picture is converted into this frame; the first would otherwise stop for each page.
    for (const AVBufferRef* buffer : track.frame->buf)
        if (buffer)
            platform::prepareForWriting(buffer->data, buffer->size);
    track.codec = std::move(codec);
    d->video = std::move(track);
    return true;
}

bool MediaFileWriter::addCopiedVideoInput(const AVCodecParameters* parameters, int timeBaseNumerator,
                                          int timeBaseDenominator, const int32_t* displayMatrix)
{
    if (d->video || d->status != Status::unknown)
        return false;
    VideoTrack track;
    track.stream = avformat_new_stream(d->format, nullptr);
    if (!track.stream || avcodec_parameters_copy(track.stream->codecpar, parameters) < 0)
        return false;
    // Tags of the source's container mean nothing in ours; the muxer picks its own.
    track.stream->codecpar->codec_tag = 0;
    track.copiedTimeBase = AVRational{timeBaseNumerator, timeBaseDenominator};
    track.stream->time_base = track.copiedTimeBase;
    if (track.stream->codecpar->codec_id == AV_CODEC_ID_HEVC)
        track.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (!setDisplayMatrix(track.stream, displayMatrix))
        return false;
    d->video = std::move(track);
    return true;
}

std::optional<int> MediaFileWriter::addAudioInput(const AudioEncoderSettings& settings)
{
    if (d->status != Status::unknown || settings.format != AudioEncoderSettings::Format::aac)
        return std::nullopt;
    CodecPointer codec = openAudioEncoder(settings, d->format->oformat->flags & AVFMT_GLOBALHEADER);
    if (!codec)
        return std::nullopt;

    AudioTrack track;
    track.stream = avformat_new_stream(d->format, nullptr);
    if (!track.stream || avcodec_parameters_from_context(track.stream->codecpar, codec.get()) < 0)
        return std::nullopt;
    track.stream->time_base = codec->time_base;
    track.frame.reset(av_frame_alloc());
    track.frame->format = codec->sample_fmt;
    track.frame->nb_samples = codec->frame_size;
    track.frame->sample_rate = codec->sample_rate;
    av_channel_layout_copy(&track.frame->ch_layout, &codec->ch_layout);
    if (av_frame_get_buffer(track.frame.get(), 0) < 0)
        return std::nullopt;
    track.pending.resize(std::size_t(settings.channels));
    track.codec = std::move(codec);
    d->audio.push_back(std::move(track));
    return int(d->audio.size()) - 1;
}

void MediaFileWriter::setOnRoom(std::function<void()> onRoom)
{
    d->onRoom = std::move(onRoom);
}

bool MediaFileWriter::startWriting()
{
    if (d->status != Status::unknown)
        return false;
    AVDictionary* options = nullptr;
    if (d->layout == Layout::fragmented) {
        // A fragment carries its own index and ends at a key frame or after a second, and nothing
        // is left to be written at the end that the earlier fragments need.
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        av_dict_set_int(&options, "frag_duration", std::chrono::microseconds(fragmentLength).count(), 0);
        // Each fragment goes to the file as soon as it is whole, not when the buffer fills.
        d->format->flush_packets = 1;
    } else
        // The index goes in front, so players can start before the whole file has arrived.
        av_dict_set(&options, "movflags", "+faststart", 0);
    const int result = avformat_write_header(d->format, &options);
    av_dict_free(&options);
    if (result < 0) {
        d->fail(describe(result));
        return false;
    }
    d->begun = true;
    d->status = Status::writing;
    d->encoder = std::thread([this] { d->runUntilEnded(); });
    return true;
}

MediaFileWriter::Status MediaFileWriter::status() const
{
    return d->status;
}

QString MediaFileWriter::errorDescription() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

bool MediaFileWriter::isVideoReady() const
{
    std::lock_guard lock(d->mutex);
    if (d->status != Status::writing || !d->video)
        return false;
    return d->queuedVideo - d->waitedForMove < videoQueueDepth
        || (d->output.moving && d->waitedForMoveBytes < moveBacklogBytes);
}

bool MediaFileWriter::isAudioReady(int input) const
{
    std::lock_guard lock(d->mutex);
    return d->status == Status::writing && input >= 0 && std::size_t(input) < d->audio.size()
        && d->audio[std::size_t(input)].queued < audioQueueDepth;
}

bool MediaFileWriter::appendFrame(const QImage& frame, Time time)
{
    if (frame.isNull() || frame.depth() != 32)
        return false;
    {
        std::lock_guard lock(d->mutex);
        if (d->status != Status::writing || !d->video || !d->video->codec)
            return false;
        const bool waits = d->output.moving && d->queuedVideo - d->waitedForMove >= videoQueueDepth;
        d->jobs.push_back(VideoJob{frame, time, waits});
        ++d->queuedVideo;
        if (waits) {
            ++d->waitedForMove;
            d->waitedForMoveBytes += frame.sizeInBytes();
        }
    }
    d->wake.notify_one();
    return true;
}

bool MediaFileWriter::appendVideoPacket(const AVPacket* packet)
{
    PacketPointer copy(av_packet_clone(packet));
    if (!copy)
        return false;
    {
        std::lock_guard lock(d->mutex);
        if (d->status != Status::writing || !d->video || d->video->codec)
            return false;
        d->jobs.push_back(PacketJob{std::move(copy)});
        ++d->queuedVideo;
    }
    d->wake.notify_one();
    return true;
}

bool MediaFileWriter::appendAudio(int input, const float* samples, int frames, Time time)
{
    {
        std::lock_guard lock(d->mutex);
        if (d->status != Status::writing || input < 0 || std::size_t(input) >= d->audio.size() || frames <= 0)
            return false;
        AudioTrack& track = d->audio[std::size_t(input)];
        const std::size_t count = std::size_t(frames) * track.pending.size();
        d->sounds.push_back(AudioJob{input, std::vector<float>(samples, samples + count), frames, time});
        ++track.queued;
    }
    d->wake.notify_one();
    return true;
}

void MediaFileWriter::finishWriting(Time end)
{
    if (d->status != Status::writing)
        return;
    {
        std::unique_lock lock(d->mutex);
        d->jobs.push_back(FinishJob{end});
        d->wake.notify_one();
        d->endedWake.wait(lock, [this] { return d->ended; });
    }
    d->join();
}

void MediaFileWriter::cancelWriting()
{
    d->stopEncoder();
    if (d->format)
        d->closeOutput();
    if (d->status == Status::writing || d->status == Status::unknown || d->status == Status::failed)
        d->status = Status::cancelled;
    QFile::remove(path());
}

} // namespace pelmot
