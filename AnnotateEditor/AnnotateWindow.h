#pragma once

#include <QMainWindow>

#include <functional>
#include <optional>

class QKeyEvent;

namespace pelmot {

// The editor's window. Its key equivalents (Ctrl combinations) reach the editor before the
// application's menu actions attached to it, and closing asks the editor first.
class AnnotateWindow : public QMainWindow {
    Q_OBJECT
public:
    using KeyEquivalentHandler = std::function<bool(QKeyEvent* event)>;
    using CloseQuestion = std::function<bool()>;

    explicit AnnotateWindow(QWidget* parent = nullptr);
    ~AnnotateWindow() override;

    void setKeyEquivalentHandler(KeyEquivalentHandler handler) { m_keyEquivalents = std::move(handler); }
    // Asked before the window closes by the user; false keeps it open.
    void setShouldClose(CloseQuestion question) { m_shouldClose = std::move(question); }
    // Closes without asking.
    void closeNow();

signals:
    void willClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    KeyEquivalentHandler m_keyEquivalents;
    CloseQuestion m_shouldClose;
    bool m_closingNow = false;
    // The key press that follows a handled shortcut override, which the focused widget must not
    // see a second time. Only the very next press anywhere is that one: a dialog the shortcut
    // opened may take it instead.
    std::optional<QKeyCombination> m_swallowNextPress;
};

} // namespace pelmot
