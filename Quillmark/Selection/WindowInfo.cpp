/*
 * Turns the window system's stack into the list of windows a user may pick, keeping its
 * front-to-back order. onScreen reads the live stack and supplies two callbacks, one for a frame
 * in points and one for an owner's name. fromStack filters and builds from its arguments alone, so
 * it also works on a stack made by hand.
 */
#include "Quillmark/Selection/WindowInfo.h"

#include "CaptureKit/ScreenGeometry.h"
#include "Platform/DesktopInfo.h"
#include "Platform/Screens.h"
#include "Platform/NativePixels.h"
#include "Platform/WindowList.h"

#include <QHash>

#include <unistd.h>

namespace pelmot {

std::vector<WindowInfo> WindowInfo::fromStack(const std::vector<platform::StackedWindow>& stack, int32_t ownPID,
                                              double primaryHeight,
                                              const std::function<Rect(const platform::StackedWindow&)>& frameInPoints,
                                              const std::function<QString(const platform::StackedWindow&)>& ownerName)
{
    std::vector<WindowInfo> result;
    for (const auto& window : stack) {
        if (!window.viewable || !window.normalLevel)
            continue;
        // Windows that name no process are listed: old X programs never set one, and they are
        // certainly not ours, since all of ours do.
        const int32_t pid = window.pid.value_or(0);
        if (pid == ownPID)
            continue;
        // A window that states no opacity passes; only a stated value of zero or less drops it.
        if (window.opacity && *window.opacity <= 0)
            continue;
        // Converted before the size test because the limit is in points: 70 root pixels at a scale
        // of 2 are 35 points, too small.
        const Rect points = frameInPoints(window);
        if (points.width() < 40 || points.height() < 40)
            continue;
        result.push_back(WindowInfo{
            .id = window.id,
            .pid = pid,
            .frame = ScreenGeometry::appKitRect(points, primaryHeight),
            .owner = ownerName(window),
            .title = window.title,
            .identity = window.identity,
        });
    }
    return result;
}

std::vector<WindowInfo> WindowInfo::onScreen()
{
    const auto stack = platform::WindowList::system().frontToBack();
    // Names are looked up once per process, however many windows it has. The map lives for this
    // call only, which outlasts the callback holding it by reference.
    QHash<int32_t, QString> names;
    return fromStack(
        stack, int32_t(getpid()), platform::Screens::primaryHeight(),
        [](const platform::StackedWindow& w) {
            const QRectF r = platform::toLogical(w.visibleFrame);
            return Rect(r.x(), r.y(), r.width(), r.height());
        },
        [&names](const platform::StackedWindow& w) {
            const int32_t pid = w.pid.value_or(0);
            // Zero may stand for several unrelated windows, so they use their own class name and
            // stay out of the map.
            if (pid == 0)
                return w.identity.wmClass;
            if (!names.contains(pid))
                names.insert(pid, platform::DesktopInfo::application(pid, w.identity).localizedName);
            return names.value(pid);
        });
}

} // namespace pelmot
