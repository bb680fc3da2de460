/*
 * Runs one on-screen selection from opening its overlays to delivering its outcome. run() opens an
 * overlay per screen through present(), then waits for ended(), which finish() emits once the
 * outcome is stored. Mouse events, hot keys and the toolbar model's callbacks all work on the same
 * phase, selection and pointer position, and refresh() passes the result on to the model and the
 * overlays. Entering the adjusting phase through setPhase() stops the mouse tap and moves the
 * keyboard to an overlay. Coordinates are global, with y growing upwards.
 */
#include "Quillmark/Selection/SelectionController.h"

#include "CaptureKit/AreaGeometry.h"
#include "CaptureKit/SavedArea.h"
#include "CaptureKit/ScreenGeometry.h"
#include "CaptureKit/Sounds.h"
#include "Localization/L10n.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyboardFocus.h"
#include "Platform/Screens.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/Cursors.h"
#include "Quillmark/Selection/OverlayPresence.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/OverlayWindowPool.h"
#include "Quillmark/Selection/SavedAreaNamePrompt.h"
#include "Quillmark/Selection/SavedAreasStore.h"
#include "Quillmark/Shared/HotKeyCenter.h"
#include "Quillmark/Shared/VirtualKeys.h"

#include <QApplication>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace pelmot {

namespace {

// Smallest width and height a drawn rectangle keeps.
constexpr double smallestSide = 4;
// How far an arrow key moves the selection while Shift is down; without Shift it moves by 1.
constexpr double shiftStep = 10;

struct Arrow {
    quint32 keyCode;
    double dx;
    double dy;
};
// y grows upwards, so Up moves the rectangle up.
constexpr Arrow arrows[] = {
    {VirtualKey::left, -1, 0}, {VirtualKey::right, 1, 0}, {VirtualKey::down, 0, -1}, {VirtualKey::up, 0, 1}};

} // namespace

SelectionEnvironment SelectionEnvironment::current()
{
    // Frames and scales are filled in step, because onWholePixels() uses the index of a screen's
    // frame to look up its scale.
    SelectionEnvironment environment;
    for (const platform::Screen& screen : platform::Screens::all()) {
        environment.screens.push_back(screen.frame);
        environment.screenScales.push_back(screen.backingScaleFactor);
    }
    environment.listWindows = &WindowInfo::onScreen;
    // Qt reports the pointer with y growing downwards from the top of the primary screen, so its
    // height is needed to turn the point into the y-up coordinates used here.
    environment.mouse = fromQtPoint(QCursor::pos(), platform::Screens::primaryHeight());
    environment.playShutter = [] { Sounds::play(Sounds::Event::shutter); };
    environment.makeTap = [](std::function<void(const MouseTap::Event&)> handler) {
        return std::make_unique<MouseTap>(std::move(handler));
    };
    environment.hotKeys = &HotKeyCenter::shared();
    environment.translucentWindows = platform::DesktopCompositing::isActive();
    environment.savedAreas = &SavedAreasStore::shared();
    environment.askName = &SavedAreaNamePrompt::ask;
    return environment;
}

SelectionController::SelectionController(SelectionPurpose purpose, bool windowMode, OverlayOptions options,
                                         QObject* parent)
    : SelectionController(purpose, windowMode, std::move(options), SelectionEnvironment::current(), parent)
{
}

