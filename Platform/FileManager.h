#pragma once

#include <QString>

// The user's file manager, reached through the desktop's common D-Bus interface.
namespace pelmot::platform::FileManager {

// Shows the file selected in a file manager window. When no file manager answers on the session
// bus, the folder that holds the file opens in its default application instead. Returns at once.
void reveal(const QString& path);

// How long a file manager may take to answer before the folder is opened instead.
inline constexpr int answerTimeoutMilliseconds = 3000;

} // namespace pelmot::platform::FileManager
