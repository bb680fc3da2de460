#pragma once

class QLabel;
class QMessageBox;

// Alerts as wide as their texts read well, and standing centred on the window they came from.
namespace pelmot::platform::AlertLayout {

// Call before `alert` is first shown. At its showing, the alert's body gets a reading width of its
// own, instead of the width of the one-line message above it, and the window manager's title bar
// room for the whole title; the alert then stands centred on the shown window it belongs to, or
// on the screen under the pointer.
void fit(QMessageBox& alert);

// For an alert of our own making: the wrapped `text` is at least as wide as a line reads well, or
// as its text when that is shorter, instead of as narrow as its longest word.
void giveReadingWidth(QLabel& text);

} // namespace pelmot::platform::AlertLayout
