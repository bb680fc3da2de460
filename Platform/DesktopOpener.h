#pragma once

#include <QUrl>

#include <functional>

class QObject;

// The desktop's opener (xdg-open), which hands a page to the browser and a folder to the file
// manager.
namespace pelmot::platform::DesktopOpener {

// Hands `url` to the opener and returns at once. `failed` runs later on `context`'s thread, unless
// `context` is gone by then, when nothing could open it: the opener is missing or gave up, as it
// does where no browser or file manager is set up. An opener that is still running counts as
// success, as some desktops keep it until the application it started closes.
void open(const QUrl& url, QObject* context, std::function<void()> failed);

} // namespace pelmot::platform::DesktopOpener
