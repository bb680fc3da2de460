#include "Quillmark/Shell/TaskbarPresence.h"

#include "Platform/WindowHints.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace pelmot {

namespace {

// Panels past the window manager have no taskbar entry whatever the setting.
bool keptByWindowManager(const QWidget& widget)
{
    const Qt::WindowType type = widget.windowType();
    return widget.isWindow() && (type == Qt::Window || type == Qt::Dialog)
        && !widget.windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
}

} // namespace

TaskbarPresence::TaskbarPresence(const SettingsStore& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_shown(settings.value().showDockIcon)
{
    // A window is given its state once the window manager has put it on screen, never as it
    // maps: some managers neither focus a new window that maps without a taskbar entry nor let
    // the application activate it later. A window shown again has lost the state it had.
    qApp->installEventFilter(this);
    connect(&settings, &SettingsStore::valueChanged, this, &TaskbarPresence::settingsChanged);
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (keptByWindowManager(widget))
            m_awaitingScreen.emplace_back(widget.windowHandle());
    } else if (event->type() == QEvent::Expose && !m_awaitingScreen.empty()) {
        std::erase_if(m_awaitingScreen, [](const QPointer<QWindow>& window) { return !window; });
        const auto found = std::ranges::find(m_awaitingScreen, watched);
        auto* window = qobject_cast<QWindow*>(watched);
        if (found != m_awaitingScreen.end() && window->isExposed()) {
            m_awaitingScreen.erase(found);
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowHandle() == window && keptByWindowManager(*widget))
                    platform::WindowHints::system().showInTaskbar(*widget, m_shown);
        }
    }
    return false;
}

void TaskbarPresence::settingsChanged()
{
    if (m_settings.value().showDockIcon == m_shown)
        return;
    m_shown = m_settings.value().showDockIcon;
    // A hidden window may have given back its native window; it hears of the setting as it shows.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && keptByWindowManager(*window))
            platform::WindowHints::system().showInTaskbar(*window, m_shown);
}

} // namespace pelmot
