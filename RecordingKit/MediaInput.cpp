#include "RecordingKit/MediaInput.h"

#include "Localization/ErrorDetail.h"
#include "Localization/L10n.h"
#include "Platform/RegularFile.h"
#include "RecordingKit/VideoExport.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>

namespace pelmot {

using namespace media;

namespace {
// Says which file could not be read: the `reason`, already looked up, ends the sentence.
QString cannotRead(const QString& path, const QString& reason)
{
    return L("Can’t read %@: %@", QFileInfo(path).fileName(), reason);
}

bool isGIF(const QString& path) { return VideoExport::formatOf(path) == VideoExport::Format::gif; }

// Why `path` could not be opened, for `code` from the library.
QString openFailure(const QString& path, int code)
{
    // Another container than the name says, as a bare H.264 stream under a .mp4 name is, is
    // refused as not allowed; no container at all, or a broken one, as not understood.
    if (code == AVERROR(EINVAL) || code == AVERROR_INVALIDDATA)
        return cannotRead(path, isGIF(path) ? L("it isn’t a GIF.") : L("it isn’t an MP4 or MOV video."));
    return withDetail(L("Can’t read %@", QFileInfo(path).fileName()), describe(code));
}
} // namespace

MediaInput::MediaInput(InputPointer context)
    : m_context(std::move(context)), m_readUntil(m_context->nb_streams, AV_NOPTS_VALUE)
{
}

std::expected<MediaInput, QString> MediaInput::open(const QString& path, Decoding decoding)
{
    if (!QFileInfo::exists(path))
        return std::unexpected(cannotRead(path, L("there is no such file.")));
    // A FIFO or a device in a media file's place would block the reader or never end.
    if (!platform::isRegularFile(path))
        return std::unexpected(cannotRead(path, L("it isn’t a regular file.")));
    av_log_set_level(AV_LOG_ERROR);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", isGIF(path) ? "gif" : "mov,mp4,m4a,3gp,3g2,mj2", 0);
    AVFormatContext* raw = nullptr;
    const QByteArray native = QStringLiteral("file:").toUtf8() + QFile::encodeName(path);
    int result = avformat_open_input(&raw, native.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return std::unexpected(openFailure(path, result));
    InputPointer context(raw);
    // The container's header says all a decoder needs; probing decodes several pictures of its own
    // (seven of an H.264 track) to learn what only a whole stream's reader asks.
    if (decoding == Decoding::firstPictures)
        return MediaInput(std::move(context));
    if (result = avformat_find_stream_info(context.get(), nullptr); result < 0)
        return std::unexpected(openFailure(path, result));
    return MediaInput(std::move(context));
}

AVStream* MediaInput::firstVideoStream() const
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        AVStream* stream = m_context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

std::vector<AVStream*> MediaInput::audioStreams() const
{
    std::vector<AVStream*> streams;
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            streams.push_back(m_context->streams[i]);
    return streams;
}

std::optional<double> MediaInput::durationSeconds() const
{
    if (m_context->duration == AV_NOPTS_VALUE || m_context->duration < 0)
        return std::nullopt;
    return double(m_context->duration) / AV_TIME_BASE;
}

int MediaInput::readPacket(AVPacket* packet)
{
    const int read = av_read_frame(m_context.get(), packet);
    // A packet the file breaks off in is marked corrupt: it is not there whole.
    if (read < 0 || packet->dts == AV_NOPTS_VALUE || (packet->flags & AV_PKT_FLAG_CORRUPT)
        || std::size_t(packet->stream_index) >= m_readUntil.size())
        return read;
    int64_t& until = m_readUntil[std::size_t(packet->stream_index)];
    if (until == AV_NOPTS_VALUE || packet->dts > until)
        until = packet->dts;
    return read;
}

std::optional<QString> MediaInput::missingEnd(const AVStream* stream) const
{
    AVStream* indexed = m_context->streams[stream->index];
    const int entries = avformat_index_get_entries_count(indexed);
    const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(indexed, entries - 1) : nullptr;
    if (!last)
        return std::nullopt;
    const int64_t until = m_readUntil[std::size_t(stream->index)];
    if (until != AV_NOPTS_VALUE && until >= last->timestamp)
        return std::nullopt;
    return L("the file breaks off before its end");
}

void MediaInput::seekBefore(const AVStream* stream, double seconds) const
{
    av_seek_frame(m_context.get(), stream->index,
                  av_rescale_q(std::llround(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base),
                  AVSEEK_FLAG_BACKWARD);
}

std::optional<double> MediaInput::frameRate(const AVStream* stream)
{
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    const double fps = rate.den > 0 ? av_q2d(rate) : 0;
    if (!(fps > 0))
        return std::nullopt;
    return fps;
}

std::optional<MediaInput::DisplayMatrix> MediaInput::displayMatrix(const AVStream* stream)
{
    std::size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < sizeof(DisplayMatrix))
        return std::nullopt;
    DisplayMatrix matrix;
    std::memcpy(matrix.data(), data, sizeof matrix);
    return matrix;
}

int MediaInput::clockwiseRotation(const AVStream* stream)
{
    const auto matrix = displayMatrix(stream);
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix->data());
    if (!std::isfinite(counterClockwise))
        return 0;
    return (int(std::lround(-counterClockwise / 90.0)) % 4 + 4) % 4 * 90;
}

CodecPointer MediaInput::openDecoder(const AVStream* stream, Decoding decoding)
{
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return nullptr;
    CodecPointer codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return nullptr;
    codec->pkt_timebase = stream->time_base;
    // Each frame thread sets up a whole decoder of its own and the first picture comes out only
    // once every thread has a packet: for a picture or a few, one thread costs a fraction.
    codec->thread_count = decoding == Decoding::firstPictures ? 1 : 0;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return nullptr;
    return codec;
}

} // namespace pelmot
