#include "Platform/DesktopCompositing.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"

namespace pelmot::platform::DesktopCompositing {

bool isActive() { return x11::compositingManagerRunning(x11::connection()); }

} // namespace pelmot::platform::DesktopCompositing
