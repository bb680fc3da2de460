#include "Quillmark/Selection/ScrollingCaptureWindows.h"

#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/HoleView.h"
#include "Quillmark/Selection/PausedHint.h"
#include "Quillmark/Selection/ScrollingPanels.h"

#include <QRegion>

namespace pelmot {

ScrollingCaptureWindows::ScrollingCaptureWindows(Rect area, Actions actions)
{
    // The bar takes the callbacks as they are when it is built.
    m_model.done = std::move(actions.done);
    m_model.cancel = std::move(actions.cancel);
    m_model.autoScroll = std::move(actions.autoScroll);
    m_panels = std::make_unique<ScrollingPanels>(m_model, area, platform::Screens::all());
}

ScrollingCaptureWindows::~ScrollingCaptureWindows() = default;

void ScrollingCaptureWindows::present()
{
    m_panels->present();
    // A dim shaped around its hole lets the page show without a compositing manager, and is no
    // part of the area, so the frames are taken without hiding it each time.
    for (HoleView* dim : m_panels->dims()) {
        const QRect hole = toQtRect(dim->hole, dim->height()).toAlignedRect();
        dim->setMask(QRegion(dim->rect()).subtracted(hole));
    }
}

void ScrollingCaptureWindows::setWarning(std::optional<QString> warning) { m_model.setWarning(std::move(warning)); }

void ScrollingCaptureWindows::showPreview(const QImage& image)
{
    m_model.setPreview(image);
    m_panels->layoutPreview(image);
}

void ScrollingCaptureWindows::setAutoScrolling(bool horizontal) { m_model.setAutoScrolling(horizontal); }

void ScrollingCaptureWindows::hidePills()
{
    m_panels->autoScrollPill()->hide();
    m_panels->horizontalPill()->hide();
}

bool ScrollingCaptureWindows::isPausedHintVisible() const { return m_panels->paused()->isVisible(); }

void ScrollingCaptureWindows::setPausedHintVisible(bool visible)
{
    QWidget* hint = m_panels->paused();
    if (!visible) {
        hint->hide();
        return;
    }
    hint->show();
    hint->raise();
}

void ScrollingCaptureWindows::close() { m_panels->close(); }

} // namespace pelmot
