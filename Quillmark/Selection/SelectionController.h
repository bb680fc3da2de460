#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/MouseTap.h"
#include "Quillmark/Selection/SelectionHandle.h"
#include "Quillmark/Selection/SelectionOutcome.h"

#include <QCoroTask>
#include <QCursor>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QWidget;

namespace pelmot {

class AllInOneModel;
class HotKeyCenter;
class OverlayWindow;
class OverlayWindowPool;
class SavedAreasStore;
struct SavedArea;

// What a selection reads of the desktop when it opens, and the services it ends in. `current()`
// is the running desktop's; a test hands in screens and windows of its own.
struct SelectionEnvironment {
    // Screen frames in the order of the screen list, the primary first.
    std::vector<Rect> screens;
    // Device pixels per point of each screen, in the same order; one not given counts as 1.
    std::vector<double> screenScales;
    // The windows the user may pick, front to back; asked for when window mode first needs them,
    // as listing them takes a good part of the time an overlay has to open.
    std::function<std::vector<WindowInfo>()> listWindows;
    Point mouse;
    std::function<void()> playShutter;
    std::function<std::unique_ptr<MouseTap>(std::function<void(const MouseTap::Event&)>)> makeTap;
    // Where the overlay's global keys are registered; none leaves them to the views.
    HotKeyCenter* hotKeys = nullptr;
    // Whether overlays can show the live screen through them; without that they show the frozen
    // picture, so the user sees the same either way.
    bool translucentWindows = false;
    // Where "Save Area…" keeps the selection, and how it asks for the name (nothing: cancelled).
    SavedAreasStore* savedAreas = nullptr;
    std::function<std::optional<QString>(const Rect&, const QString& suggested)> askName;
    // Where the overlays come from and go back to; none builds them for this selection only.
    std::shared_ptr<OverlayWindowPool> overlayWindows;
    // The recording's toolbar, which the recording side makes; none leaves a recording selection
    // without a toolbar.
    std::function<QWidget*(AllInOneModel&, QWidget* parent)> makeRecordToolbar;

    static SelectionEnvironment current();
};

// One selection on all screens: covers every screen with an overlay, follows the pointer, keeps
// the rectangle and answers with one outcome, or nothing when the user cancels. Rectangles and
// points are global points, y up. Main thread.
class SelectionController : public QObject {
    Q_OBJECT
public:
    enum class Phase { choosing, dragging, adjusting };
    using Handle = SelectionHandle;

    // On the running desktop.
    SelectionController(SelectionPurpose purpose, bool windowMode, OverlayOptions options, QObject* parent = nullptr);
    SelectionController(SelectionPurpose purpose, bool windowMode, OverlayOptions options,
                        SelectionEnvironment environment, QObject* parent = nullptr);
    ~SelectionController() override;

    // The user's selection, or nothing when cancelled. Returns once, with its overlays, keys and
    // pointer grab gone.
    virtual QCoro::Task<std::optional<SelectionOutcome>> run();
    // The same for a selection whose options lend it `pointer`, held since it was asked for: the
    // selection takes it over as it opens, and a pointer it did not take is let go then.
    static QCoro::Task<std::optional<SelectionOutcome>> run(SelectionController& selection,
                                                            std::shared_ptr<MouseTap> pointer);

    SelectionPurpose purpose() const { return m_purpose; }
    const OverlayOptions& options() const { return m_options; }
    bool windowMode() const { return m_windowMode; }
    Phase phase() const { return m_phase; }
    const std::optional<Rect>& selection() const { return m_selection; }
    Point mouse() const { return m_mouse; }
    const std::optional<WindowInfo>& hovered() const { return m_hovered; }
    std::optional<Handle> activeHandle() const { return m_activeHandle; }
    AllInOneModel& model() const { return *m_model; }
    const std::vector<Rect>& screens() const { return m_environment.screens; }
    bool isTapRunning() const { return m_tap != nullptr; }
    bool isRunning() const { return m_running; }

    // Written by the views.
    void setMouse(Point p) { m_mouse = p; }
    void setSpaceHeld(bool held) { m_spaceHeld = held; }
    void setShiftHeld(bool held) { m_shiftHeld = held; }

