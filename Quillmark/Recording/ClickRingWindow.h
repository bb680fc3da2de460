#pragma once

#include "Platform/Geometry.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <list>

class QPainter;

namespace pelmot {

// The click rings of one screen. The window covers the screen but shows only the rings under way,
// and is off the screen while there are none.
class ClickRingWindow final : public QWidget {
    Q_OBJECT
public:
    // `screenFrame` in global points, y up.
    explicit ClickRingWindow(const Rect& screenFrame);

    // The screen frame the window was made for.
    Rect frame() const { return m_frame; }
    // Starts a ring at `local` (window coordinates, y down); from the moment it is first drawn it
    // grows and fades for the animation time and is gone at the end of its lifetime, whatever
    // other rings do meanwhile.
    void addRing(QPointF local, const QColor& color, bool right);
    int ringCount() const { return int(m_rings.size()); }

    // How rings are drawn. A compositing manager blends a translucent ring over the desktop;
    // without one a translucent pixel reaches the screen (and the recording) as black, so the ring
    // is drawn as its bare opaque outline and leaves when it would have faded out.
    enum class Look { translucent, outline };

    // Draws one ring centred at the painter's origin, grown to `scale` and faded to `opacity`.
    static void paintRing(QPainter& painter, const QColor& color, bool right, double scale, double opacity, Look look);
    // The pixels such a ring covers, centred at the origin.
    static QRegion ringShape(bool right, double scale, Look look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Ring {
        QPointF centre;
        QColor color;
        bool right = false;
        Look look = Look::translucent;
        // Runs from the ring's first drawing: a busy desktop may map and expose the window well
        // after the press, and a clock started at the press would let the ring fade unseen, out
        // of the recording too.
        QElapsedTimer age;
    };

    // The ring's scale and opacity now.
    static std::pair<double, double> progress(const Ring& ring);
    void startClock(std::list<Ring>::iterator ring);
    void refresh();

    Rect m_frame;
    std::list<Ring> m_rings;
    QTimer m_frameTimer;
};

} // namespace pelmot
