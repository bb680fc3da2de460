#include "Platform/X11/ScreenCapture.h"

#include "Platform/X11/OwnWindowHider.h"
#include "Platform/X11/RedirectedDrawing.h"
#include "Platform/X11/ShmScreenGrabber.h"
#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace pelmot::platform::x11 {

namespace {

std::mutex grabberMutex;

// Created on first use and kept for the life of the process, so that the shared-memory segment
// is made once and reused by every grab.
ShmScreenGrabber* sharedGrabber(QString* error)
{
    static std::unique_ptr<ShmScreenGrabber> grabber;
    if (!grabber) {
        auto connected = ShmScreenGrabber::connect();
        if (!connected) {
            *error = connected.error();
            return nullptr;
        }
        grabber = std::move(*connected);
    }
    return grabber.get();
}

std::unexpected<CaptureFailure> failure(CaptureFailure::Reason reason, QString detail = {})
{
    return std::unexpected(CaptureFailure{reason, std::move(detail)});
}

// `area` (in the top-level's own pixels) of the window's own off-screen picture, which exists only
// while someone (a compositing manager) has redirected it; nothing otherwise.
std::optional<QImage> grabRedirected(ShmScreenGrabber& grabber, uint32_t toplevel, const QRect& area)
{
    xcb_connection_t* c = grabber.connection();
    if (!compositingManagerRunning(c) || !compositeAvailable(c))
        return std::nullopt;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, toplevel, pixmap))) {
        std::free(error);
        return std::nullopt;
    }
    auto image = grabber.grab(area, pixmap);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

} // namespace

std::expected<QImage, CaptureFailure> grabArea(const QRect& area, bool withCursor,
                                               const std::vector<uint32_t>& ownWindows, bool settle)
{
    std::lock_guard lock(grabberMutex);
    QString error;
    ShmScreenGrabber* grabber = sharedGrabber(&error);
    if (!grabber)
        return failure(CaptureFailure::Reason::unavailable, error);
    const QRect clipped = area & QRect(QPoint(0, 0), grabber->rootSize());
    if (clipped.isEmpty())
        return failure(CaptureFailure::Reason::outside);

    OwnWindowHider hider(grabber->connection());
    hider.hide(ownWindows, clipped, settle);
    auto image = grabber->grab(clipped);
    hider.restore();
    if (!image)
        return failure(CaptureFailure::Reason::failed, image.error());
    if (withCursor)
        grabber->drawCursor(*image, clipped);
    return std::move(*image);
}

std::expected<QImage, CaptureFailure> grabWindow(uint32_t window, const std::vector<uint32_t>& ownWindows)
{
    std::lock_guard lock(grabberMutex);
    QString error;
    ShmScreenGrabber* grabber = sharedGrabber(&error);
    if (!grabber)
        return failure(CaptureFailure::Reason::unavailable, error);
    const auto described = describeWindow(grabber->connection(), window);
    if (!described || !described->viewable)
        return failure(CaptureFailure::Reason::windowGone);
    const QRect visible = described->visibleFrame & QRect(QPoint(0, 0), grabber->rootSize());
    if (visible.isEmpty())
        return failure(CaptureFailure::Reason::windowGone);

    const QRect inToplevel = described->visibleFrame.translated(-described->frame.topLeft());
    if (auto picture = grabRedirected(*grabber, described->toplevel, inToplevel))
        return std::move(*picture);

    std::vector<uint32_t> others;
    for (const uint32_t own : ownWindows)
        if (own != window)
            others.push_back(own);
    OwnWindowHider hider(grabber->connection());
    hider.hide(others, visible, false);
    auto image = grabber->grab(visible);
    hider.restore();
    if (!image)
        return failure(CaptureFailure::Reason::failed, image.error());
    return std::move(*image);
}

void prepareGrabs()
{
    std::lock_guard lock(grabberMutex);
    QString error;
    if (ShmScreenGrabber* grabber = sharedGrabber(&error))
        grabber->grab(QRect(QPoint(0, 0), grabber->rootSize()));
}

bool setWindowBackground(uint32_t window, const QImage& picture)
{
    std::lock_guard lock(grabberMutex);
    QString error;
    ShmScreenGrabber* grabber = sharedGrabber(&error);
    return grabber && grabber->setBackground(window, picture).has_value();
}

void clearWindowBackground(uint32_t window)
{
    std::lock_guard lock(grabberMutex);
    QString error;
    // Set on the grab connection, so cleared there too: a later background comes after it.
    if (ShmScreenGrabber* grabber = sharedGrabber(&error))
        grabber->clearBackground(window);
}

std::vector<uint32_t> ownTopLevelWindows()
{
    std::vector<uint32_t> ids;
    if (!isAvailable())
        return ids;
    // A window hidden a moment ago may not be unmapped yet: the grab runs on another connection,
    // so the server must have done what this one asked before the windows are listed.
    xcb_connection_t* c = connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && window->isVisible())
            ids.push_back(uint32_t(window->winId()));
    return ids;
}

} // namespace pelmot::platform::x11
