#pragma once

#include <QWidget>

// Windows that float over the user's work: cards, pins, countdown, history strip, toasts, the
// selection overlay, the scrolling capture's panels and the windows of a recording. They stay
// above every application window, a focused full-screen one included, and never
// take the keyboard focus from the application in use, except a window made `focusable`, which
// takes it only when the user clicks it or when its owner activates it. `WindowHints` puts them on
// every desktop. Our modal dialogs, which the window manager stacks, still stand above them: while
// one shows, the panels step down below it. A window of another program that is mapped, raised or
// moved over a panel finds the panel back above it, whatever of ours stood above the panels.
namespace pelmot::platform::FloatingWindows {

// Call before the managed top-level `window`, one we open, is first shown: each time it shows, it
// stands above every shown panel, as a window the user has just asked for must; above one that
// floats over our own windows only when it stays on top itself.
void openAbovePanels(QWidget& window);
// What every such panel has, before it is first shown and before its native window is made (so
// that a panel that must be placed first can be): frameless, shown without activating, above every
// managed window, and with `extra` flags added, `Qt::WindowDoesNotAcceptFocus` for one that never
// takes the focus. Window managers stack a focused full-screen window above the windows they keep
// "above", so the panel is placed past the window manager: it stands above every managed window
// in the order it is shown, and nothing but its owner gives it the focus. Qt shows tool tips only
// over the active window, which such a panel seldom is; a panel shows its tips all the same.
void setUp(QWidget& widget, Qt::WindowFlags extra = {});
// Prepares `widget` as a floating panel before it is first shown: set up as above, translucent,
// on every desktop, and, when `focusable`, taking the focus on a click.
void configure(QWidget& widget, bool focusable);
// Has the panel `widget`, set up as above, float over our own ordinary windows as over those of
// other programs: a window we open stands below it unless that window stays on top, and one of ours
// raised over it finds it back above. Our dialogs still stand above it.
void floatAboveOurWindows(QWidget& widget);
// For a focusable panel `setUp` and not `configure`d: raises it whenever it is shown and
// lets it take the keyboard when the user presses on it, which no window manager does for it.
void keepFocusable(QWidget& widget);
// Gives the shown focusable panel `widget` the keyboard now. Once it hides, the
// window that had the keyboard gets it back, which not every window manager sees to by itself.
void takeKeyboard(QWidget& widget);

} // namespace pelmot::platform::FloatingWindows
