#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"
#include "Quillmark/Selection/SelectionOutcome.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace pelmot {

class SelectionController;
class SelectionView;

// The borderless window that covers one screen while a selection runs, above every other
// window: it shows the selection view and, for most purposes, a toolbar under the selection.
class OverlayWindow final : public QWidget {
    Q_OBJECT
public:
    // `frame` is the screen's frame in global points; `frozen` the picture the view shows in
    // place of the live screen. Not yet visible.
    OverlayWindow(const Rect& frame, SelectionController& controller, std::optional<Backdrop> frozen);
    ~OverlayWindow() override;

    // Serves another selection on the same screen. The window shows a frozen picture or the live
    // screen for good, so `frozen` must be given exactly when it was at first.
    void attach(SelectionController& controller, std::optional<Backdrop> frozen);
    // Hides the window and lets go of its selection, toolbar and picture.
    void detach();
    // Whether it shows a frozen picture rather than the live screen.
    bool showsFrozen() const { return !testAttribute(Qt::WA_TranslucentBackground); }

    const Rect& frame() const { return m_frame; }
    SelectionView& view() const { return *m_view; }
    QWidget* toolbar() const { return m_toolbar; }

    // Puts the overlay on screen above everything without taking the keyboard.
    void present();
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

private:
    void buildToolbar();

    Rect m_frame;
    QPointer<SelectionController> m_controller;
    SelectionView* m_view;
    QWidget* m_toolbar = nullptr;
};

} // namespace pelmot
