#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace pelmot {

class ShortcutStore;
class SystemScreenshotShortcuts;

// The card above the shortcut list: offers the desktop's screenshot keys to Pelmot, or gives them
// back once Pelmot has them. Nothing watches the desktop's own settings; the card catches up with
// them whenever it is shown, the shortcuts change or one of its buttons is pressed.
class SystemKeysCard : public QFrame {
public:
    SystemKeysCard(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, QWidget* parent = nullptr);

    bool takenOver() const { return m_takenOver; }
    // Works out again whether the take-over is in force and shows that state.
    void check();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeOver();
    void giveBack();
    void showState();

    ShortcutStore& m_shortcuts;
    SystemScreenshotShortcuts& m_system;
    bool m_takenOver = false;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_button;
};

} // namespace pelmot
