#pragma once

#include "Platform/Geometry.h"

#include <optional>

namespace pelmot::platform {
class Defaults;
}

// The last screenshot area and the last recording area, kept in the user defaults as rectangle
// text. Nothing is validated here: the selection overlay and "capture previous area" each put a
// remembered area back on the screen that holds most of it (AreaGeometry::place) before using it,
// as the screens may have changed since.
namespace pelmot::RememberedAreas {

inline constexpr auto lastAreaKey = "QuillmarkLastArea";
inline constexpr auto lastRecordingAreaKey = "QuillmarkLastRecordingArea";

// Nothing when no text is stored; text that is no rectangle reads as the zero rectangle.
std::optional<Rect> lastArea(const platform::Defaults& defaults);
std::optional<Rect> lastRecordingArea(const platform::Defaults& defaults);
void setLastArea(platform::Defaults& defaults, const Rect& area);
void setLastRecordingArea(platform::Defaults& defaults, const Rect& area);

} // namespace pelmot::RememberedAreas
