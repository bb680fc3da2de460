#pragma once

#include "Quillmark/QuickAccess/QuickAccessCardModel.h"

#include <QWidget>

#include <memory>

namespace pelmot {

class QuickAccessCardView;

// The panel of one card: hosts the card view, reports the pointer entering and leaving to the
// model and opens the model's context menu on a right click.
class HoverTrackingView : public QWidget {
    Q_OBJECT
public:
    explicit HoverTrackingView(std::shared_ptr<QuickAccessCardModel> model);

    QuickAccessCardModel& model() const { return *m_model; }
    QuickAccessCardView& cardView() const { return *m_view; }
    // Closes and deletes the panel, once a drag it carries has ended: on X11 the drag lives in
    // this window, and closing it sooner would drop nothing.
    void dismiss();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QuickAccessCardModel> m_model;
    QuickAccessCardView* m_view;
};

} // namespace pelmot
