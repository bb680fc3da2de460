/*
 * Shows one tray icon and switches it between an idle look with the status menu and a recording
 * look in which a plain click stops. update() decides whether the icon exists and
 * recordingChanged() decides its look, so update() has to come first for a new recording: without
 * an icon, recordingChanged() stores the session but draws nothing. m_recording steers the click
 * handling and blocks the idle drawing. Two timers run beside this: one compares the panel's
 * colour with m_tint, the other refreshes the symbol and tool tip during a recording.
 */
#include "Quillmark/Shell/StatusItem.h"

#include "CaptureKit/CaptureNaming.h"
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Platform/Symbols.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Shell/MenuBarIcon.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace pelmot {

namespace {
constexpr auto stopSymbol = "stop.circle.fill";
constexpr auto pauseSymbol = "pause.circle.fill";

QIcon recordingIcon(const QString& symbol)
{
    // Orange while paused, red for any other symbol.
    const QColor tint = symbol == QLatin1String(pauseSymbol) ? QColor(255, 149, 0) : QColor(255, 59, 48);
    QIcon icon;
    for (double scale : {1.0, 2.0})
        icon.addPixmap(platform::Symbols::pixmap(symbol, 18, tint, scale));
    return icon;
}

// The task becomes a parameter in this coroutine's frame and lives there until it is done, so a
// click handler can return without waiting.
QCoro::Task<void> detached(QCoro::Task<void> task) { co_await std::move(task); }

constexpr int panelCheckMilliseconds = 2000;
} // namespace

StatusItem::StatusItem(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
    , m_menu(std::make_unique<QMenu>())
    , m_panelTimer(new QTimer(this))
{
    // Menus that follow the application's state are rebuilt each time they open.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
    m_panelTimer->setInterval(panelCheckMilliseconds);
    connect(m_panelTimer, &QTimer::timeout, this, &StatusItem::followPanel);
}

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the full definitions.
StatusItem::~StatusItem() = default;

void StatusItem::update(bool showMenuBarIcon, RecordingSession* recording)
{
    if (!showMenuBarIcon && !recording) {
        m_panelTimer->stop();
        m_trayIcon.reset();
        return;
    }
    if (!m_trayIcon) {
        auto& defaults = platform::Defaults::standard();
        // 240 is written only where nothing is stored yet, so an existing value survives.
        if (!defaults.contains(QString::fromLatin1(positionKey)))
            defaults.set(QString::fromLatin1(positionKey), 240);
        // With no icon yet, the backdrop is asked about an empty rectangle; followPanel() asks
        // again with the icon's own geometry on a later tick.
        m_tint = panelTint();
        m_trayIcon = std::make_unique<QSystemTrayIcon>(MenuBarIcon::icon(m_sources.updateReady(), m_tint));
        m_trayIcon->setContextMenu(m_menu.get());
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            activated(int(reason));
        });
        m_trayIcon->show();
        m_panelTimer->start();
    }
    if (!recording)
        showIdleIcon();
}

void StatusItem::showIdleIcon()
{
    // The recording look stays even when update() is called without a recording before
    // recordingChanged() has cleared m_recording.
    if (m_recording || !m_trayIcon)
        return;
    m_trayIcon->setIcon(MenuBarIcon::icon(m_sources.updateReady(), m_tint));
    m_trayIcon->setToolTip(m_sources.updateReady() ? L("Pelmot — update available") : QStringLiteral("Pelmot"));
    m_trayIcon->setContextMenu(m_menu.get());
}

QColor StatusItem::panelTint() const
{
    const QRect place = m_trayIcon ? m_trayIcon->geometry() : QRect();
    return MenuBarIcon::tint(m_sources.backdrop(place), QGuiApplication::palette().color(QPalette::WindowText));
}

void StatusItem::followPanel()
{
    // A recording shows its own icon, and grabbing the panel then would only take time from it.
    if (!m_trayIcon || m_recording)
        return;
    const QColor tint = panelTint();
    if (tint == m_tint)
        return;
    m_tint = tint;
    showIdleIcon();
}