SelectionController::SelectionController(SelectionPurpose purpose, bool windowMode, OverlayOptions options,
                                         SelectionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_purpose(purpose)
    , m_options(std::move(options))
    , m_environment(std::move(environment))
    , m_windowMode(windowMode)
    , m_mouse(m_environment.mouse)
    , m_model(new AllInOneModel(this))
{
    // Selections for text or scrolling ignore a remembered area and start at choosing. The others
    // adopt it if both sides are above 4 and it can be placed on a present screen: an area of 300
    // by 4 is dropped, one of 300 by 5 is kept. The phase is set directly, not through setPhase(),
    // because no overlay exists yet to take the keyboard; present() does that later.
    const bool adoptable = purpose == SelectionPurpose::screenshot || purpose == SelectionPurpose::recording
        || purpose == SelectionPurpose::allInOne;
    if (adoptable && m_options.initialArea) {
        const Rect area = *m_options.initialArea;
        // Remembered under another screen layout or scale, the area may reach past its screen.
        const auto placed = AreaGeometry::place(area, m_environment.screens);
        if (area.width() > smallestSide && area.height() > smallestSide && placed) {
            m_selection = *placed;
            m_phase = Phase::adjusting;
        }
    }
    m_model->settings = m_options.settings;
    wireModel();
}

SelectionController::~SelectionController()
{
    // A controller dropped while open still gives back what it took.
    unregisterKeys();
    stopTap();
    // Deleted at once rather than later, since these overlays were built with this controller,
    // which is about to go. After finish() the list is already empty.
    for (OverlayWindow* overlay : m_overlays)
        closeOverlay(overlay, true);
    tellOverlaysGone();
}

QCoro::Task<std::optional<SelectionOutcome>> SelectionController::run()
{
    m_running = true;
    QPointer<SelectionController> self(this);
    present();
    // The selection may already have ended inside present(), for example when a held pointer
    // replays a right click. Its ended() has then been emitted, and waiting for another would
    // never return.
    if (self && m_running)
        co_await qCoro(this, &SelectionController::ended);
    co_return std::optional<SelectionOutcome>(m_outcome);
}

QCoro::Task<std::optional<SelectionOutcome>> SelectionController::run(SelectionController& selection,
                                                                     std::shared_ptr<MouseTap> pointer)
{
    // A task runs up to its first wait when called: the selection has opened by the next line.
    auto running = selection.run();
    // Until here this reference keeps the tap alive, as the options hold it only weakly. If
    // present() took the tap, m_tap has its own reference now, and stopTap() can let go of it
    // without this one prolonging its life.
    pointer.reset();
    co_return co_await std::move(running);
}

std::vector<OverlayWindow*> SelectionController::overlays() const { return m_overlays; }

void SelectionController::present()
{
    // The tap can outlive the controller, because stopTap() releases it a turn later, so its
    // handler must not hold a bare pointer.
    QPointer<SelectionController> self(this);
    const auto handler = [self](const MouseTap::Event& event) {
        if (self)
            self->handleTap(event);
    };
    // Held since the selection was asked for, the pointer may bring a press made before the
    // overlays could show: the start of the user's drag.
    const std::shared_ptr<MouseTap> held = m_options.pointer.lock();
    // A running held tap is taken over even when adjusting, so that its stored events are not
    // lost; they are delivered at the end, once overlays and keys are in place. A new tap is made
    // only when the user still has to choose, and one that fails to start is dropped, which leaves
    // the mouse to the overlays.
    if (held && held->isRunning()) {
        m_tap = held;
    } else if (m_phase != Phase::adjusting && m_environment.makeTap) {
        std::shared_ptr<MouseTap> tap = m_environment.makeTap(handler);
        if (tap && tap->start())
            m_tap = std::move(tap);
    }
    for (const Rect& frame : m_environment.screens) {
        // Without translucent windows an overlay cannot let the live screen show through, so the
        // picture is used even if freezing was not asked for. A screen with no picture of its own
        // gets none.
        const bool showFrozen = m_options.freeze || !m_environment.translucentWindows;
        const Backdrop* frozen = showFrozen ? backdrop(frame) : nullptr;
        auto* overlay = openOverlay(frame, frozen ? std::optional<Backdrop>(*frozen) : std::nullopt);
        m_overlays.push_back(overlay);
        overlay->present();
    }
    // Noted before the call, so that whichever of finish() and the destructor comes first knows
    // that it has to report the overlays gone.
    m_overlaysTold = true;
    OverlayPresence::shared().overlaysShown();
    registerKeys();
    connect(qApp, &QApplication::focusChanged, this, &SelectionController::followKeyboard);
    // Opened on a remembered area, it is adjusting from the start.
    if (m_phase == Phase::adjusting)
        takeKeyboard();
    updateHover();
    refresh();
    if (held && m_tap == held) {
        held->handOver(handler);
        // Adjusting with no drag under way, the views take the pointer.
        if (m_phase == Phase::adjusting)
            stopTap();
    }
}

// An overlay comes from the pool if there is one and is created here otherwise. closeOverlay()
// makes the same choice, so the pool must stay the same from opening to closing.
OverlayWindow* SelectionController::openOverlay(const Rect& frame, std::optional<Backdrop> frozen)
{
    if (m_environment.overlayWindows)
        return m_environment.overlayWindows->take(frame, *this, std::move(frozen));
    return new OverlayWindow(frame, *this, std::move(frozen));
}

// With a pool, `now` makes no difference: the overlay goes back and the pool keeps it. Otherwise
// this controller owns the overlay, and `now` may be true only when no event handler of that
// overlay is on the stack.
void SelectionController::closeOverlay(OverlayWindow* overlay, bool now)
{
    if (m_environment.overlayWindows) {
        m_environment.overlayWindows->giveBack(overlay);
    } else if (now) {
        delete overlay;
    } else {
        overlay->hide();
        overlay->deleteLater();
    }
}

void SelectionController::registerKeys()
{
    HotKeyCenter* keys = m_environment.hotKeys;
    if (!keys)
        return;
    using platform::CarbonModifiers::option;
    using platform::CarbonModifiers::shift;
    QPointer<SelectionController> self(this);
    const auto weakly = [self](void (SelectionController::*operation)()) {
        return [self, operation] {
            if (self)
                (self->*operation)();
        };
    };
    // A grabbed key never reaches the focused window: while a size field has the keyboard, Space
    // and the arrows are grabbed no more, so that they type and move the text cursor there.
    m_keysLeftToField = focusedSizeField() != nullptr;
    std::vector<HotKeyCenter::Binding> bindings;
    // Escape and Return stay grabbed even while a size field has the keyboard: Escape still
    // cancels, and confirm() passes a plain Return on to the field.
    bindings.push_back({.keyCode = VirtualKey::escape, .carbonModifiers = 0, .onPress = [self] {
        if (self)
            self->finish(std::nullopt);
    }});
    if (!m_keysLeftToField) {
        // The release is needed as well as the press: m_spaceHeld tells a held key from a new
        // press in spacePressed(), and during a drag it decides whether the rectangle moves or
        // grows.
        bindings.push_back({.keyCode = VirtualKey::space,
                            .carbonModifiers = 0,
                            .onPress = weakly(&SelectionController::spacePressed),
                            .onRelease = [self] {
                                if (self)
                                    self->m_spaceHeld = false;
                            }});
    }
    for (const quint32 key : {VirtualKey::returnKey, VirtualKey::keypadEnter}) {
        for (const bool withOption : {false, true}) {
            bindings.push_back({.keyCode = key, .carbonModifiers = withOption ? option : 0, .onPress = [self, withOption] {
                if (self)
                    self->confirm(withOption);
            }});
        }
    }
    for (const Arrow& arrow : m_keysLeftToField ? std::span<const Arrow>() : std::span(arrows)) {
        // Two bindings an arrow, as modifiers are part of what is grabbed: Left alone calls
        // nudge(-1, 0), Shift and Left call nudge(-10, 0).
        for (const double step : {1.0, shiftStep}) {
            const quint32 modifiers = step == 1.0 ? 0 : shift;
            bindings.push_back({.keyCode = arrow.keyCode, .carbonModifiers = modifiers, .onPress = [self, arrow, step] {
                if (self)
                    self->nudge(arrow.dx * step, arrow.dy * step);
            }});
        }
    }
    // All at once: one exchange with the display server on the way to the overlay, not one a key.
    keys->registerHotKeys(HotKeyCenter::Group::overlay, std::move(bindings));
    m_keysRegistered = true;
}

void SelectionController::unregisterKeys()
{
    // This clears the whole overlay group, so it runs only if this controller has registered its
    // keys. Repeated calls do nothing.
    if (m_keysRegistered && m_environment.hotKeys)
        m_environment.hotKeys->unregisterAll(HotKeyCenter::Group::overlay);
    m_keysRegistered = false;
}

void SelectionController::followKeyboard()
{
    // Grabs are renewed only when the answer changes, so moving from one size field to the other
    // leaves them alone. While the name prompt is open the keys are unregistered, and the first
    // test keeps a focus change from grabbing them back.
    if (m_keysRegistered && (focusedSizeField() != nullptr) != m_keysLeftToField) {
        unregisterKeys();
        registerKeys();
    }
}

void SelectionController::setPhase(Phase phase)
{
    // Compared before m_phase is overwritten. Only the step into adjusting takes the keyboard;
    // setting the phase again while adjusting would otherwise pull it out of a size field.
    const bool entering = phase == Phase::adjusting && m_phase != Phase::adjusting;
    m_phase = phase;
    if (phase == Phase::adjusting)
        stopTap();
    if (entering)
        takeKeyboard();
}

void SelectionController::takeKeyboard()
{
    // The overlay that shows the toolbar, so that its size fields can be typed into; without a
    // selection on any screen, the one under the pointer.
    const Point centre = m_selection ? Point{m_selection->midX(), m_selection->midY()} : m_mouse;
    // The pointer is the second try for a selection whose centre lies on no screen, such as one
    // spanning two screens with a gap between them. If neither point is on an overlay, the
    // keyboard stays where it is.
    for (const Point p : {centre, m_mouse}) {
        for (OverlayWindow* overlay : m_overlays) {
            if (overlay->frame().contains(p)) {
                // Remembered before the first overlay takes the keyboard and then kept: on a later
                // call the holder may be an overlay, and finish() would give the keyboard to a
                // window that is gone.
                if (!m_keyboardOwner)
                    m_keyboardOwner = platform::KeyboardFocus::system().holder();
                overlay->takeKeyboard();
                return;
            }
        }
    }
}

void SelectionController::stopTap()
{
    if (!m_tap)
        return;
    m_tap->stop();
    // The tap may be reporting right now (its handler is on the stack): let it go after this turn.
    QTimer::singleShot(0, [tap = std::move(m_tap)] {});
}

// The hot key's side of Space. In a drag it only marks the key as held, which makes mouseDragged()
// move the rectangle. Otherwise it switches window mode once per press, as repeats find
// m_spaceHeld set until the release clears it.
void SelectionController::spacePressed()
{
    if (m_phase == Phase::dragging) {
        m_spaceHeld = true;
        return;
    }
    if (m_spaceHeld)
        return;
    m_spaceHeld = true;
    toggleWindowMode();
}

// Switching window mode on drops the selection and returns to choosing, so that a click picks a
// window. Switching it off changes neither phase nor selection; updateHover() then clears the
// highlighted window.
void SelectionController::toggleWindowMode()
{
    m_windowMode = !m_windowMode;
    if (m_windowMode) {
        m_selection.reset();
        setPhase(Phase::choosing);
    }
    updateHover();
    refresh();
}

void SelectionController::nudge(double dx, double dy)
{
    if (m_phase != Phase::adjusting || !m_selection)
        return;
    m_selection = m_selection->offsetBy(dx, dy);
    refresh();
}

// Return goes first to a focused size field, unless Option is down, and then to the area. While
// nothing is selected it works only for a recording: the first Return selects the screen under the
// pointer, the second confirms it.
void SelectionController::confirm(bool option)
{
    if (!option && submitFocusedSizeField())
        return;
    if (m_phase == Phase::adjusting) {
        confirmArea(option);
        return;
    }
    if (m_purpose != SelectionPurpose::recording)
        return;
    if (const auto screen = screenContaining(m_mouse)) {
        m_selection = *screen;
        setPhase(Phase::adjusting);
        refresh();
    }
}

// Return is grabbed for the whole screen, so a size typed into a toolbar field would otherwise never
// see it: while such a field has the keyboard, Return applies the size, and the overlay takes the
// keyboard back so that the next Return confirms the area.
bool SelectionController::submitFocusedSizeField()
{
    QLineEdit* field = focusedSizeField();
    if (!field)
        return false;
    // Not a synthetic key press: the field passes Return on to the view, which would confirm.
    emit field->returnPressed();
    // The cast holds because focusedSizeField() returns a field only if its window is in
    // m_overlays.
    static_cast<OverlayWindow*>(field->window())->takeKeyboard();
    return true;
}

// The overlays hold no text field but the size fields of their toolbars.
QLineEdit* SelectionController::focusedSizeField() const
{
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!field || std::ranges::find(m_overlays, field->window()) == m_overlays.end())
        return nullptr;
    return field;
}

