#pragma once

#include <QWidget>

class QLabel;

namespace pelmot {

class CapsuleButton;
class CapsuleLabel;
class ScrollingModel;

// The bar under a scrolling capture's area: Cancel and Done, and above them the current warning
// while there is one.
class ScrollingBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingBar(ScrollingModel& model, QWidget* parent = nullptr);

    // The buttons stand on the bar's bottom edge, this far in; a warning goes above them.
    static constexpr int padding = 4;
    static constexpr int buttonHeight = 30;

    CapsuleButton* cancelButton() const { return m_cancel; }
    CapsuleButton* doneButton() const { return m_done; }
    // Hidden while the model holds no warning.
    CapsuleLabel* warningCapsule() const { return m_warning; }

private:
    void showWarning();

    ScrollingModel& m_model;
    CapsuleLabel* m_warning;
    QLabel* m_warningText;
    CapsuleButton* m_cancel;
    CapsuleButton* m_done;
};

} // namespace pelmot
