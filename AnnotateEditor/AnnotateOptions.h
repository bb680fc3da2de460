#pragma once

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// The editor's four switches in the user defaults. The settings window binds the same keys; each
// reader looks its value up again when it needs it, so a change applies at the next use.
namespace AnnotateOptions {
inline constexpr auto inverseArrowKey = "annotateInverseArrowDirection";
inline constexpr auto smoothDrawingKey = "annotateSmoothDrawing";
inline constexpr auto objectShadowKey = "annotateDrawShadow";
inline constexpr auto alwaysOnTopKey = "annotateAlwaysOnTop";

// Each reads the standard defaults unless given another store.
bool inverseArrowDirection(const platform::Defaults* defaults = nullptr);
// On unless a stored value reads as false; a value of another type leaves it on.
bool smoothDrawing(const platform::Defaults* defaults = nullptr);
bool drawShadow(const platform::Defaults* defaults = nullptr);
bool alwaysOnTop(const platform::Defaults* defaults = nullptr);
} // namespace AnnotateOptions

} // namespace pelmot
