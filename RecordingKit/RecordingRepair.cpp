#include "RecordingKit/RecordingRepair.h"

#include "CaptureHistory/VideoBoxes.h"
#include "Platform/Logging.h"
#include "RecordingKit/FileReplacement.h"
#include "RecordingKit/MediaInput.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace pelmot {

namespace {

struct OutputDeleter {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};
using OutputPointer = std::unique_ptr<AVFormatContext, OutputDeleter>;

// Copies the readable packets of `input` into a new MP4 at `destination`; false when no picture
// made it there.
bool copyReadablePackets(const MediaInput& input, const QString& destination)
{
    AVFormatContext* raw = nullptr;
    const QByteArray native = QFile::encodeName(destination);
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", native.constData()) < 0)
        return false;
    const OutputPointer output(raw);
    AVFormatContext* source = input.context();
    std::vector<int> mapped(source->nb_streams, -1);
    for (unsigned i = 0; i < source->nb_streams; ++i) {
        const AVStream* from = source->streams[i];
        const AVMediaType type = from->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || (from->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        AVStream* to = avformat_new_stream(output.get(), nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            return false;
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        av_dict_copy(&to->metadata, from->metadata, 0);
        mapped[i] = to->index;
    }
    const AVStream* video = input.firstVideoStream();
    if (!video || avio_open(&output->pb, native.constData(), AVIO_FLAG_WRITE) < 0
        || avformat_write_header(output.get(), nullptr) < 0)
        return false;

    const media::PacketPointer packet(av_packet_alloc());
    bool pictures = false;
    // Reading stops at the first packet the cut left incomplete: what follows it was never written.
    while (av_read_frame(source, packet.get()) >= 0) {
        const int from = packet->stream_index;
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
            av_packet_unref(packet.get());
            break;
        }
        if (from < 0 || unsigned(from) >= mapped.size() || mapped[from] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        pictures = pictures || from == video->index;
        av_packet_rescale_ts(packet.get(), source->streams[from]->time_base, output->streams[mapped[from]]->time_base);
        packet->stream_index = mapped[from];
        packet->pos = -1;
        if (av_interleaved_write_frame(output.get(), packet.get()) < 0)
            return false;
    }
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
    if (!copyReadablePackets(*input, repaired)) {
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
        break;
    }
    return false;
}

} // namespace pelmot
