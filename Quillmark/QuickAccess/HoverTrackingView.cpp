/*
 * Hosts a card view that fills the panel, and passes hover changes and menu requests to the shared
 * model. Closing goes through dismiss(), which waits for a running drag.
 */
#include "Quillmark/QuickAccess/HoverTrackingView.h"

#include "Platform/WindowOutline.h"
#include "Quillmark/QuickAccess/QuickAccessCardView.h"

#include <QContextMenuEvent>
#include <QMenu>

namespace pelmot {

HoverTrackingView::HoverTrackingView(std::shared_ptr<QuickAccessCardModel> model)
    : m_model(std::move(model))
    , m_view(new QuickAccessCardView(m_model, this))
{
    setMouseTracking(true);
    // Without a compositing manager the clear corners would show black; the outline cuts them off.
    new platform::WindowOutline(*this, [this] { return QuickAccessCardView::cardOutline(size()); });
}

void HoverTrackingView::dismiss()
{
    if (m_view->isDragging()) {
        // Runs dismiss() again when the drag ends; the connection then removes itself.
        connect(m_view, &QuickAccessCardView::dragFinished, this, &HoverTrackingView::dismiss, Qt::SingleShotConnection);
        return;
    }
    close();
    deleteLater();
}

void HoverTrackingView::enterEvent(QEnterEvent*) { m_model->setHovering(true); }

void HoverTrackingView::leaveEvent(QEvent*) { m_model->setHovering(false); }

void HoverTrackingView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = m_model->contextMenu();
    if (!menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // popup() returns at once and no pointer is kept here, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void HoverTrackingView::resizeEvent(QResizeEvent*)
{
    // No layout manages the view, so it is resized by hand.
    m_view->setGeometry(rect());
}

} // namespace pelmot
