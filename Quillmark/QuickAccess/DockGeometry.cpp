/*
 * Gives a fixed answer of no height, without asking the desktop.
 */
#include "Quillmark/QuickAccess/DockGeometry.h"

namespace pelmot::DockGeometry {

std::optional<double> autoHiddenBottomHeight() { return std::nullopt; }

} // namespace pelmot::DockGeometry
