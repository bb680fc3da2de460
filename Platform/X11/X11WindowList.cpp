/*
 * Answers questions about the window stack and the active window by passing each one, with the
 * current shared connection, to a free function.
 */
#include "Platform/X11/X11WindowList.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"

namespace pelmot::platform::x11 {

std::vector<StackedWindow> X11WindowList::frontToBack() { return windowsFrontToBack(connection()); }

std::optional<StackedWindow> X11WindowList::describe(uint32_t window) { return describeWindow(connection(), window); }

std::optional<uint32_t> X11WindowList::activeWindow() { return x11::activeWindow(connection()); }

} // namespace pelmot::platform::x11
