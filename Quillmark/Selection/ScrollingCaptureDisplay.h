#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace pelmot {

// What a scrolling capture shows while it runs: the dim around the area, the bar with Done,
// Cancel and the current warning, the two auto-scroll pills, the preview of the stitched image
// and the paused hint. The session decides what to show; the display only shows it and reports
// the user's clicks through the actions it was made with. Main thread.
class ScrollingCaptureDisplay {
public:
    // The controls' calls back into the session.
    struct Actions {
        std::function<void()> done;
        std::function<void()> cancel;
        // true: scroll sideways.
        std::function<void(bool horizontal)> autoScroll;
    };

    virtual ~ScrollingCaptureDisplay() = default;

    // Dims the screens and shows the bar and the pills; the paused hint is placed but hidden. A
    // screen with a picture in `frozen` is dimmed over that picture in place of the live screen.
    virtual void present(const std::vector<Backdrop>& frozen) = 0;
    // Nothing clears the warning.
    virtual void setWarning(std::optional<QString> warning) = 0;
    // The stitched image so far, shown beside the area.
    virtual void showPreview(const QImage& image) = 0;
    virtual void setAutoScrolling(bool horizontal) = 0;
    virtual void hidePills() = 0;
    virtual bool isPausedHintVisible() const = 0;
    virtual void setPausedHintVisible(bool visible) = 0;
    // Closes every window; nothing is shown again afterwards.
    virtual void close() = 0;
};

} // namespace pelmot