void StatusItem::recordingChanged(RecordingSession* session, bool showRecordingTime)
{
    // The old timer goes first, so no tick meant for an earlier recording reaches the new look.
    m_recordingTimer.reset();
    m_recording = session;
    if (!m_trayIcon || !session) {
        showIdleIcon();
        return;
    }
    // While recording a click stops; the status menu is not offered.
    m_trayIcon->setContextMenu(nullptr);
    m_recordingSymbol = QString::fromLatin1(stopSymbol);
    m_trayIcon->setIcon(recordingIcon(m_recordingSymbol));
    m_trayIcon->setToolTip(L("Stop Recording"));
    m_showRecordingTime = showRecordingTime;
    m_recordingTimer = std::make_unique<QTimer>();
    // Two ticks a second keep a shown time such as 1:05 from lagging by much more than half a
    // second.
    m_recordingTimer->setInterval(500);
    connect(m_recordingTimer.get(), &QTimer::timeout, this, &StatusItem::refreshRecording);
    m_recordingTimer->start();
}

QString StatusItem::recordingToolTip() const
{
    // A click stops, paused or not; the symbol tells that the recording is paused.
    QString tip = L("Stop Recording");
    if (m_showRecordingTime && m_recording)
        tip += QLatin1Char(' ') + CaptureNaming::duration(m_recording->elapsed().value_or(0));
    return tip;
}

void StatusItem::refreshRecording()
{
    if (!m_recording || !m_recording->isRunning() || !m_trayIcon)
        return;
    const QString symbol = QString::fromLatin1(m_recording->isPaused() ? pauseSymbol : stopSymbol);
    // The tool tip is set at each tick, but the icon is drawn anew only when the recording is
    // paused or resumed.
    if (symbol != m_recordingSymbol) {
        m_recordingSymbol = symbol;
        m_trayIcon->setIcon(recordingIcon(symbol));
    }
    m_trayIcon->setToolTip(recordingToolTip());
}

void StatusItem::activated(int reason)
{
    if (!m_recording) {
        // Panels differ in which click opens a tray menu; a plain click opens it here as well.
        if (reason == QSystemTrayIcon::Trigger && m_trayIcon && m_trayIcon->geometry().isValid())
            m_menu->popup(m_trayIcon->geometry().bottomLeft());
        return;
    }
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    // This test comes before the one for a plain click, because a click with Alt or Ctrl held also
    // arrives as Trigger and would otherwise stop the recording.
    if (reason == QSystemTrayIcon::Context || modifiers & (Qt::AltModifier | Qt::ControlModifier))
        showRecordingMenu();
    else if (reason == QSystemTrayIcon::Trigger)
        detached(m_recording->stop());
}

void StatusItem::showRecordingMenu()
{
    if (!m_trayIcon || !m_recording)
        return;
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes.
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The session can be destroyed while the menu is open; this pointer then turns null and a
    // chosen item does nothing.
    QPointer<RecordingSession> session = m_recording;
    const bool paused = session->isPaused();
    menu->addAction(platform::Symbols::icon(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill")),
                    paused ? L("Resume Recording") : L("Pause Recording"), this, [session] {
                        if (session)
                            session->togglePause();
                    });
    menu->addAction(platform::Symbols::icon(QStringLiteral("stop.fill")), L("Stop Recording"), this, [session] {
        if (session)
            detached(session->stop());
    });
    menu->addSeparator();
    menu->addAction(platform::Symbols::icon(QStringLiteral("arrow.counterclockwise")), L("Restart Recording"), this, [session] {
        if (session)
            detached(session->restart());
    });
    menu->addAction(platform::Symbols::icon(QStringLiteral("trash")), L("Delete Recording"), this, [session] {
        if (session)
            detached(session->cancel());
    });
    const QRect geometry = m_trayIcon->geometry();
    // Where the tray reports no place for the icon, the menu opens at the mouse pointer.
    menu->popup(geometry.isValid() ? geometry.bottomLeft() + QPoint(0, 4) : QCursor::pos());
}

void StatusItem::rebuildMenu()
{
    // The same QMenu is refilled rather than replaced, since the tray icon was given a pointer to
    // it.
    StatusMenuView::populate(*m_menu, StatusMenuModel::build(m_sources.menuState()), m_sources.thumbnails(), m_sources.handle);
}

} // namespace pelmot
