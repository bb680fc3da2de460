#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QMetaObject>

#include <optional>
#include <vector>

namespace pelmot {

class OverlayWindow;
class SelectionController;

// Overlay windows kept hidden between selections. A screen-sized window costs a native window and
// a backing store of the screen's size whose every page the first paint would fault in; a kept
// one is shown and painted at once. Main thread.
class OverlayWindowPool {
public:
    OverlayWindowPool();
    OverlayWindowPool(const OverlayWindowPool&) = delete;
    OverlayWindowPool& operator=(const OverlayWindowPool&) = delete;
    ~OverlayWindowPool();

    // A window for the screen `frame`, serving `controller`: a kept one of the same frame that
    // shows the same kind of picture, else a new one. Not yet visible. Kept windows of screens
    // the controller no longer has are let go.
    OverlayWindow* take(const Rect& frame, SelectionController& controller, std::optional<Backdrop> frozen);
    // Hides `overlay` and keeps it, without its selection, for the next `take`.
    void giveBack(OverlayWindow* overlay);

private:
    // Lets go of every kept window: after a screen change they cover the old layout.
    void dropKept();

    std::vector<OverlayWindow*> m_kept;
    QMetaObject::Connection m_screensChanged;
};

} // namespace pelmot
