#include "Platform/FloatingWindows.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11FloatingWindows.h"

namespace pelmot::platform {

namespace {
// Without a window manager protocol to speak, the stay-on-top flag is all there is.
class PlainFloatingWindows final : public FloatingWindows {
public:
    void keepOnAllDesktops(QWidget&) override {}
};
} // namespace

FloatingWindows& FloatingWindows::system()
{
    return x11::chosenBackend<FloatingWindows, x11::X11FloatingWindows, PlainFloatingWindows>();
}

Qt::WindowFlags FloatingWindows::flags(bool focusable)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::NoDropShadowWindowHint;
    if (!focusable)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

void FloatingWindows::configure(QWidget& widget, bool focusable)
{
    widget.setWindowFlags(flags(focusable));
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    // A closed panel only hides; its owner's list decides when it goes.
    widget.setAttribute(Qt::WA_DeleteOnClose, false);
}

} // namespace pelmot::platform
