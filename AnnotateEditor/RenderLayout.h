#pragma once

#include "Platform/Geometry.h"

namespace pelmot {

// Where a document lands on the output canvas. Canvas coordinates are pixels from the canvas's
// top-left corner, y down, and differ from image pixels only by a translation.
struct RenderLayout {
    Size canvasSize;
    Rect cardRect;
    Rect imageRect;
    // The shown part of the base image, in image pixels.
    Rect crop;

    bool operator==(const RenderLayout&) const = default;

    Point canvasPoint(Point imagePoint) const
    {
        return {imagePoint.x - crop.minX() + imageRect.minX(), imagePoint.y - crop.minY() + imageRect.minY()};
    }
    Point imagePoint(Point canvasPoint) const
    {
        return {canvasPoint.x - imageRect.minX() + crop.minX(), canvasPoint.y - imageRect.minY() + crop.minY()};
    }
    Rect canvasRect(const Rect& imageRect_) const { return Rect(canvasPoint(imageRect_.origin), imageRect_.size); }
};

} // namespace pelmot
