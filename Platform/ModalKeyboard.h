#pragma once

class QWidget;

// A window-modal dialog keeps the keyboard while it shows. A window manager may activate the window
// it blocks after the dialog has shown (that window asked for it a moment before, as a window does
// that opens with an alert about its own content); the keyboard would then sit where no key does
// anything, and the dialog takes it back.
namespace pelmot::platform::ModalKeyboard {

// Call once `dialog` is the child of the window it blocks, before it is first shown; lasts as long
// as the dialog does.
void keep(QWidget& dialog);

} // namespace pelmot::platform::ModalKeyboard
