#pragma once

#include <QUrl>

#include <functional>

class QObject;

// The user's web browser.
namespace pelmot::platform::Browser {

// Shows `page` in the browser through the desktop's opener (xdg-open) and returns at once.
// `failed` runs later on `context`'s thread, unless `context` is gone by then, when no browser
// could be opened: the opener is missing or gave up, as it does where no browser is set up. An
// opener that is still running counts as success, as some desktops keep it until the browser
// closes.
void open(const QUrl& page, QObject* context, std::function<void()> failed);

} // namespace pelmot::platform::Browser
