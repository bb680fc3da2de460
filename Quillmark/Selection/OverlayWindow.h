#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"
#include "Quillmark/Selection/SelectionOutcome.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <span>

namespace pelmot {

class SelectionController;
class SelectionView;

// The borderless window that covers one screen while a selection runs, above every other
// window: it shows the selection view and, for most purposes, a toolbar under the selection.
class OverlayWindow final : public QWidget {
    Q_OBJECT
public:
    // A window for the screen `frame` (global points) of the desktop `screens`, serving no
    // selection until `attach`. It shows frozen pictures when `frozen`, else the live screen
    // through itself. Not yet visible.
    OverlayWindow(const Rect& frame, bool frozen, std::span<const Rect> screens);
    // The same, serving `controller` at once; `frozen` is the picture the view shows in place of
    // the live screen.
    OverlayWindow(const Rect& frame, SelectionController& controller, std::optional<Backdrop> frozen);
    ~OverlayWindow() override;

    // Serves another selection on the same screen. The window shows a frozen picture or the live
    // screen for good, so `frozen` must be given exactly when it was at first.
    void attach(SelectionController& controller, std::optional<Backdrop> frozen);
    // Takes the window off screen and lets go of its selection, toolbar and picture. It stays
    // shown as far as Qt knows, so that its next showing repaints only what that selection
    // draws; a translucent one stays mapped too, away from the screen.
    void detach();
    // Puts the pixel buffers of this hidden window in place, in this process and in the X
    // server, so that its first showing paints into memory already there: a screen-sized buffer
    // is thousands of pages, each costly to touch for the first time. The server's side only
    // where the window can be drawn unseen. It is also shown once where nothing shows it and
    // left shown for Qt, as `detach` leaves it.
    void prepare();
    // Whether it shows a frozen picture rather than the live screen.
    bool showsFrozen() const { return !testAttribute(Qt::WA_TranslucentBackground); }

    const Rect& frame() const { return m_frame; }
    SelectionView& view() const { return *m_view; }
    // The toolbar, built when first asked for: most selections end before it shows, and building
    // one took a good part of a first overlay's time. Null for purposes without one.
    QWidget* toolbar();

    // Puts the overlay on screen above everything without taking the keyboard. A translucent one
    // kept from an earlier selection comes on screen at the next `redraw`, drawn.
    void present();
    // Whether it is on screen: between `present` and `detach`. A kept window stays shown as far
    // as Qt knows, off screen.
    bool isOnScreen() const { return m_onScreen; }
    // Lets this overlay receive key presses, once a rectangle is being adjusted.
    void takeKeyboard();
    // Asks the view to repaint what changed since its last paint.
    void redraw();
    // Shows, hides and places the toolbar for the controller's phase and selection.
    void updateToolbar();

    // Where the toolbar of `fitting` size goes over a screen of `overlayFrame`, in the overlay's
    // own points (origin at its bottom-left, y up); nothing when it is hidden.
    static std::optional<Rect> toolbarFrame(SelectionPurpose purpose, bool adjusting,
                                            const std::optional<Rect>& selection, const Rect& overlayFrame,
                                            Size fitting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Has the server fill the window with the frozen picture at every exposure, where it can.
    bool fillWithPicture(const std::optional<Backdrop>& frozen);
    // Where a kept window waits, shown, covering no screen. Windows are placed by their geometry:
    // a move places the frame, whose size Qt asks the server for, three round trips each time.
    QRect offScreen() const;
    // Cancels the repaint of the whole window that Qt asks for after showing it.
    void dropRepaintAfterShowing();

    Rect m_frame;
    // Its place on the screen, in Qt's terms.
    QRect m_home;
    QPointer<SelectionController> m_controller;
    SelectionView* m_view;
    QWidget* m_toolbar = nullptr;
    // Whether the server fills the window at every exposure with the frozen picture, which the
    // view shows wherever it has drawn nothing since it was attached.
    bool m_filled = false;
    bool m_forwardingExpose = false;
    bool m_onScreen = false;
    // Presented but still away until its first paint is sent.
    bool m_movingHome = false;
};

} // namespace pelmot
