/*
 * Makes recordings that ended early playable, in one of two ways. A repair copies packets without
 * re-encoding into a reserved hidden file beside the recording, adds the picture held past the
 * fragments if nothing was damaged, and swaps the result in only once its trailer is written. A
 * trim cuts the recording itself and needs no second file. Mixing the sound is a separate step,
 * handed to the transcoder. Failures come back as false, and the reasons known here go to the log.
 */
#include "RecordingKit/RecordingRepair.h"

#include "CaptureHistory/VideoBoxes.h"
#include "Platform/Logging.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/MediaInput.h"
#include "RecordingKit/VideoTranscoder.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstring>
#include <vector>

namespace pelmot {

namespace {

// Freeing the context does not close its file, so that comes first. The file is opened only after
// the streams are set up, hence the check for returns before that.
struct OutputDeleter {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using OutputPointer = std::unique_ptr<AVFormatContext, OutputDeleter>;

// Ends the video with the picture a still screen showed last, which its writer held past the
// fragments (VideoBoxes::HeldPicture), for as long as it was shown; false when there is none to add.
bool appendHeldPicture(const QString& source, const AVStream& video, int64_t lastTime, AVFormatContext* output,
                       int to)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto held = VideoBoxes::heldPicture(file);
    if (!held)
        return false;
    const AVRational timescale{1, int(held->timescale)};
    // Times are compared across time bases: a held time of 3000 at 1/1000 equals 90000 at 1/30000,
    // so that picture is already among the copied ones and is not added twice. With no picture
    // copied there is nothing to compare with.
    if (lastTime != AV_NOPTS_VALUE && av_compare_ts(held->time, timescale, lastTime, video.time_base) <= 0)
        return false;
    const media::PacketPointer packet(av_packet_alloc());
    if (av_new_packet(packet.get(), int(held->data.size())) < 0)
        return false;
    std::memcpy(packet->data, held->data.constData(), std::size_t(held->data.size()));
    packet->pts = packet->dts = held->time;
    // Held from 3000 until shown to 5000, the picture lasts 2000 units of the held timescale; the
    // rescaling below converts times and duration together.
    packet->duration = held->shownUntil - held->time;
    if (held->keyFrame)
        packet->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet.get(), timescale, output->streams[to]->time_base);
    packet->stream_index = to;
    return av_interleaved_write_frame(output, packet.get()) == 0;
}

// Copies the readable packets of `input`, the file at `path`, as an MP4 into the empty file at `destination`;
// false when no picture made it there.
bool copyReadablePackets(const QString& path, const MediaInput& input, const QString& destination)
{
    AVFormatContext* raw = nullptr;
    const QByteArray native = QFile::encodeName(destination);
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", native.constData()) < 0)
        return false;
    const OutputPointer output(raw);
    AVFormatContext* source = input.context();
    // Output index for each input stream, -1 for those left out. Video, data and sound give 0, -1,
    // 1, so input indices cannot be used on the output.
    std::vector<int> mapped(source->nb_streams, -1);
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* from = source->streams[i];
        const AVMediaType type = from->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || (from->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        AVStream* to = avformat_new_stream(output.get(), nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            return false;
        // The tag belongs to the source's container; zero lets the MP4 muxer choose its own.
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        av_dict_copy(&to->metadata, from->metadata, 0);
        mapped[i] = to->index;
    }
    const AVStream* video = input.firstVideoStream();
    // The header describes the streams, so it is written after all of them are added and the file
    // is open.
    if (!video || avio_open(&output->pb, native.constData(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(output.get(), nullptr) < 0)
        return false;

    const media::PacketPointer packet(av_packet_alloc());
    bool pictures = false;
    int64_t lastPictureTime = AV_NOPTS_VALUE;
    bool whole = true;
    // Reading stops at the first packet the cut left incomplete: what follows it was never written.
    while (av_read_frame(source, packet.get()) >= 0) {
        const int from = packet->stream_index;
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            av_packet_unref(packet.get());
            // Also keeps the held picture out, since pictures it builds on may be lost.
            whole = false;
            break;
        }
        if (from < 0 || unsigned(from) >= mapped.size() || mapped[from] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (from == video->index) {
            pictures = true;
            // Decoding time, as packets arrive in that order; the held picture must come after the
            // last of them.
            lastPictureTime = packet->dts;
        }
        // The output's time base is read from its stream each time, because writing the header may
        // have changed the one asked for above.
        av_packet_rescale_ts(packet.get(), source->streams[from]->time_base, output->streams[mapped[from]]->time_base);
        packet->stream_index = mapped[from];
        packet->pos = -1;
        // Takes over the packet's data and leaves the packet blank, even on failure, so only the
        // skipped packets above are unreferenced by hand.
        if (av_interleaved_write_frame(output.get(), packet.get()) < 0)
            return false;
    }
    // A held picture is decoded from the ones before it, so it follows only a whole file.
    if (whole && mapped[std::size_t(video->index)] >= 0
        && appendHeldPicture(path, *video, lastPictureTime, output.get(), mapped[std::size_t(video->index)]))
        pictures = true;
    // The trailer is written even without pictures, but a file with sound alone still counts as
    // failed.
    return av_write_trailer(output.get()) == 0 && pictures;
}

} // namespace

bool repairRecording(const QString& path)
{
    auto input = MediaInput::open(path);
    if (!input) {
        qCWarning(lcRecording) << "A recording cut short cannot be read:" << input.error();
        return false;
    }
    const QString repaired = hiddenPathBeside(path, QFileInfo(path).suffix());
    // Made from the recording, which it is to replace: what a crash leaves of it is removed.
    using Intent = platform::FileClaims::Intent;
    const auto reserved = reserveFile(repaired, Intent{Intent::Role::replacement, path, path});
    if (!reserved) {
        qCWarning(lcRecording) << "A recording cut short cannot be repaired beside itself:" << reserved.error();
        return false;
    }
    // Runs on every return below, so the claim lasts until the new file has replaced the recording
    // or been removed.
    const auto released = qScopeGuard([&reserved] { platform::FileClaims::release(*reserved); });
    if (!copyReadablePackets(path, *input, repaired)) {
        QFile::remove(repaired);
        return false;
    }
    if (auto replaced = replaceFile(repaired, path); !replaced) {
        qCWarning(lcRecording) << "A repaired recording cannot replace the one cut short:" << replaced.error();
        QFile::remove(repaired);
        return false;
    }
    return true;
}

bool mixRecordingSound(const QString& source, const QString& destination, int channels)
{
    const auto mixed = VideoTranscoder::mixSound(source, destination, channels);
    if (!mixed)
        qCWarning(lcRecording) << "The sound of a recording cut short cannot be mixed:" << mixed.error().message;
    return mixed.has_value();
}

bool keepPlayablePart(const QString& path)
{
    switch (VideoBoxes::trimToWholeFragments(path)) {
    case VideoBoxes::Trim::playable:
        return true;
    case VideoBoxes::Trim::trimmed:
        qCInfo(lcRecording) << "A recording a failed write cut short was cut back to its last whole fragment";
        return true;
    case VideoBoxes::Trim::noSamples:
    case VideoBoxes::Trim::cannotCut:
        // Nothing was made playable, so both outcomes share the false below.
        break;
    }
    return false;
}

} // namespace pelmot
