#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QObject>

#include <chrono>
#include <optional>
#include <vector>

namespace pelmot {

class OverlayWindow;
class SelectionController;

// Overlay windows kept hidden between selections. A screen-sized window costs a native window and
// a backing store of the screen's size whose every page the first paint would fault in; a kept
// one is shown and painted at once. So that the first selection finds them too, the pool makes
// and prepares one per screen a second after it is made, at start, and again after the screens
// change. Main thread.
class OverlayWindowPool final : public QObject {
    Q_OBJECT
public:
    OverlayWindowPool();
    ~OverlayWindowPool() override;

    // A window for the screen `frame`, serving `controller`: a kept one of the same frame that
    // shows the same kind of picture, else a new one. Not yet visible. Kept windows of screens
    // the controller no longer has are let go.
    OverlayWindow* take(const Rect& frame, SelectionController& controller, std::optional<Backdrop> frozen);
    // Hides `overlay` and keeps it, without its selection, for the next `take`.
    void giveBack(OverlayWindow* overlay);

private:
    // Long enough for a window asked for at start (the guide, settings) to show first.
    static constexpr std::chrono::milliseconds preparationDelay{1000};

    // Makes a prepared window for every screen that has none kept, of the kind a selection shows
    // unless told to freeze: frozen pictures exactly when no compositor lets the screen through.
    void prepare();
    // Lets go of every kept window: after a screen change they cover the old layout.
    void dropKept();

    std::vector<OverlayWindow*> m_kept;
};

} // namespace pelmot
