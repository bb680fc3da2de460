/*
 * Passes the window's native id, which winId() creates if there is none yet, to the X11
 * redirection and returns its answer.
 */
#include "Platform/UnseenDrawing.h"

#include "Platform/X11/RedirectedDrawing.h"
#include "Platform/X11/X11Connection.h"

#include <QWindow>

namespace pelmot::platform::UnseenDrawing {

bool draw(QWindow& window, const std::function<void()>& draw)
{
    if (!x11::isAvailable())
        return false;
    return x11::drawRedirected(x11::connection(), uint32_t(window.winId()), draw);
}

} // namespace pelmot::platform::UnseenDrawing
