/*
 * Shows a running scrolling capture by splitting each call between a model, which holds the
 * callbacks, warning, preview and scroll state, and the panels built over it. Clicks go back
 * through the callbacks moved into the model.
 */
#include "Quillmark/Selection/ScrollingCaptureWindows.h"

#include "Platform/Screens.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/PausedHint.h"
#include "Quillmark/Selection/ScrollingPanels.h"

namespace pelmot {

ScrollingCaptureWindows::ScrollingCaptureWindows(Rect area, Actions actions)
{
    // The bar takes the callbacks as they are when it is built.
    m_model.done = std::move(actions.done);
    m_model.cancel = std::move(actions.cancel);
    m_model.autoScroll = std::move(actions.autoScroll);
    m_panels = std::make_unique<ScrollingPanels>(m_model, area, platform::Screens::all());
}

// Defaulted here, where ScrollingPanels is a complete type, as deleting m_panels requires.
ScrollingCaptureWindows::~ScrollingCaptureWindows() = default;

void ScrollingCaptureWindows::present(const std::vector<Backdrop>& frozen) { m_panels->present(frozen); }

void ScrollingCaptureWindows::setWarning(std::optional<QString> warning) { m_model.setWarning(std::move(warning)); }

void ScrollingCaptureWindows::showPreview(const QImage& image)
{
    m_model.setPreview(image);
    m_panels->layoutPreview(image);
}

void ScrollingCaptureWindows::setAutoScrolling(bool horizontal) { m_model.setAutoScrolling(horizontal); }

void ScrollingCaptureWindows::hidePills()
{
    // Both pills go, whichever direction was chosen: the session calls this once it has locked
    // onto one.
    m_panels->autoScrollPill()->hide();
    m_panels->horizontalPill()->hide();
}

// Read from the widget itself, so no separate flag can drift from what is shown.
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