// Gives the outcome for the adjusted area by purpose. `option` counts only for a recording, where
// it fills the same argument as the gif flag of the toolbar's record callback.
void SelectionController::confirmArea(bool option)
{
    if (!m_selection)
        return;
    const Rect r = *m_selection;
    switch (m_purpose) {
    case SelectionPurpose::scrolling:
        finish(SelectionOutcome::allInOne(AllInOneAction::scrolling, r));
        break;
    case SelectionPurpose::recording:
        // An area with no width or height lies on no display; the recording could only fail.
        if (!r.isEmpty())
            finish(SelectionOutcome::record(r, option));
        break;
    case SelectionPurpose::screenshot:
    case SelectionPurpose::text:
    case SelectionPurpose::allInOne:
        finish(SelectionOutcome::allInOne(AllInOneAction::area, r));
        break;
    }
}

void SelectionController::finish(std::optional<SelectionOutcome> outcome)
{
    // Only the first call counts. The flag falls before anything is closed, so a callback set off
    // by the steps below that tries to finish again returns here and cannot replace the outcome.
    if (!m_running)
        return;
    m_running = false;
    if (outcome && outcome->isStill(m_purpose) && m_environment.playShutter)
        m_environment.playShutter();
    unregisterKeys();
    stopTap();
    // An overlay may be delivering the event that ended the selection: it goes after this turn.
    for (OverlayWindow* overlay : m_overlays)
        closeOverlay(overlay, false);
    // Emptied so that the destructor does not close the same overlays a second time.
    m_overlays.clear();
    // Some window managers leave the keyboard with nobody once the overlay that had it is gone.
    if (m_keyboardOwner)
        platform::KeyboardFocus::system().giveTo(*m_keyboardOwner);
    // After the keyboard has been given back, so that a window waiting for the overlays keeps it.
    tellOverlaysGone();
    // Stored before the signal, because run() resumes on ended() and returns this value.
    m_outcome = std::move(outcome);
    emit ended();
}

