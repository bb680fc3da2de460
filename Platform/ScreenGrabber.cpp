/*
 * Hands the application one screen grabber, chosen between the X11 one and a fallback for running
 * without a display. The fallback answers each grab with an `unavailable` failure and the other
 * calls with false, nothing or an empty list, so callers work through the same interface either
 * way and need no null check.
 */
#include "Platform/ScreenGrabber.h"

#include "Platform/X11/BackendChoice.h"
#include "Platform/X11/X11ScreenGrabber.h"

namespace pelmot::platform {

namespace {
class NoScreenGrabber final : public ScreenGrabber {
public:
    bool isAvailable() const override { return false; }
    std::expected<QImage, CaptureFailure> grabArea(const QRect&, bool, const std::vector<uint32_t>&, bool) override
    {
        return std::unexpected(CaptureFailure{CaptureFailure::Reason::unavailable, QStringLiteral("no display")});
    }
    std::expected<QImage, CaptureFailure> grabWindow(uint32_t, const std::vector<uint32_t>&) override
    {
        return std::unexpected(CaptureFailure{CaptureFailure::Reason::unavailable, QStringLiteral("no display")});
    }
    void prepare() override {}
    bool setWindowBackground(uint32_t, const QImage&) override { return false; }
    void clearWindowBackground(uint32_t) override {}
    std::vector<uint32_t> ownTopLevelWindows() override { return {}; }
    std::optional<QImage> wallpaper(const QRect&) override { return std::nullopt; }
};
} // namespace

// `system` returns a reference, so the choice must yield an object even without a display; that is
// why `NoScreenGrabber` is passed as the last alternative.
ScreenGrabber& ScreenGrabber::system() { return x11::chosenBackend<ScreenGrabber, x11::X11ScreenGrabber, NoScreenGrabber>(); }

} // namespace pelmot::platform
