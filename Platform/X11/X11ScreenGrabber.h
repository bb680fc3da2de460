#pragma once

#include "Platform/ScreenGrabber.h"

namespace pelmot::platform::x11 {

// Root-window grabs on a private connection, and the desktop picture that wallpaper setters
// publish on the root window.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    bool isAvailable() const override;
    std::expected<QImage, CaptureFailure> grabArea(const QRect& area, bool withCursor,
                                                   const std::vector<uint32_t>& ownWindows, bool settle) override;
    std::expected<QImage, CaptureFailure> grabWindow(uint32_t window, const std::vector<uint32_t>& ownWindows) override;
    void prepare() override;
    bool setWindowBackground(uint32_t window, const QImage& picture) override;
    void clearWindowBackground(uint32_t window) override;
    std::vector<uint32_t> ownTopLevelWindows() override;
    std::optional<QImage> wallpaper(const QRect& area) override;
};

} // namespace pelmot::platform::x11
