#pragma once

#include <QString>

// Handing a file to another application of the user's choice.
namespace pelmot::platform::OpenWith {

// Offers the desktop's application chooser for the file through the desktop portal. Where no
// portal answers on the session bus, the file opens in its default application instead. Returns
// at once.
void chooseApplication(const QString& path);

// How long the portal may take to answer before the default application opens the file.
inline constexpr int answerTimeoutMilliseconds = 3000;

} // namespace pelmot::platform::OpenWith
