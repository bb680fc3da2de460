#pragma once

#include <QRect>
#include <QWidget>

namespace pelmot {

class HistoryStripModel;
class HistoryStripView;
struct HistoryStripServices;

// The strip's window: borderless, above other windows, on every desktop. It takes the keyboard
// so the arrows and Return reach it, and closes the strip when the user turns to another window.
class HistoryPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int dropInMilliseconds = 380;
    static constexpr int leaveMilliseconds = 200;

    HistoryPanel(HistoryStripModel& model, const HistoryStripServices& services, QRect target);

    HistoryStripView& view() const { return *m_view; }
    QRect target() const { return m_target; }

    // Shows the panel above its place and lets it settle there.
    void dropIn();
    // Lifts and fades the panel, then deletes it.
    void leave();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    HistoryStripModel& m_model;
    HistoryStripView* m_view;
    QRect m_target;
    bool m_wasActive = false;
    bool m_leaving = false;
};

} // namespace pelmot
