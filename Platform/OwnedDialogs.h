#pragma once

class QWidget;

// Dialogs opened from one of our windows. A window manager keeps a dialog above the window it
// belongs to, so the dialog is made that window's child. Our floating panels stand past the window
// manager (FloatingWindows), above anything it stacks: while one of their dialogs that is not modal
// shows, such a panel steps down below it, and comes back up once the dialog is gone (below a
// modal one every panel steps down).
namespace pelmot::platform::OwnedDialogs {

// Makes the top-level `dialog`, before it is first shown, a dialog of the window `owner` is in;
// a popup stands for the window it was opened from. Without an owner the dialog stays a window of
// its own, as it does for a floating panel. A dialog shared by several windows is attached again
// to the one that opens it.
void attach(QWidget& dialog, QWidget* owner);

} // namespace pelmot::platform::OwnedDialogs
