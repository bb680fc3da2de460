#pragma once

#include <QWidget>

namespace pelmot {

class AllInOneModel;
class CapsuleButton;
class LightPill;

// The toolbar of a selection for a scrolling capture: "Start Capture" in the middle and, at the
// right end, a help button that opens the tips below it.
class ScrollStartBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScrollStartBar(AllInOneModel& model, QWidget* parent = nullptr);
    ~ScrollStartBar() override;

    static constexpr int barHeight = 30;
    static constexpr int leastWidth = 280;

    LightPill* startButton() const { return m_start; }
    CapsuleButton* helpButton() const { return m_help; }
    // True while the tips are open.
    bool showHelp() const { return m_showHelp; }
    // The window holding the tips, once they have been opened; visible while `showHelp` holds.
    QWidget* tipsWindow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggleHelp();
    void openTips();

    AllInOneModel& m_model;
    LightPill* m_start;
    CapsuleButton* m_help;
    bool m_showHelp = false;
    class TipsPopover;
    TipsPopover* m_tips = nullptr;
};

} // namespace pelmot
