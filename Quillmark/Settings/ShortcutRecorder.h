#pragma once

#include "Quillmark/Shared/AppCommand.h"

#include <QPushButton>

namespace pelmot {

class ShortcutStore;

// Shows one command's global shortcut and records a new one when clicked. While it records, the
// global shortcuts are suspended so that a combination already in use reaches it; they come back
// however the recording ends, including when the recorder is hidden, so they are never left off.
class ShortcutRecorder : public QPushButton {
    Q_OBJECT
public:
    ShortcutRecorder(ShortcutStore& shortcuts, AppCommand command, QWidget* parent = nullptr);

    bool isRecording() const { return m_recording; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void toggle();
    void stopRecording();
    void refresh();

    ShortcutStore& m_shortcuts;
    AppCommand m_command;
    bool m_recording = false;
};

} // namespace pelmot