void SelectionController::tellOverlaysGone()
{
    // Only the first call after the overlays were shown reports, so finish() followed by the
    // destructor tells it once.
    if (std::exchange(m_overlaysTold, false))
        OverlayPresence::shared().overlaysGone();
}

// The picture must have exactly the screen's frame. The result points into m_options and is null
// when no picture matches; present() copies it for the overlay.
const Backdrop* SelectionController::backdrop(const Rect& frame) const
{
    for (const Backdrop& candidate : m_options.backdrops) {
        if (candidate.frame == frame)
            return &candidate;
    }
    return nullptr;
}

// Brings the model, the overlays and the cursor in line with the current state, so it has to
// follow a change to phase, selection or pointer. Without a selection the model gets a zero
// rectangle.
void SelectionController::refresh()
{
    m_model->setRect(m_selection.value_or(Rect::zero()));
    const QCursor cursor = currentCursor();
    for (OverlayWindow* overlay : m_overlays) {
        overlay->redraw();
        overlay->updateToolbar();
        overlay->setCursor(cursor);
    }
}

QCursor SelectionController::currentCursor() const
{
    if (m_windowMode && m_phase == Phase::choosing)
        return Cursors::camera();
    // The handle under the pointer decides only while none is being dragged. During a drag the
    // grabbed one does, even if the pointer has run ahead of it, as the last line shows.
    if (m_phase == Phase::adjusting && !m_activeHandle) {
        const auto under = handle(m_mouse);
        if (!under)
            return Qt::CrossCursor;
        switch (*under) {
        case Handle::move:
            return Qt::OpenHandCursor;
        case Handle::n:
        case Handle::s:
            return Qt::SizeVerCursor;
        case Handle::e:
        case Handle::w:
            return Qt::SizeHorCursor;
        // Handles other than the four sides and the move handle keep the cross.
        default:
            return Qt::CrossCursor;
        }
    }
    return m_activeHandle == Handle::move ? Qt::ClosedHandCursor : Qt::CrossCursor;
}

