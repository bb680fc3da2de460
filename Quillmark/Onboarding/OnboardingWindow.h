#pragma once

#include "Quillmark/Onboarding/Permission.h"
#include "Quillmark/Shared/KeptWindow.h"

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace pelmot {

class ShortcutStore;
class SystemScreenshotShortcuts;

// The first-run guide: welcome, permissions, the screenshot keys and start at login, one page at a
// time. Each page is made afresh when it is shown, so its state starts over; closing the window
// keeps the page it was on.
class OnboardingWindow : public KeptWindow {
    Q_OBJECT
public:
    static constexpr int lastPage = 3;

    // `finish` runs when the user starts using the program from the last page.
    OnboardingWindow(ShortcutStore& shortcuts, SystemScreenshotShortcuts& system, PermissionProbes probes,
        std::function<void()> finish, QWidget* parent = nullptr);

    int page() const { return m_page; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPage(int page);
    QWidget* makePage(int page);

    ShortcutStore& m_shortcuts;
    SystemScreenshotShortcuts& m_system;
    PermissionProbes m_probes;
    std::function<void()> m_finish;
    int m_page = 0;
    QVBoxLayout* m_content;
    QWidget* m_current = nullptr;
    QWidget* m_dots;
    QPushButton* m_back;
    QPushButton* m_next;
};

} // namespace pelmot
