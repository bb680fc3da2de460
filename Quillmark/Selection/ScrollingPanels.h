#pragma once

#include "Platform/Geometry.h"
#include "Platform/Screens.h"
#include "Quillmark/Selection/Backdrop.h"

#include <QImage>
#include <QObject>

#include <optional>
#include <vector>

namespace pelmot {

class AutoScrollPill;
class HoleView;
class PausedHint;
class ScrollingBar;
class ScrollingModel;
class ScrollingPreview;

// The windows of one scrolling capture around its area: the bar, the two auto-scroll pills, the
// preview, the paused hint (floating above everything, the last two letting clicks through) and
// one dim window per screen with a clear hole where the area is. Each panel is sized to its view
// when placed. Closing happens when this object goes or at `close()`.
class ScrollingPanels final : public QObject {
    Q_OBJECT
public:
    // `area` in global points, y up; `screens` as the platform lists them, the primary first.
    // Creates the panels, all hidden.
    ScrollingPanels(ScrollingModel& model, const Rect& area, std::vector<platform::Screen> screens,
                    QObject* parent = nullptr);
    ~ScrollingPanels() override;

    const Rect& area() const { return m_area; }
    // What the bar, the paused hint and the preview are kept on: the visible frame of the first
    // screen the area touches, or the area itself when it touches none.
    const Rect& screen() const { return m_screen; }

    ScrollingBar* bar() const { return m_bar; }
    AutoScrollPill* autoScrollPill() const { return m_autoScrollPill; }
    AutoScrollPill* horizontalPill() const { return m_horizontalPill; }
    ScrollingPreview* preview() const { return m_preview; }
    PausedHint* paused() const { return m_paused; }
    // One per screen, once presented.
    const std::vector<HoleView*>& dims() const { return m_dims; }

    // Dims every screen, shows the bar and both pills, and places the paused hint hidden. Once.
    // A screen with a picture in `frozen` is dimmed over that picture rather than see-through.
    void present(const std::vector<Backdrop>& frozen = {});
    // Sizes and places the preview for the newest stitched image and shows it; it moves again
    // when a warning changes the bar.
    void layoutPreview(const QImage& image);
    // Once a direction is set or auto-scrolling starts, the pills go for good.
    void hidePills();
    // Shows the paused hint above the other windows, or hides it.
    void setPausedShown(bool shown);
    // Hides every window.
    void close();
    // Every window there is so far, so that captures can leave them out.
    QList<QWidget*> windows() const;

    // Where each window goes, in global points, for a view of `fitting` size.
    static Rect screenFor(const Rect& area, const std::vector<platform::Screen>& screens);
    static Rect barFrame(const Rect& area, const Rect& screen, Size fitting);
    // The pills stand outside the area where the screen has room, so that no frame holds them
    // (and no frame has to wait for them to be taken off the screen): the vertical one beside the
    // bar when the bar is below the area, the horizontal one right of the area, or left of it where
    // the screen ends at its right. Otherwise they stand inside it, near its bottom and right edges.
    static Rect autoScrollPillFrame(const Rect& area, const Rect& screen, const Rect& bar, Size fitting);
    static Rect horizontalPillFrame(const Rect& area, const Rect& screen, Size fitting);
    // Centred in the area, unless that covers the horizontal pill.
    static Rect pausedFrame(const Rect& area, const Rect& screen, Size fitting, const Rect& sidewaysPill);
    // Beside the area with the bottoms level: right of it, left of it where the screen ends at its
    // right, over its right part where neither side has room. Never over the bar, whose Cancel and
    // Done must stay in reach: a bar inside the area may reach past its sides, and then the first
    // of those places that fits the screen and is clear of the bar is taken; where none is, the
    // first that fits is lifted above the bar. Nothing for an image without width.
    static std::optional<Rect> previewFrame(const Rect& area, const Rect& screen, const Rect& bar, Size image);

private:
    void place(QWidget& window, const Rect& frame) const;
    void refitBar();
    void placePreview();

    Rect m_area;
    std::vector<platform::Screen> m_screens;
    Rect m_screen;
    double m_primaryHeight;
    // Where the bar was placed: the middle of its bottom edge, which stays as the bar refits.
    std::optional<Rect> m_barFrame;
    // The size of the newest stitched image, which the preview is placed for.
    std::optional<Size> m_previewImage;
    ScrollingBar* m_bar;
    AutoScrollPill* m_autoScrollPill;
    AutoScrollPill* m_horizontalPill;
    ScrollingPreview* m_preview;
    PausedHint* m_paused;
    std::vector<HoleView*> m_dims;
};

} // namespace pelmot
