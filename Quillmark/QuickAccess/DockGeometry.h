#pragma once

#include <optional>

namespace pelmot {

// The room a panel that hides itself at the bottom of the screen needs when it slides in, so that
// cards placed above the screen's bottom stay clear of it.
namespace DockGeometry {
// None on Linux: panels that hide themselves here reserve no strut and leave no setting to read,
// and the visible frame already leaves out the ones that stay.
std::optional<double> autoHiddenBottomHeight();
} // namespace DockGeometry

} // namespace pelmot
