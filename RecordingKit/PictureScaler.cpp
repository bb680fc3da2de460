#include "RecordingKit/PictureScaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstdlib>

namespace pelmot {

namespace {

constexpr qsizetype rowAlignment = 64;

bool isRGB(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

// A picture that does not say how its YUV stands for colours is read as players read it: one of
// high definition as BT.709, a smaller one as BT.601.
int matrixFor(const YUVColours& colours, int height)
{
    if (colours.matrix != AVCOL_SPC_UNSPECIFIED)
        return colours.matrix;
    return height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

} // namespace

SwsContext* PictureScaler::context(const Shape& from, const Shape& to, YUVColours colours, int flags)
{
    if (m_context && from == m_from && to == m_to && colours == m_colours)
        return m_context.get();
    m_context.reset(sws_getContext(from.width, from.height, from.format, to.width, to.height, to.format, flags,
                                   nullptr, nullptr, nullptr));
    if (!m_context)
        return nullptr;
    m_from = from;
    m_to = to;
    m_colours = colours;
    // The table on the RGB side is unused; the range flag there says RGB spans the full range.
    const bool rgbSource = isRGB(from.format);
    const int* yuv = sws_getCoefficients(matrixFor(colours, rgbSource ? to.height : from.height));
    const int* sourceTable = rgbSource ? sws_getCoefficients(SWS_CS_DEFAULT) : yuv;
    const int* destinationTable = rgbSource ? yuv : sws_getCoefficients(SWS_CS_DEFAULT);
    const int sourceRange = rgbSource ? 1 : int(colours.fullRange);
    const int destinationRange = isRGB(to.format) ? 1 : int(colours.fullRange);
    sws_setColorspaceDetails(m_context.get(), sourceTable, sourceRange, destinationTable, destinationRange, 0,
                             1 << 16, 1 << 16);
    return m_context.get();
}

QImage PictureScaler::image(const uint8_t* const planes[4], const int strides[4], const Shape& from,
                           YUVColours colours, QSize size)
{
    // The scaler's vector code writes whole blocks of pixels, past the end of a row whose width is
    // not a multiple of the block, and so past the end of a picture's last row: every row gets room
    // for a block and the picture a spare row.
    const qsizetype stride = (qsizetype(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    auto* pixels = static_cast<uchar*>(std::malloc(std::size_t(stride) * std::size_t(size.height() + 1)));
    if (!pixels)
        return {};
    QImage image(pixels, size.width(), size.height(), stride, QImage::Format_RGB32, &std::free, pixels);
    // The library's fast vector code for scaled YUV to RGB keeps its default matrix whatever the
    // colour details say; the accurate path honours them.
    SwsContext* scaler =
        context(from, {size.width(), size.height(), AV_PIX_FMT_BGRA}, colours, SWS_BICUBIC | SWS_ACCURATE_RND);
    if (!scaler || image.isNull())
        return {};
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, planes, strides, 0, from.height, destination, destinationStrides);
    return image;
}

} // namespace pelmot
