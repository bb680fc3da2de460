/*
 * Covers what lies outside a recorded area with translucent black windows. showDim has around cut
 * every screen into bands and opens a window for each; the caller owns the windows, and destroying
 * them takes the dimming away.
 */
#include "Quillmark/Recording/DimView.h"

#include "Platform/Screens.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include <QPainter>

namespace pelmot {

namespace {
constexpr double dimAlpha = 0.55;
} // namespace

DimView::DimView(const Rect& frame)
{
    setObjectName(QStringLiteral("DimView"));
    RecordingOverlayWindow::configureClickThrough(*this);
    RecordingOverlayWindow::place(*this, frame);
}

std::vector<Rect> DimView::around(const Rect& area, const Rect& screen)
{
    // The bands are cut from the area's part on this screen, so none reaches past its edges. On a
    // 1920 by 1080 screen at the origin, an 800 by 600 area at (100, 200) leaves 280 above, 200
    // below, 100 on the left and 1020 on the right.
    const Rect clear = area.standardized().integral().intersection(screen);
    if (clear.isEmpty())
        return {screen};
    const Rect pieces[] = {
        Rect(screen.minX(), clear.maxY(), screen.width(), screen.maxY() - clear.maxY()),
        Rect(screen.minX(), screen.minY(), screen.width(), clear.minY() - screen.minY()),
        Rect(screen.minX(), clear.minY(), clear.minX() - screen.minX(), clear.height()),
        Rect(clear.maxX(), clear.minY(), screen.maxX() - clear.maxX(), clear.height()),
    };
    std::vector<Rect> outside;
    // An area flush with a screen edge gives a band with no width or height there.
    for (const Rect& piece : pieces)
        if (!piece.isEmpty())
            outside.push_back(piece);
    return outside;
}

std::vector<std::unique_ptr<DimView>> DimView::showDim(const Rect& area)
{
    std::vector<std::unique_ptr<DimView>> windows;
    for (const platform::Screen& screen : platform::Screens::all()) {
        for (const Rect& piece : around(area, screen.frame)) {
            auto window = std::make_unique<DimView>(piece);
            window->show();
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

void DimView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, dimAlpha));
}

} // namespace pelmot
