/*
 * Works out the application and window names for a capture by two routes. One starts from the
 * application in front and searches a window list for its title. The other starts from a known
 * window and looks up its process. Both leave the desktop entry and location to addIdentity.
 */
#include "Quillmark/Capture/CaptureSource.h"

#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

namespace pelmot::CaptureSource {

namespace {

void addIdentity(AppMetadata& metadata, const platform::RunningApplication& application)
{
    metadata.bundleID = application.desktopEntryID;
    if (application.desktopFilePath)
        metadata.bundleURL = QUrl::fromLocalFile(*application.desktopFilePath);
    else if (application.executablePath)
        metadata.bundleURL = QUrl::fromLocalFile(*application.executablePath);
}

} // namespace

std::optional<AppMetadata> frontmost(const std::optional<platform::RunningApplication>& application,
                                     const std::vector<WindowInfo>& windows, int32_t ownPID)
{
    if (!application || application->pid == ownPID)
        return std::nullopt;
    AppMetadata metadata{.app = application->localizedName, .window = {}, .bundleID = {}, .bundleURL = {}};
    // The first match is the frontmost one: with window pids 7, 42, 42 and application 42, the
    // second title is taken. Without a match the title stays empty.
    for (const WindowInfo& window : windows)
        if (window.pid == application->pid) {
            metadata.window = window.title;
            break;
        }
    addIdentity(metadata, *application);
    return metadata;
}

std::optional<AppMetadata> frontmost()
{
    const auto application = platform::DesktopInfo::frontmostApplication();
    if (!application)
        return std::nullopt;
    return frontmost(application, WindowInfo::onScreen(), int32_t(getpid()));
}

AppMetadata metadata(const WindowInfo& window)
{
    AppMetadata metadata{.app = window.owner, .window = window.title, .bundleID = {}, .bundleURL = {}};
    // Once the process has ended, just the owner and title held by the window itself are returned.
    if (window.pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(window.pid)))
        addIdentity(metadata, platform::DesktopInfo::application(window.pid, window.identity));
    return metadata;
}

} // namespace pelmot::CaptureSource
