#include "AnnotateEditor/AnnotateWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

#include <utility>

namespace pelmot {

AnnotateWindow::AnnotateWindow(QWidget* parent) : QMainWindow(parent)
{
    // Shortcut overrides go to the focused widget, which may be any child of this window.
    qApp->installEventFilter(this);
}

AnnotateWindow::~AnnotateWindow() { qApp->removeEventFilter(this); }

bool AnnotateWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    // The native window sees each key before its widget does; only widgets count here.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        const std::optional<QKeyCombination> swallow = std::exchange(m_swallowNextPress, std::nullopt);
        return swallow == key->keyCombination() && widget->window() == this;
    }
    if (widget->window() != this)
        return false;
    if (!(key->modifiers() & Qt::ControlModifier) || !m_keyEquivalents || !m_keyEquivalents(key))
        return false;
    // Accepted, the override keeps the menu action from firing; the press that follows is ours.
    key->accept();
    m_swallowNextPress = key->keyCombination();
    return true;
}

void AnnotateWindow::closeNow()
{
    m_closingNow = true;
    close();
}

void AnnotateWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingNow && m_shouldClose && !m_shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit willClose();
}

} // namespace pelmot
