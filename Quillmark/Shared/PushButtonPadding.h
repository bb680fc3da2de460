#pragma once

namespace pelmot::PushButtonPadding {

// Room between a push button's text and its frame on either side. Fusion, which draws Qt's
// widgets on this desktop, leaves only a few pixels there, so that a long label seems to run into
// the frame; the desktop's own buttons keep about this much clear.
inline constexpr int horizontal = 10;

// Gives every push button of the application that room, through the application's style: it
// keeps the style's look and the width it gives a short button. Installing it again does nothing.
void install();

} // namespace pelmot::PushButtonPadding