// Aligns to the pixels of the screen that matches the rectangle best. With a screen edge at 0 and
// a scale of 2, 10.5 points is pixel 21 and needs no rounding, while at scale 1 it falls between
// two pixels. Without a matching screen the rectangle goes to whole points; a screen without a
// listed scale counts as 1.
Rect SelectionController::onWholePixels(const Rect& rect) const
{
    const auto best = ScreenGeometry::bestMatch(rect, m_environment.screens);
    if (!best)
        return rect.integral();
    const double scale = *best < m_environment.screenScales.size() ? m_environment.screenScales[*best] : 1.0;
    return ScreenGeometry::pixelAligned(rect, m_environment.screens[*best], scale);
}

std::optional<Rect> SelectionController::screenContaining(Point p) const
{
    for (const Rect& frame : m_environment.screens) {
        if (frame.contains(p))
            return frame;
    }
    return std::nullopt;
}

// X has no screen that holds the keyboard focus the way the menu bar's screen does: the primary
// screen stands in for it.
Rect SelectionController::mainScreen() const
{
    return m_environment.screens.empty() ? Rect::zero() : m_environment.screens.front();
}

void SelectionController::handleTap(const MouseTap::Event& event)
{
    // An event can still arrive after finish(), or a held tap can replay several of which an early
    // one ended the selection. The rest must not change anything.
    if (!m_running) {
        stopTap();
        return;
    }
    using Type = MouseTap::Event::Type;
    switch (event.type) {
    case Type::moved:
        m_mouse = event.point;
        updateHover();
        refresh();
        break;
    case Type::down:
        mouseDown(event.point, event.clickCount);
        break;
    case Type::dragged:
        mouseDragged(event.point);
        break;
    case Type::up:
        // The screen under the release goes along because a plain click selects it for a
        // recording.
        mouseUp(event.point, screenContaining(event.point));
        break;
    case Type::rightDown:
        finish(std::nullopt);
        break;
    }
}

