#pragma once

#include <QWidget>

namespace pelmot::platform {

// Small panels that float over the user's work: cards and pins. They stay above ordinary windows,
// show on every virtual desktop and never take the keyboard focus from the application in use,
// except a window made with `focusable`, which takes it only when the user clicks it.
class FloatingWindows {
public:
    virtual ~FloatingWindows() = default;

    static FloatingWindows& system();

    // The widget flags of such a panel; apply them before the widget is first shown.
    static Qt::WindowFlags flags(bool focusable);
    // Prepares `widget` as a floating panel: frameless, translucent, shown without activating.
    static void configure(QWidget& widget, bool focusable);

    // Asks the window manager to keep the shown window on every desktop and above the others.
    virtual void keepOnAllDesktops(QWidget& window) = 0;
};

} // namespace pelmot::platform
