#pragma once

#include "CaptureKit/ScreenGeometry.h"

namespace pelmot {

// The recorder picks its display and aligns its area by the same rules as every capture.
namespace RecordingGeometry {
using ScreenGeometry::bestMatch;
using ScreenGeometry::snapped;
} // namespace RecordingGeometry

} // namespace pelmot
