#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/QuickAccess/PanelEnvironment.h"
#include "Quillmark/Shared/ClearedAreas.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>

#include <optional>

namespace pelmot {

class PinnedWindow;

// Screenshots pinned on screen as floating windows; its list is what keeps each pin alive.
class PinController : public QObject {
    Q_OBJECT
public:
    // The share of the visible frame a new pin may fill at most.
    static constexpr double largestShare = 0.6;
    // While a pin lets clicks through, holding these brings its clicks back, so it can be unlocked
    // or closed; nothing else reaches a window that ignores the mouse. Ctrl or Shift alone, and
    // Alt+Shift or Ctrl+Shift (the usual layout switches), belong to the windows beneath.
    static constexpr Qt::KeyboardModifiers unlockModifiers = Qt::ControlModifier | Qt::AltModifier;
    static constexpr int unlockPollMs = 150;

    explicit PinController(QObject* parent = nullptr);
    ~PinController() override;

    PanelEnvironment environment;
    // The keys held right now, wherever the focus is.
    std::function<Qt::KeyboardModifiers()> heldModifiers;

    // Pins the image centred on the screen holding `near` (or the pointer). An empty image or no
    // screen at all pins nothing and returns false.
    bool pin(const QImage& image, bool roundedCorners, bool shadow, bool border, std::optional<Point> near = std::nullopt);

    // The open pins, oldest first.
    const QList<PinnedWindow*>& windows() const { return m_windows; }

    // The frame of a new pin of `pixels` on `screen`, in global points.
    static Rect initialFrame(QSize pixels, const platform::Screen& screen);

    // Hides the pins that stand over `area` (global points), and those pinned there meanwhile,
    // until the returned hold goes; then they show again.
    [[nodiscard]] ClearedAreas::Hold keepOutOf(const Rect& area) { return m_clearedAreas.hold(area); }

signals:
    void pinned();

private:
    // A monitor unplugged or shrunk leaves the pins on it out of reach, mapped where no screen is.
    void bringBackStrandedPins();
    void closed(PinnedWindow* window);
    void lockChanged();
    void pollHeldModifiers();
    // Without a compositing manager a shadow's margin would show black: it goes as soon as the
    // desktop tells that the compositing manager did, and the pins are drawn again for the desktop
    // as it is now.
    void compositingChanged(bool active);
    // Whether it hid a pin that showed.
    bool keepOutOfClearedAreas();

    QList<PinnedWindow*> m_windows;
    QTimer m_unlockPoll;
    ClearedAreas m_clearedAreas{[this] { return keepOutOfClearedAreas(); }};
};

} // namespace pelmot
