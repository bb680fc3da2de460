#pragma once

#include "Platform/Geometry.h"
#include "Platform/InputMonitor.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace pelmot {

class KeystrokeView;

// The text on the keystroke panel; tells its observers only of a real change.
class KeystrokeModel final : public QObject {
    Q_OBJECT
public:
    QString text() const { return m_text; }
    void setText(const QString& text);

signals:
    void textChanged(const QString& text);

private:
    QString m_text;
};

// Key names that need no keyboard layout: the keys whose characters say nothing on screen.
namespace KeyNamesNonisolated {
// The name of the key at `virtualKeyCode`, else `fallback` in capitals.
QString name(std::optional<quint32> virtualKeyCode, const QString& fallback);
} // namespace KeyNamesNonisolated

// A click-through panel near the bottom of the recorded area that shows the last key combination
// pressed in any application, such as Ctrl+Alt+Backspace, for 1.5 s from when the panel first
// draws the last key. The recording shows it.
class KeystrokeOverlay final : public QObject {
    Q_OBJECT
public:
    static constexpr int clearMilliseconds = 1500;

    // `area` in global points, y up. Shows the (still empty) panel and starts following keys.
    explicit KeystrokeOverlay(const Rect& area, platform::InputMonitor& monitor = platform::InputMonitor::system());
    ~KeystrokeOverlay() override;

    // The panel's frame for `area`: centred on it, 60 pt high, 24 pt above its bottom edge, 20 pt
    // narrower than the area up to 520 pt, and never narrower than 1 pt.
    static Rect panelFrame(const Rect& area);
    // The combination as platform::KeyLabels writes it: "Ctrl+Shift+T".
    static QString describe(const platform::InputMonitor::KeyDown& key);

    KeystrokeView& panel() const { return *m_panel; }
    KeystrokeModel& model() const { return *m_model; }
    // Stops following keys and closes the panel; the text stays as it was.
    void close();

private:
    void show(const QString& text);

    std::unique_ptr<KeystrokeModel> m_model;
    std::unique_ptr<KeystrokeView> m_panel;
    platform::InputMonitor& m_monitorSource;
    std::optional<platform::InputMonitor::Token> m_monitor;
    QTimer m_clearTask;
    // A key's delay waits for the panel to draw it.
    bool m_clearOnDraw = false;
};

} // namespace pelmot