    // The pointer, from the tap or from the views.
    void handleTap(const MouseTap::Event& event);
    void mouseDown(Point p, int clickCount);
    void mouseDragged(Point p);
    void mouseUp(Point p, std::optional<Rect> screen);
    // A key the focused overlay received. Key codes by position as stored shortcuts name them
    // (53 Escape, 49 Space, 36 Return, 76 keypad Enter, 123–126 arrows).
    void keyDown(quint32 keyCode, bool shift, bool option, bool autoRepeat, std::optional<Rect> screen);
    void updateHover();

    // The handle under `p`.
    std::optional<Handle> handle(Point p) const;

    // Ends the selection; later calls do nothing.
    void finish(std::optional<SelectionOutcome> outcome);
    // After every change the user can see: the model, the overlays and the cursor follow.
    void refresh();
    // The frozen picture of the screen with exactly this frame.
    const Backdrop* backdrop(const Rect& frame) const;
    QCursor currentCursor() const;

    // The toolbar and menu operations.
    void allInOne(AllInOneAction action);
    void selectWholeScreen();
    void selectSavedArea(const SavedArea& area);
    void saveArea();
    SavedAreasStore* savedAreas() const { return m_environment.savedAreas; }
    // The toolbar of a recording selection, or none.
    QWidget* makeRecordToolbar(QWidget* parent) const;
    std::optional<Rect> selectionScreen() const;

    // The overlays while the selection is up, in the order of the screens.
    std::vector<OverlayWindow*> overlays() const;

signals:
    // After `finish`, once.
    void ended();

private:
    void present();
    OverlayWindow* openOverlay(const Rect& frame, std::optional<Backdrop> frozen);
    // `now` when no event of the overlay can be under way.
    void closeOverlay(OverlayWindow* overlay, bool now);
    void tellOverlaysGone();
    // The overlay's keys, grabbed for the whole desktop: all of them, or only Return and Escape
    // while a size field has the keyboard.
    void registerKeys();
    void unregisterKeys();
    // Registers the keys again when a size field takes the keyboard or lets it go.
    void followKeyboard();
    void setPhase(Phase phase);
    // Lets the overlay with the selection's toolbar receive key presses.
    void takeKeyboard();
    void confirm(bool option);
    void confirmArea(bool option);
    bool submitFocusedSizeField();
    QLineEdit* focusedSizeField() const;
    void spacePressed();
    void toggleWindowMode();
    void nudge(double dx, double dy);
    void wireModel();
    void stopTap();
    std::optional<Rect> screenContaining(Point p) const;
    // `rect` grown to whole device pixels of the screen it lies on most, so that the picture holds
    // the pixels the user took in, no more.
    Rect onWholePixels(const Rect& rect) const;
    Rect mainScreen() const;

    SelectionPurpose m_purpose;
    OverlayOptions m_options;
    SelectionEnvironment m_environment;
    bool m_windowMode;
    Phase m_phase = Phase::choosing;
    std::shared_ptr<MouseTap> m_tap;
    std::optional<Rect> m_selection;
    Point m_mouse;
    std::optional<WindowInfo> m_hovered;
    // The windows window mode picks from, listed the first time it needs them.
    std::optional<std::vector<WindowInfo>> m_candidates;
    AllInOneModel* m_model;
    std::optional<Point> m_dragOrigin;
    std::optional<Handle> m_activeHandle;
    Rect m_handleStartRect;
    Point m_handleStartPoint;
    bool m_spaceHeld = false;
    bool m_shiftHeld = false;
    Point m_lastDragPoint;
    std::vector<OverlayWindow*> m_overlays;
    bool m_keysRegistered = false;
    // Whether Space and the arrows were left out of the keys, to a size field.
    bool m_keysLeftToField = false;
    // The window that had the keyboard before an overlay took it, to have it back at the end.
    std::optional<uint32_t> m_keyboardOwner;
    bool m_running = false;
    // Whether the overlays' showing has been told and their going not yet.
    bool m_overlaysTold = false;
    std::optional<SelectionOutcome> m_outcome;
};

} // namespace pelmot
