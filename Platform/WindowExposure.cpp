#include "Platform/WindowExposure.h"

#include "Platform/X11/MapExposeFilter.h"
#include "Platform/X11/X11Connection.h"

#include <QWindow>

namespace pelmot::platform::WindowExposure {

void paintOncePerShow(QWindow& window)
{
    if (!x11::isAvailable())
        return;
    const auto id = uint32_t(window.winId());
    x11::MapExposeFilter::instance().follow(id);
    QObject::connect(&window, &QObject::destroyed, [id] { x11::MapExposeFilter::instance().forget(id); });
}

} // namespace pelmot::platform::WindowExposure
