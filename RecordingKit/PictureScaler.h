#pragma once

// Internal to RecordingKit: carries the codec library's types.

#include "RecordingKit/FFmpegPointers.h"

#include <QImage>
#include <QSize>

namespace pelmot {

// How the luma and chroma of a YUV picture stand for colours: the matrix (an AVColorSpace) and
// whether the values use the full range or the limited video range.
struct YUVColours {
    int matrix = AVCOL_SPC_UNSPECIFIED;
    bool fullRange = false;
    bool operator==(const YUVColours&) const = default;
};

// One scaling context kept for as long as the pictures keep their size and format. The library's
// own cache cannot be trusted with that: it swaps some formats for others inside the context,
// no longer recognises it on the next picture and quietly builds a new one without the colour
// details set on the old.
class PictureScaler {
public:
    struct Shape {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        bool operator==(const Shape&) const = default;
    };

    // The context from `from` to `to`, made anew only when one of them or `colours` changed.
    // `colours` describes whichever side is YUV; the other side is full-range RGB. None when the
    // library cannot convert between them.
    SwsContext* context(const Shape& from, const Shape& to, YUVColours colours, int flags);
    // The YUV or RGB picture in `planes` as 32-bit pixels, scaled to `size` with bicubic filtering.
    QImage image(const uint8_t* const planes[4], const int strides[4], const Shape& from, YUVColours colours,
                 QSize size);

private:
    media::ScalePointer m_context;
    Shape m_from;
    Shape m_to;
    YUVColours m_colours;
};

} // namespace pelmot
