#include "Quillmark/Settings/ShortcutRecorder.h"

#include "Localization/L10n.h"
#include "Quillmark/Shared/HotKey.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "Quillmark/Shared/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace pelmot {

namespace {
constexpr quint32 deleteKey = 51;
constexpr quint32 forwardDeleteKey = 117;
// Function keys, Help, Home, End and the page keys work alone; everything else needs a modifier,
// or typing in any application would trigger the command.
constexpr quint32 firstBareKey = 96;
constexpr quint32 lastBareKey = 122;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}
} // namespace

ShortcutRecorder::ShortcutRecorder(ShortcutStore& shortcuts, AppCommand command, QWidget* parent)
    : QPushButton(parent)
    , m_shortcuts(shortcuts)
    , m_command(command)
{
    setObjectName(AppCommands::rawValue(command));
    setFixedSize(190, 24);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &ShortcutRecorder::toggle);
    connect(&shortcuts, &ShortcutStore::hotKeysChanged, this, &ShortcutRecorder::refresh);
    // Recording may be ended elsewhere (a request to open the settings gives the hot keys back);
    // a key typed after that must not become a shortcut.
    connect(&shortcuts, &ShortcutStore::isRecordingChanged, this, [this] {
        if (m_recording && !m_shortcuts.isRecording()) {
            m_recording = false;
            refresh();
        }
    });
    refresh();
}

void ShortcutRecorder::toggle()
{
    m_recording = !m_recording;
    m_shortcuts.setIsRecording(m_recording);
    refresh();
    if (m_recording)
        setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorder::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_shortcuts.setIsRecording(false);
    refresh();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QPushButton::keyPressEvent(event);
        return;
    }
    if (isModifierKey(event->key()))
        return;
    const std::optional<HotKey> pressed = HotKey::fromKeyEvent(*event);
    if (!pressed) {
        QApplication::beep();
        return;
    }
    const bool bare = pressed->carbonModifiers == 0;
    if (bare && (pressed->keyCode == deleteKey || pressed->keyCode == forwardDeleteKey)) {
        stopRecording();
        m_shortcuts.set(std::nullopt, m_command);
        return;
    }
    if (bare && pressed->keyCode == VirtualKey::escape) {
        stopRecording();
        return;
    }
    if (bare && (pressed->keyCode < firstBareKey || pressed->keyCode > lastBareKey)) {
        QApplication::beep();
        return;
    }
    stopRecording();
    m_shortcuts.set(*pressed, m_command);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    // Covers a click on another recorder and the window losing activation alike.
    stopRecording();
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    stopRecording();
    QPushButton::hideEvent(event);
}

void ShortcutRecorder::refresh()
{
    const std::optional<HotKey> hotKey = m_shortcuts.hotKey(m_command);
    QString title;
    if (m_recording)
        title = L("Type shortcut…");
    else if (!hotKey)
        title = L("Record shortcut");
    else
        title = hotKey->displayString();
    setText(title);
    QFont font = this->font();
    font.setWeight(hotKey ? QFont::DemiBold : QFont::Normal);
    setFont(font);
    // A push button draws its title in the button-text colour whatever its foreground role, so the
    // placeholder's secondary colour has to be that colour.
    QPalette colours = QApplication::palette(this);
    if (!hotKey && !m_recording)
        colours.setColor(QPalette::ButtonText, colours.color(QPalette::PlaceholderText));
    setPalette(colours);
}

} // namespace pelmot
