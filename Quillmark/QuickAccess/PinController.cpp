/*
 * Creates the pinned picture windows, owns them and keeps them usable as the desktop changes.
 * pin() sizes and places a window, hooks up its callbacks and adds it to the list that the other
 * methods walk. A closing window reports back through closed(), which takes it off the list and
 * has it deleted. A timer watches the modifier keys only while some pin is locked.
 */
#include "Quillmark/QuickAccess/PinController.h"

#include "Platform/DesktopCompositing.h"
#include "Platform/FloatingWindows.h"
#include "Platform/Screens.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

namespace pelmot {

PinController::PinController(QObject* parent)
    : QObject(parent)
    , heldModifiers(&QGuiApplication::queryKeyboardModifiers)
{
    m_unlockPoll.setInterval(unlockPollMs);
    connect(&m_unlockPoll, &QTimer::timeout, this, &PinController::pollHeldModifiers);
    connect(&platform::DesktopCompositing::Changes::instance(), &platform::DesktopCompositing::Changes::changed, this,
            &PinController::compositingChanged);
    connect(&platform::Screens::instance(), &platform::Screens::changed, this, &PinController::bringBackStrandedPins);
}

// The windows are not given the controller as parent, so they are deleted here.
PinController::~PinController() { qDeleteAll(m_windows); }

// Needs a size with no zero side, which pin() checks first, as both sides are divided by.
Rect PinController::initialFrame(QSize pixels, const platform::Screen& screen)
{
    // Pixels become points: 3000 by 2000 pixels at scale 2 take 1500 by 1000 points. A scale of 0
    // or less counts as 1.
    const double scale = screen.backingScaleFactor > 0 ? screen.backingScaleFactor : 1;
    const double width = pixels.width() / scale;
    const double height = pixels.height() / scale;
    const Rect& visible = screen.visibleFrame;
    // The cap of 1 means a small picture is never enlarged. One factor serves both sides, which
    // keeps the proportions.
    const double fit = std::min({1.0, largestShare * visible.width() / width, largestShare * visible.height() / height});
    const double w = width * fit;
    const double h = height * fit;
    return Rect(visible.midX() - w / 2, visible.midY() - h / 2, w, h);
}

bool PinController::pin(const QImage& image, bool roundedCorners, bool shadow, bool border, std::optional<Point> near)
{
    // A picture without pixels would make a window of no size whose every resize divides by zero.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    const std::vector<platform::Screen> screens = environment.screens();
    if (screens.empty())
        return false;
    // Uses the screen under the given point, or under the pointer when none is given, and the
    // first screen when that point lies on none.
    const platform::Screen screen =
        environment.screenContaining(near.value_or(environment.pointer())).value_or(screens.front());
    const QRectF frame = environment.toQt(initialFrame(image.size(), screen));

    auto* window = new PinnedWindow(image, PinnedWindow::Look{roundedCorners, shadow, border}, environment);
    // A closed window is deleted later and may outlive the controller, so the callbacks check that
    // it still exists.
    QPointer<PinController> self(this);
    window->onClose = [self, window] {
        if (self)
            self->closed(window);
    };
    window->onLockChanged = [self] {
        if (self)
            self->lockChanged();
    };
    window->place(frame);
    m_windows.append(window);
    // A pin that would cover a cleared area stays hidden but still counts as pinned.
    if (!m_clearedAreas.meets(window->frame()))
        window->show();
    emit pinned();
    return true;
}

void PinController::compositingChanged(bool active)
{
    for (PinnedWindow* window : m_windows) {
        if (!active)
            window->dropShadowMargin();
        // The plate under the picture's see-through parts comes and goes with the compositor.
        window->update();
    }
}

void PinController::bringBackStrandedPins()
{
    for (PinnedWindow* window : m_windows) {
        const Rect frame = window->frame();
        // Pins that still meet a screen come back unchanged and are not moved.
        if (const Rect kept = environment.keptOnScreen(frame); kept != frame)
            window->place(environment.toQt(kept));
    }
}

// Hides pins that meet a cleared area and shows the others again. The result is true only when
// this call hid one that was visible.
bool PinController::keepOutOfClearedAreas()
{
    bool hid = false;
    for (PinnedWindow* window : std::as_const(m_windows)) {
        // Nothing else hides a pin: one that is hidden is kept out.
        const bool out = m_clearedAreas.meets(window->frame());
        if (out == window->isHidden())
            continue;
        hid |= out;
        window->setVisible(!out);
    }
    return hid;
}

void PinController::closed(PinnedWindow* window)
{
    // A second report for the same window ends here, so it is handled once.
    if (m_windows.removeAll(window) == 0)
        return;
    // The call comes from the window's own callback, so deleting it at once would pull it away
    // while its code still runs.
    window->deleteLater();
    lockChanged();
}

void PinController::lockChanged()
{
    const bool anyLocked = std::any_of(m_windows.begin(), m_windows.end(), [](PinnedWindow* w) { return w->isLocked(); });
    // Starting a running timer would begin its interval anew, so it is left alone.
    if (anyLocked && !m_unlockPoll.isActive())
        m_unlockPoll.start();
    else if (!anyLocked)
        m_unlockPoll.stop();
}

void PinController::pollHeldModifiers()
{
    // Every unlock modifier must be down; further modifiers held with them do not matter.
    const bool held = (heldModifiers() & unlockModifiers) == unlockModifiers;
    for (PinnedWindow* window : m_windows)
        window->setReachable(held || !window->isLocked());
}

} // namespace pelmot
