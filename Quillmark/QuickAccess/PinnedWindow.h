#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/QuickAccess/PanelEnvironment.h"

#include <QImage>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace pelmot {

class PinnedImageView;

// One pinned image: a floating window the user moves, resizes about its centre, dims, copies,
// saves and locks so that clicks go through it.
class PinnedWindow : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool roundedCorners = true;
        // Drawn by the pin in a margin around its picture, which only a compositing manager can
        // show see-through: without one there is no shadow.
        bool shadow = true;
        bool border = false;
    };

    static constexpr double minimumWidth = 60;
    static constexpr double maximumWidth = 4000;
    static constexpr int opacitySteps[] = {100, 75, 50, 25};

    PinnedWindow(QImage image, Look look, PanelEnvironment environment);
    ~PinnedWindow() override;

    std::function<void()> onClose = [] {};
    std::function<void()> onLockChanged = [] {};

    const QImage& image() const { return m_image; }
    const Look& look() const { return m_look; }
    double aspect() const { return m_aspect; }
    bool isLocked() const { return m_locked; }
    // The frame in global points, y up, without the rounding the window system applies.
    Rect frame() const;

    // Puts the window at `qtFrame` (Qt coordinates), keeping the fractions for later resizes.
    void place(const QRectF& qtFrame);
    // Grows or shrinks about the centre; the width stays within 60 to 4000 points.
    void resizeBy(double factor);
    // A new menu for the pin as it is now, for the caller to own.
    std::unique_ptr<QMenu> menu();
    // Whether the pin keeps a see-through margin around its picture for its shadow.
    bool castsShadow() const { return !m_shadowMargins.isNull(); }
    // Gives up the shadow's margin, which no compositing manager shows see-through any more.
    void dropShadowMargin();
    // Whether the mouse reaches the pin: never while locked, unless the unlock keys are held.
    void setReachable(bool reachable);
    bool isReachable() const { return m_reachable; }

    void copyImage();
    void saveImage();
    void setOpacityPercent(int percent);
    void toggleLock();
    void actualSize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Clicks on the shadow's margin, or anywhere while the pin is out of reach, go to what lies
    // below.
    void limitInput();

    QImage m_image;
    Look m_look;
    PanelEnvironment m_environment;
    double m_aspect;
    bool m_locked = false;
    bool m_reachable = true;
    // Qt coordinates with fractions kept, so that repeated resizes do not drift.
    QRectF m_frame;
    // Around the picture, in points; empty when the pin casts no shadow.
    QMargins m_shadowMargins;
    QImage m_shadow;
    PinnedImageView* m_view;
};

} // namespace pelmot
