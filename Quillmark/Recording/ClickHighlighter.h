#pragma once

#include "CaptureKit/OptionEnumerations.h"
#include "Platform/Geometry.h"
#include "Platform/InputMonitor.h"

#include <QColor>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace pelmot {

class ClickRingWindow;

// A short animated ring around the pointer at every left or right press anywhere on the desktop,
// drawn in click-through windows, one per screen, that the recording shows.
class ClickHighlighter final : public QObject {
    Q_OBJECT
public:
    // How a ring looks and lives.
    static constexpr double ringDiameter = 44;
    static constexpr double startScale = 0.4;
    static constexpr double endScale = 1.2;
    static constexpr int animationMilliseconds = 500;
    static constexpr int lifetimeMilliseconds = 600;

    // One window per screen present now; presses are followed from here on.
    explicit ClickHighlighter(ClickHighlightColor color,
                              platform::InputMonitor& monitor = platform::InputMonitor::system());
    ~ClickHighlighter() override;

    // The windows' numbers, in screen order; empty after `close`.
    std::vector<quint32> windowIDs() const;
    // Stops following presses and closes the windows; a second call does nothing.
    void close();

    QColor color() const { return m_color; }
    // The ring windows, in screen order; for looking at what they draw.
    const std::vector<std::unique_ptr<ClickRingWindow>>& windows() const { return m_windows; }

private:
    // `point` in global points, y up.
    void ring(Point point, bool right);

    std::vector<std::unique_ptr<ClickRingWindow>> m_windows;
    platform::InputMonitor& m_monitorSource;
    std::optional<platform::InputMonitor::Token> m_monitor;
    QColor m_color;
};

} // namespace pelmot
