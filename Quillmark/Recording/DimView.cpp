#include "Quillmark/Recording/DimView.h"

#include "Platform/Screens.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include <QPainter>
#include <QPainterPath>

namespace pelmot {

namespace {
constexpr double dimAlpha = 0.55;
} // namespace

DimView::DimView(const Rect& screenFrame)
{
    setObjectName(QStringLiteral("DimView"));
    RecordingOverlayWindow::configureClickThrough(*this);
    RecordingOverlayWindow::place(*this, screenFrame);
}

void DimView::setHole(const QRectF& hole)
{
    m_hole = hole;
    // Rounded outwards, so no pixel of the area is ever darkened.
    RecordingOverlayWindow::setShape(*this, QRegion(rect()).subtracted(QRegion(hole.toAlignedRect())));
    update();
}

QRectF DimView::holeIn(const Rect& area, const Rect& screenFrame)
{
    // Measured from the frame's top edge down, so the primary screen's height plays no part.
    const Rect a = area.standardized();
    return QRectF(a.minX() - screenFrame.minX(), screenFrame.maxY() - a.maxY(), a.width(), a.height());
}

std::vector<std::unique_ptr<DimView>> DimView::showDim(const Rect& area)
{
    std::vector<std::unique_ptr<DimView>> windows;
    for (const platform::Screen& screen : platform::Screens::all()) {
        auto window = std::make_unique<DimView>(screen.frame);
        window->setHole(holeIn(area, screen.frame));
        windows.push_back(std::move(window));
    }
    return windows;
}

void DimView::paintEvent(QPaintEvent*)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(rect()));
    path.addRect(m_hole);
    QPainter painter(this);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, dimAlpha));
}

} // namespace pelmot
