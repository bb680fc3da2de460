#include "Quillmark/Recording/KeystrokeOverlay.h"

#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyLabels.h"
#include "Quillmark/Recording/KeystrokeView.h"
#include "Quillmark/Recording/RecordingOverlayWindow.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace pelmot {

namespace {

constexpr double maximumPanelWidth = 520;
constexpr double panelHeight = 60;

} // namespace

void KeystrokeModel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

QString KeyNamesNonisolated::name(std::optional<quint32> virtualKeyCode, const QString& fallback)
{
    if (virtualKeyCode)
        if (const QString fixed = platform::KeyLabels::fixedName(*virtualKeyCode); !fixed.isEmpty())
            return fixed;
    return fallback.toUpper();
}

KeystrokeOverlay::KeystrokeOverlay(const Rect& area, platform::InputMonitor& monitor)
    : m_model(std::make_unique<KeystrokeModel>())
    , m_panel(std::make_unique<KeystrokeView>(*m_model))
    , m_monitorSource(monitor)
{
    RecordingOverlayWindow::place(*m_panel, panelFrame(area));
    // Nothing to show yet: the panel is off the screen until the first key.
    RecordingOverlayWindow::setShape(*m_panel, {});
    m_clearTask.setSingleShot(true);
    // A coarse timer may end up to 5% early, and the text must stay the whole delay.
    m_clearTask.setTimerType(Qt::PreciseTimer);
    m_clearTask.setInterval(clearMilliseconds);
    connect(&m_clearTask, &QTimer::timeout, this, [this] { m_model->setText(QString()); });
    connect(m_panel.get(), &KeystrokeView::drawn, this, [this] {
        if (std::exchange(m_clearOnDraw, false))
            m_clearTask.start();
    });
    m_monitor = m_monitorSource.addKeyDownMonitor([self = QPointer(this)](const platform::InputMonitor::KeyDown& key) {
        if (self)
            self->show(describe(key));
    });
}

KeystrokeOverlay::~KeystrokeOverlay() { close(); }

Rect KeystrokeOverlay::panelFrame(const Rect& area)
{
    // A sliver of an area would leave no width at all; the panel keeps one point so it stays a
    // valid window.
    const double width = std::max(1.0, std::min(area.width() - 20, maximumPanelWidth));
    return Rect(area.midX() - width / 2, area.minY() + 24, width, panelHeight);
}

QString KeystrokeOverlay::describe(const platform::InputMonitor::KeyDown& key)
{
    namespace CM = platform::CarbonModifiers;
    const quint32 modifiers = (key.command ? CM::command : 0) | (key.control ? CM::control : 0) |
                              (key.option ? CM::option : 0) | (key.shift ? CM::shift : 0);
    return platform::KeyLabels::combination(modifiers,
                                            KeyNamesNonisolated::name(key.virtualKeyCode, key.charactersIgnoringModifiers));
}

void KeystrokeOverlay::show(const QString& text)
{
    m_model->setText(text);
    // Stopping the one timer means an older key can never empty a newer key's text. The delay
    // starts when the panel next draws: a busy desktop may map and paint the panel well after the
    // key, and a delay counted from the key would take the text off the screen, and out of the
    // recording, before it was seen for long, or at all.
    m_clearTask.stop();
    m_clearOnDraw = !text.isEmpty();
    // A key pressed again changes no text, and would bring no drawing of its own.
    m_panel->update();
}

void KeystrokeOverlay::close()
{
    if (m_monitor)
        m_monitorSource.removeMonitor(*m_monitor);
    m_monitor.reset();
    m_clearTask.stop();
    m_clearOnDraw = false;
    m_panel->close();
}

} // namespace pelmot
