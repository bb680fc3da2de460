#include "RecordingKit/PictureScaler.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace pelmot {

namespace {

bool isRGB(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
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
    const int* yuv = sws_getCoefficients(colours.matrix);
    const bool rgbSource = isRGB(from.format);
    const int* sourceTable = rgbSource ? sws_getCoefficients(SWS_CS_DEFAULT) : yuv;
    const int* destinationTable = rgbSource ? yuv : sws_getCoefficients(SWS_CS_DEFAULT);
    const int sourceRange = rgbSource ? 1 : int(colours.fullRange);
    const int destinationRange = isRGB(to.format) ? 1 : int(colours.fullRange);
    sws_setColorspaceDetails(m_context.get(), sourceTable, sourceRange, destinationTable, destinationRange, 0,
                             1 << 16, 1 << 16);
    return m_context.get();
}

} // namespace pelmot
