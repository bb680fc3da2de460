/*
 * Keeps the latest video frame and makes an image of it that fits given bounds, on demand.
 * setFrame() and setTurn() just store their value and drop the cached image; picture() converts at
 * the next call and keeps the result until the frame, turn or bounds change. convert() passes the
 * frame's planes to the scaler, and falls back on Qt's own conversion for pixel formats without a
 * match here.
 */
#include "RecordingKit/VideoStagePicture.h"

#include "RecordingKit/PictureScaler.h"

#include <QVideoFrame>

#include <algorithm>
#include <utility>

namespace pelmot {

namespace {

// A format added here must have the plane order FFmpeg expects. YV12 can share the entry of
// YUV420P because convert() swaps its chroma planes.
AVPixelFormat pixelFormat(QVideoFrameFormat::PixelFormat format)
{
    using F = QVideoFrameFormat;
    switch (format) {
    case F::Format_YUV420P:
    case F::Format_YV12:
        return AV_PIX_FMT_YUV420P;
    case F::Format_YUV422P:
        return AV_PIX_FMT_YUV422P;
    case F::Format_NV12:
        return AV_PIX_FMT_NV12;
    case F::Format_NV21:
        return AV_PIX_FMT_NV21;
    case F::Format_UYVY:
        return AV_PIX_FMT_UYVY422;
    case F::Format_YUYV:
        return AV_PIX_FMT_YUYV422;
    case F::Format_P010:
        return AV_PIX_FMT_P010LE;
    case F::Format_P016:
        return AV_PIX_FMT_P016LE;
    case F::Format_ARGB8888:
    case F::Format_ARGB8888_Premultiplied:
        return AV_PIX_FMT_ARGB;
    case F::Format_XRGB8888:
        return AV_PIX_FMT_0RGB;
    case F::Format_BGRA8888:
    case F::Format_BGRA8888_Premultiplied:
        return AV_PIX_FMT_BGRA;
    case F::Format_BGRX8888:
        return AV_PIX_FMT_BGR0;
    case F::Format_ABGR8888:
        return AV_PIX_FMT_ABGR;
    case F::Format_XBGR8888:
        return AV_PIX_FMT_0BGR;
    case F::Format_RGBA8888:
        return AV_PIX_FMT_RGBA;
    case F::Format_RGBX8888:
        return AV_PIX_FMT_RGB0;
    default:
        return AV_PIX_FMT_NONE;
    }
}

int matrix(QVideoFrameFormat::ColorSpace space)
{
    switch (space) {
    case QVideoFrameFormat::ColorSpace_BT601:
        return AVCOL_SPC_SMPTE170M;
    case QVideoFrameFormat::ColorSpace_BT709:
        return AVCOL_SPC_BT709;
    case QVideoFrameFormat::ColorSpace_BT2020:
        return AVCOL_SPC_BT2020_NCL;
    default:
        return AVCOL_SPC_UNSPECIFIED;
    }
}

} // namespace

VideoStagePicture::VideoStagePicture() : m_scaler(std::make_unique<PictureScaler>()) {}

VideoStagePicture::~VideoStagePicture() = default;

void VideoStagePicture::setFrame(const QVideoFrame& frame)
{
    m_frame = frame;
    m_picture = QImage();
}

void VideoStagePicture::setTurn(PictureTurn turn)
{
    m_turn = turn;
    m_picture = QImage();
}

const QImage& VideoStagePicture::picture(QSize bounds)
{
    // A failed conversion leaves the image null, so the next call with the same bounds tries
    // again. Without a valid frame nothing is converted and the cached image is returned as it is.
    if (m_frame.isValid() && (m_picture.isNull() || bounds != m_bounds)) {
        m_bounds = bounds;
        m_picture = m_turn.applied(convert(bounds));
    }
    return m_picture;
}

QImage VideoStagePicture::convert(QSize bounds)
{
    const QVideoFrame& frame = m_frame;
    if (frame.size().isEmpty())
        return {};
    // Scaling comes before turning, so this is the size in the stored orientation; picture() turns
    // the result afterwards.
    const QSize size = m_turn.storedSizeFitting(frame.size(), bounds);
    const AVPixelFormat format = pixelFormat(frame.pixelFormat());
    // A format the scaler does not take is rare enough to be left to the player's own conversion.
    if (format == AV_PIX_FMT_NONE)
        return frame.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // map() is not const, hence the copy; it shares the frame's buffer rather than copying pixels.
    QVideoFrame mapped(frame);
    if (!mapped.map(QVideoFrame::ReadOnly))
        return {};
    const uint8_t* planes[4] = {};
    int strides[4] = {};
    // NV12 fills two entries, packed RGB one; the rest stay null with stride 0.
    for (int plane = 0; plane < std::min(mapped.planeCount(), 4); ++plane) {
        planes[plane] = mapped.bits(plane);
        strides[plane] = mapped.bytesPerLine(plane);
    }
    // The same three planes as I420, with the chroma ones the other way round.
    if (frame.pixelFormat() == QVideoFrameFormat::Format_YV12) {
        std::swap(planes[1], planes[2]);
        std::swap(strides[1], strides[2]);
    }
    const QVideoFrameFormat description = frame.surfaceFormat();
    const YUVColours colours{matrix(description.colorSpace()),
                             description.colorRange() == QVideoFrameFormat::ColorRange_Full};
    QImage image = m_scaler->image(planes, strides, {frame.width(), frame.height(), format}, colours, size);
    // The planes point into the mapping, so it must last until the scaler has read them.
    mapped.unmap();
    return image;
}

} // namespace pelmot