void SelectionController::mouseDown(Point p, int clickCount)
{
    m_mouse = p;
    if (m_phase == Phase::adjusting && m_selection) {
        // Tested before the handles: a point inside the selection can also count as the move
        // handle, and the second press would then start a move instead of confirming.
        if (clickCount == 2 && m_selection->contains(p)) {
            confirmArea(false);
            return;
        }
        if (const auto grabbed = handle(p)) {
            m_activeHandle = grabbed;
            // The rectangle and the pointer are kept as they were at the press. Each drag event
            // applies the whole distance since then, so errors do not add up and a side pushed too
            // far comes back with the pointer.
            m_handleStartRect = *m_selection;
            m_handleStartPoint = p;
            refresh();
            return;
        }
    }
    // No drag origin is set here, so mouseDragged() does nothing and mouseUp() picks the window
    // under the pointer.
    if (m_windowMode && m_phase == Phase::choosing)
        return;
    m_dragOrigin = p;
    m_lastDragPoint = p;
    m_selection.reset();
    setPhase(Phase::dragging);
    refresh();
}

void SelectionController::mouseDragged(Point p)
{
    m_mouse = p;
    if (m_activeHandle) {
        m_selection = SelectionGeometry::adjust(
            m_handleStartRect, *m_activeHandle, Point{p.x - m_handleStartPoint.x, p.y - m_handleStartPoint.y});
        refresh();
        return;
    }
    if (!m_dragOrigin)
        return;
    Point anchor = *m_dragOrigin;
    // While Space is held, the anchor moves by as much as the pointer, which keeps the size. With
    // the anchor at (100, 100), the last point at (200, 150) and the pointer now at (210, 145),
    // the anchor becomes (110, 95) and the rectangle is still 100 by 50. The new anchor is stored,
    // so growing goes on from there once Space is released.
    if (m_spaceHeld) {
        anchor = Point{anchor.x + p.x - m_lastDragPoint.x, anchor.y + p.y - m_lastDragPoint.y};
        m_dragOrigin = anchor;
    }
    m_lastDragPoint = p;
    // The query asks the window system for the keys down now; the modifiers Qt remembers come from
    // events sent to its own windows, which a tap's drag may bypass.
    const bool square = m_shiftHeld || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    const Rect rect = SelectionGeometry::drawn(anchor, p, square);
    // The rectangle is cut to the screen its anchor lies on, so a drag across the border to a
    // second screen stops at the edge. When nothing is left, an empty rectangle at the anchor
    // stays as the selection, which mouseUp() treats as a click.
    if (const auto screen = screenContaining(anchor)) {
        const Rect clipped = rect.intersection(*screen);
        m_selection = clipped.isNull() ? Rect(anchor, Size{}) : clipped;
    } else {
        m_selection = rect;
    }
    refresh();
}

// Ends a handle drag, a drawn rectangle or a click, in that order. What is left after the first
// two tests counts as a click and picks a window, selects the screen for a recording, or returns
// to choosing.
void SelectionController::mouseUp(Point p, std::optional<Rect> screen)
{
    m_mouse = p;
    if (m_activeHandle) {
        m_activeHandle.reset();
        if (m_selection)
            m_selection = onWholePixels(*m_selection);
        refresh();
        return;
    }
    m_dragOrigin.reset();
    // Both sides must reach 4: a drag of 3 by 50 is taken for a click with an unsteady hand. A
    // large enough rectangle ends a screenshot or text selection at once, while the other purposes
    // go on to adjusting.
    if (m_selection && m_selection->width() >= smallestSide && m_selection->height() >= smallestSide) {
        if (m_purpose == SelectionPurpose::screenshot || m_purpose == SelectionPurpose::text) {
            finish(SelectionOutcome::area(onWholePixels(*m_selection)));
            return;
        }
        m_selection = onWholePixels(*m_selection);
        setPhase(Phase::adjusting);
        refresh();
        return;
    }
    if (m_windowMode && m_hovered) {
        const WindowInfo window = *m_hovered;
        switch (m_purpose) {
        case SelectionPurpose::recording:
            // With window mode off, a later click outside the selection takes the whole screen
            // rather than the window under it.
            m_windowMode = false;
            m_selection = onWholePixels(window.frame);
            setPhase(Phase::adjusting);
            refresh();
            return;
        case SelectionPurpose::allInOne:
            finish(SelectionOutcome::allInOne(AllInOneAction::area, window.frame));
            return;
        case SelectionPurpose::screenshot:
        case SelectionPurpose::text:
        case SelectionPurpose::scrolling:
            finish(SelectionOutcome::picked(window));
            return;
        }
    }
    if (m_purpose == SelectionPurpose::recording && screen) {
        m_selection = *screen;
        setPhase(Phase::adjusting);
        refresh();
        return;
    }
    m_selection.reset();
    setPhase(Phase::choosing);
    refresh();
}

