#include "Platform/FloatingWindows.h"

#include "Platform/WindowHints.h"

namespace pelmot::platform::FloatingWindows {

Qt::WindowFlags flags(bool focusable)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!focusable)
        flags |= Qt::WindowDoesNotAcceptFocus;
    return flags;
}

void configure(QWidget& widget, bool focusable)
{
    widget.setWindowFlags(flags(focusable));
    widget.setAttribute(Qt::WA_TranslucentBackground);
    widget.setAttribute(Qt::WA_ShowWithoutActivating);
    // A closed panel only hides; its owner decides when it goes.
    widget.setAttribute(Qt::WA_DeleteOnClose, false);
    WindowHints::system().showOnAllDesktops(widget);
}

} // namespace pelmot::platform::FloatingWindows
