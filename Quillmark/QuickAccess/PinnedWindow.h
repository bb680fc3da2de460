#pragma once

#include "Platform/Geometry.h"
#include "Quillmark/QuickAccess/PanelEnvironment.h"

#include <QImage>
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
        // On X11 the compositing manager draws window shadows for every window or for none; the
        // setting is kept with the pin but cannot change that.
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
    // Whether the mouse reaches the pin: never while locked, unless the unlock keys are held.
    void setReachable(bool reachable);

    void copyImage();
    void saveImage();
    void setOpacityPercent(int percent);
    void toggleLock();
    void actualSize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:

    QImage m_image;
    Look m_look;
    PanelEnvironment m_environment;
    double m_aspect;
    bool m_locked = false;
    // Qt coordinates with fractions kept, so that repeated resizes do not drift.
    QRectF m_frame;
    PinnedImageView* m_view;
};

} // namespace pelmot