// Handles a key press passed in directly, with the keys that registerKeys() also binds. Repeats
// arrive marked, so Space needs no held flag to switch window mode only once, and Return uses the
// given `screen` instead of looking under the pointer.
void SelectionController::keyDown(quint32 keyCode, bool shift, bool option, bool autoRepeat,
                                  std::optional<Rect> screen)
{
    for (const Arrow& arrow : arrows) {
        if (arrow.keyCode == keyCode) {
            const double step = shift ? shiftStep : 1;
            nudge(arrow.dx * step, arrow.dy * step);
            return;
        }
    }
    switch (keyCode) {
    case VirtualKey::returnKey:
    case VirtualKey::keypadEnter:
        if (m_phase == Phase::adjusting) {
            confirmArea(option);
        } else if (screen && m_purpose == SelectionPurpose::recording) {
            m_selection = *screen;
            setPhase(Phase::adjusting);
            refresh();
        }
        break;
    case VirtualKey::space:
        if (m_phase == Phase::dragging)
            m_spaceHeld = true;
        else if (!autoRepeat)
            toggleWindowMode();
        break;
    case VirtualKey::escape:
        finish(std::nullopt);
        break;
    default:
        break;
    }
}

void SelectionController::updateHover()
{
    m_hovered.reset();
    if (!m_windowMode)
        return;
    // The windows are listed once, on the first need, and the list is kept for the whole
    // selection, so pointer moves cost no new listing and windows opened later are not found. The
    // first entry containing the pointer wins, which makes the order of the list matter.
    if (!m_candidates)
        m_candidates = m_environment.listWindows ? m_environment.listWindows() : std::vector<WindowInfo>();
    for (const WindowInfo& candidate : *m_candidates) {
        if (candidate.frame.contains(m_mouse)) {
            m_hovered = candidate;
            return;
        }
    }
}

std::optional<SelectionController::Handle> SelectionController::handle(Point p) const
{
    return SelectionGeometry::handleAt(m_selection, p);
}

void SelectionController::wireModel()
{
    // Each callback that needs the controller checks a weak pointer, so one called after the
    // controller has gone does nothing or returns a plain fallback.
    QPointer<SelectionController> self(this);
    AllInOneModel& model = *m_model;
    model.perform = [self](AllInOneAction action) {
        if (self)
            self->allInOne(action);
    };
    model.resize = [self](Size size) {
        if (!self || !self->m_selection || size.width < smallestSide || size.height < smallestSide)
            return;
        const Rect old = *self->m_selection;
        // The top-left corner stays where it is while the size fits on the selection's screen; a
        // size that would run off it moves back inside, as the presets do, and only a size larger
        // than the screen is cut. What lies off the screen could not be recorded.
        Rect resized(old.minX(), old.maxY() - size.height, size.width, size.height);
        if (const auto screen = self->selectionScreen())
            resized = AreaGeometry::clamp(resized, *screen);
        self->m_selection = resized;
        self->refresh();
    };
    model.record = [self](bool gif) {
        if (self && self->m_selection && !self->m_selection->isEmpty())
            self->finish(SelectionOutcome::record(*self->m_selection, gif));
    };
    model.fullscreen = [self] {
        if (self)
            self->selectWholeScreen();
    };
    model.setAspect = [self](std::optional<double> ratio) {
        if (!self || !ratio || !self->m_selection)
            return;
        const Rect r = *self->m_selection;
        const double w = r.width(), h = r.height();
        double width = w, height = h;
        // Only the side that is too long for the ratio is shortened, so the result stays within
        // the old size. A 400 by 200 selection at ratio 1 becomes 200 by 200; one of 300 by 200 at
        // 16 to 9 keeps its width and gets a height of 169. The centre stays, up to rounding. A
        // missing ratio changes nothing.
        if (w / h > *ratio)
            width = std::round(h * *ratio);
        else
            height = std::round(w / *ratio);
        self->m_selection = Rect(std::round(r.midX() - width / 2), std::round(r.midY() - height / 2), width, height);
        self->refresh();
    };
    model.areaMenu.rect = [self] { return self && self->m_selection ? *self->m_selection : Rect::zero(); };
    // Aligns the rectangle as saveArea() does, so that the two can be compared.
    model.areaMenu.asSaved = [self](const Rect& rect) {
        return SavedAreaList::kept(self ? self->onWholePixels(rect) : rect);
    };
    model.areaMenu.apply = [self](const AreaPreset& preset) {
        if (!self || !self->m_selection)
            return;
        if (const auto frame = self->selectionScreen()) {
            self->m_selection = preset.apply(*self->m_selection, *frame);
            self->refresh();
        }
    };
    model.areaMenu.select = [self](const SavedArea& area) {
        if (self)
            self->selectSavedArea(area);
    };
    model.areaMenu.save = [self] {
        if (self)
            self->saveArea();
    };
    // The same test as in selectSavedArea(), so an area offered here can also be selected. It
    // works on its own copy of the screens and needs no controller.
    model.areaMenu.canSelect = [screens = m_environment.screens](const SavedArea& area) {
        return AreaGeometry::place(area.rect, screens).has_value();
    };
    model.areaMenu.cancel = [self] {
        if (self)
            self->finish(std::nullopt);
    };
}

