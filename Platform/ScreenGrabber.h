#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace pelmot::platform {

struct CaptureFailure {
    enum class Reason {
        // No display server to ask (Qt runs elsewhere, or the connection failed).
        unavailable,
        // The window was destroyed, unmapped or moved off the screen.
        windowGone,
        // The area does not reach into the screen.
        outside,
        // The server refused the request.
        failed,
    };
    Reason reason = Reason::failed;
    QString detail;
    bool operator==(const CaptureFailure&) const = default;
};

// Still pictures of the desktop in native pixels. The grabs may run on any thread and may
// overlap; the other operations belong to the main thread.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // The display server's grabber; where there is none (offscreen tests) one that has nothing to
    // grab.
    static ScreenGrabber& system();

    // Whether there is a screen to take pictures of.
    virtual bool isAvailable() const = 0;
    // `area` of the whole desktop (native pixels, clipped to it), with those of `ownWindows` that
    // overlap it taken out of the picture for the moment of the grab, and the pointer drawn on it
    // when `withCursor`. Windows the application has just hidden by itself are out of the picture
    // only once the screen has repainted where they stood: `settle` waits for that first.
    virtual std::expected<QImage, CaptureFailure> grabArea(const QRect& area, bool withCursor,
                                                           const std::vector<uint32_t>& ownWindows, bool settle) = 0;
    // One window with its frame, only what the user sees of them; windows in front of it are left out where the server keeps each
    // window's own picture, otherwise `ownWindows` are taken out as above.
    virtual std::expected<QImage, CaptureFailure> grabWindow(uint32_t window,
                                                             const std::vector<uint32_t>& ownWindows) = 0;
    // Makes ready what the first grab would otherwise set up on the way (a connection, a buffer the
    // size of the screen), so that the first capture takes no longer than the others. Any thread.
    virtual void prepare() = 0;
    // Has the display server fill `window` (a top-level's native window, of the picture's depth)
    // at every exposure with `picture`, one that `grabArea` gave, without copying it: the window
    // then shows the picture with no drawing of its own. False, with nothing changed, where the
    // server cannot. The window keeps the picture's memory until `clearWindowBackground`.
    virtual bool setWindowBackground(uint32_t window, const QImage& picture) = 0;
    virtual void clearWindowBackground(uint32_t window) = 0;
    // The ids of this application's visible top-level windows.
    virtual std::vector<uint32_t> ownTopLevelWindows() = 0;
    // The part `area` (native pixels) of the picture that a wallpaper setter published on the root
    // window; nothing when none did.
    virtual std::optional<QImage> wallpaper(const QRect& area) = 0;
};

} // namespace pelmot::platform
