#include "Platform/DesktopCompositing.h"

#include "Platform/X11/CompositorWatch.h"
#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"

namespace pelmot::platform::DesktopCompositing {

bool isActive() { return x11::compositingManagerRunning(x11::connection()); }

Changes& Changes::instance()
{
    static Changes* changes = new Changes;
    return *changes;
}

Changes::Changes()
    : m_active(isActive())
    , m_watch(std::make_unique<x11::CompositorWatch>([this] {
        // A stop can be reported twice, as the loss of the owner's window and of its client.
        if (const bool active = isActive(); active != m_active) {
            m_active = active;
            emit changed(active);
        }
    }))
{
}

Changes::~Changes() = default;

} // namespace pelmot::platform::DesktopCompositing
