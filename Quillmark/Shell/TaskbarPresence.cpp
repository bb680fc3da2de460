#include "Quillmark/Shell/TaskbarPresence.h"

#include "Platform/KeyboardFocus.h"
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
    // maps: some managers do not focus a new window that maps without a taskbar entry. A window
    // shown again has lost the state it had.
    qApp->installEventFilter(this);
    connect(&settings, &SettingsStore::valueChanged, this, &TaskbarPresence::settingsChanged);
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowActivate) && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (!keptByWindowManager(widget))
            return false;
        if (type == QEvent::Show)
            m_awaitingScreen.emplace_back(widget.windowHandle());
        else if (type == QEvent::WindowActivate)
            activated(widget);
        else
            hidden(widget);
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

void TaskbarPresence::activated(QWidget& window)
{
    std::erase_if(m_byActivation, [&window](const QPointer<QWidget>& kept) { return !kept || kept == &window; });
    m_byActivation.emplace(m_byActivation.begin(), &window);
}

void TaskbarPresence::hidden(QWidget& window)
{
    std::erase_if(m_byActivation, [](const QPointer<QWidget>& kept) { return !kept; });
    const bool hadKeyboard = !m_byActivation.empty() && m_byActivation.front() == &window;
    std::erase(m_byActivation, &window);
    if (m_shown || !hadKeyboard)
        return;
    const auto next = std::ranges::find_if(m_byActivation, [](const QPointer<QWidget>& kept) { return kept->isVisible(); });
    if (next != m_byActivation.end())
        platform::KeyboardFocus::system().giveTo(uint32_t((*next)->winId()));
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
