#pragma once

#include <QWidget>

// Small panels that float over the user's work: cards, pins, countdown, history strip, scrolling
// panels. They stay above every application window, a focused full-screen one included, and never
// take the keyboard focus from the application in use, except a window made `focusable`, which
// takes it only when the user clicks it or when its owner activates it. `WindowHints` puts them on
// every desktop. Our modal dialogs, which the window manager stacks, still stand above them: while
// one shows, the panels step down below it.
namespace pelmot::platform::FloatingWindows {

// The widget flags of such a panel. Window managers stack a focused full-screen window above the
// windows they keep "above", so the panel is placed past the window manager: it stands above every
// managed window in the order it is shown, and nothing but its owner gives it the focus.
Qt::WindowFlags flags(bool focusable);
// Prepares `widget` as a floating panel before it is first shown: frameless, translucent, shown
// without activating, on every desktop, and, when `focusable`, taking the focus on a click.
void configure(QWidget& widget, bool focusable);
// For a panel made with `flags(true)` and not `configure`d: raises it whenever it is shown and
// lets it take the keyboard when the user presses on it, which no window manager does for it.
void keepFocusable(QWidget& widget);
// Gives the shown panel `widget`, made with `flags(true)`, the keyboard now. Once it hides, the
// window that had the keyboard gets it back, which not every window manager sees to by itself.
void takeKeyboard(QWidget& widget);

} // namespace pelmot::platform::FloatingWindows