void SelectionController::allInOne(AllInOneAction action)
{
    switch (action) {
    case AllInOneAction::fullscreen: {
        // The screen is the one holding the selection's centre, or the pointer when nothing is
        // selected. A point between screens falls back to the main one.
        const Point p = m_selection ? Point{m_selection->midX(), m_selection->midY()} : m_mouse;
        finish(SelectionOutcome::allInOne(AllInOneAction::fullscreen, screenContaining(p).value_or(mainScreen())));
        break;
    }
    case AllInOneAction::window:
        m_windowMode = true;
        m_selection.reset();
        setPhase(Phase::choosing);
        updateHover();
        refresh();
        break;
    // The remaining actions need an area and do nothing without one; the selection then stays
    // open.
    default:
        if (m_selection)
            finish(SelectionOutcome::allInOne(action, *m_selection));
        break;
    }
}

// Unlike the fullscreen action in allInOne(), this does not end the selection: the screen's frame
// becomes an area that can still be adjusted.
void SelectionController::selectWholeScreen()
{
    if (m_environment.screens.empty())
        return;
    const Point p = m_selection ? Point{m_selection->midX(), m_selection->midY()} : m_mouse;
    m_selection = screenContaining(p).value_or(mainScreen());
    setPhase(Phase::adjusting);
    refresh();
}

void SelectionController::selectSavedArea(const SavedArea& area)
{
    const auto placed = AreaGeometry::place(area.rect, m_environment.screens);
    if (!placed)
        return;
    // The highlighted window is cleared by hand, as updateHover() is not called on this path.
    m_windowMode = false;
    m_hovered.reset();
    m_selection = *placed;
    setPhase(Phase::adjusting);
    refresh();
}

void SelectionController::saveArea()
{
    SavedAreasStore* store = m_environment.savedAreas;
    if (!m_selection || !store || !m_environment.askName)
        return;
    // Aligned and copied before the prompt opens, so the size checked, the one shown to the user
    // and the one stored are the same.
    const Rect rect = onWholePixels(*m_selection);
    if (rect.width() < smallestSide || rect.height() < smallestSide)
        return;
    // The prompt needs Escape, Return, Space and the arrows for its field.
    unregisterKeys();
    QPointer<SelectionController> self(this);
    const std::optional<QString> name = m_environment.askName(rect, store->list().nextDefaultName(L("Area")));
    // The selection may have ended while the prompt was open; then nothing is saved.
    if (!self || !m_running)
        return;
    // Needed whether or not a name was given, or Escape and Return would stay dead for the rest of
    // the selection. When the selection has ended meanwhile, the return above rightly skips it.
    registerKeys();
    // No name means that the prompt was dismissed and nothing is stored; an empty one takes the
    // default, asked for anew in case the list changed while the prompt was open.
    if (name)
        store->add(name->isEmpty() ? store->list().nextDefaultName(L("Area")) : *name, rect);
    // The prompt had the keyboard; the overlay of the saved area takes it back.
    for (OverlayWindow* overlay : m_overlays) {
        if (overlay->frame().contains(Point{rect.midX(), rect.midY()})) {
            overlay->takeKeyboard();
            break;
        }
    }
    refresh();
}

// Null when the environment has no way to make the toolbar, so the caller has to check.
QWidget* SelectionController::makeRecordToolbar(QWidget* parent) const
{
    return m_environment.makeRecordToolbar ? m_environment.makeRecordToolbar(*m_model, parent) : nullptr;
}

// The centre decides first. If it lies on no screen, as with a selection across a gap, the best
// matching screen is taken. Nothing is returned without a selection or a match, and the callers
// then skip clamping or the preset.
std::optional<Rect> SelectionController::selectionScreen() const
{
    if (!m_selection)
        return std::nullopt;
    if (const auto screen = screenContaining(Point{m_selection->midX(), m_selection->midY()}))
        return screen;
    const auto best = ScreenGeometry::bestMatch(*m_selection, m_environment.screens);
    if (!best)
        return std::nullopt;
    return m_environment.screens[*best];
}

} // namespace pelmot
