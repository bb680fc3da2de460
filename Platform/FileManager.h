#pragma once

#include <QString>

#include <functional>

class QObject;

// The user's file manager, reached through the desktop's common D-Bus interface.
namespace pelmot::platform::FileManager {

// Shows the file selected in a file manager window. When no file manager answers on the session
// bus, the folder that holds the file goes to the desktop's opener instead (DesktopOpener), and
// `failed` runs on `context`'s thread when that could not open it either. Returns at once.
void reveal(const QString& path, QObject* context, std::function<void()> failed);

// How long a file manager may take to answer before the folder is opened instead.
inline constexpr int answerTimeoutMilliseconds = 3000;

} // namespace pelmot::platform::FileManager
