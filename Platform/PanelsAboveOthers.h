#pragma once

class QWidget;

namespace pelmot::platform {

// Keeps our floating panels, the windows the window manager leaves alone, above the windows of
// other programs. A window manager stacks the windows it keeps among themselves and never minds
// ours: once one of ours has been stacked above a panel, a window another program maps or raises
// later lands above that panel too, and would stay there. Main thread.
class PanelsAboveOthers {
public:
    virtual ~PanelsAboveOthers() = default;

    // The display server's; where there is none (offscreen tests) one that does nothing.
    static PanelsAboveOthers& system();

    // From now until it hides, the top-level `panel` goes back above every window of another
    // program that the window manager maps, raises or moves over it. Our own windows above it stay
    // there until such a window comes. Call each time it is shown.
    virtual void keep(QWidget& panel) = 0;
};

} // namespace pelmot::platform
