#pragma once

class QWidget;

namespace pelmot::platform {

// Keeps our floating panels, the windows the window manager leaves alone, above the windows of
// other programs, and those that float over our own ordinary windows above these too. A window
// manager stacks the windows it keeps among themselves and never minds ours: once one of ours has
// been stacked above a panel, a window another program maps or raises later lands above that
// panel too, and would stay there. Main thread.
class PanelsAboveOthers {
public:
    virtual ~PanelsAboveOthers() = default;

    // Whose windows a panel goes back above.
    enum class Above {
        // Those of other programs: a window of ours may stand above the panel.
        otherPrograms,
        // Ours too, where they are ordinary: kept by the window manager, and neither dialogs,
        // modal nor kept on top. Those may still stand above the panel.
        ordinaryWindows,
    };

    // The display server's; where there is none (offscreen tests) one that does nothing.
    static PanelsAboveOthers& system();

    // From now until it hides, the top-level `panel` goes back above every window of those `above`
    // names that the window manager maps, raises or moves over it. Other windows of ours above it
    // stay there until such a window comes. Call each time it is shown.
    virtual void keep(QWidget& panel, Above above) = 0;
};

} // namespace pelmot::platform
