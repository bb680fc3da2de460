#pragma once

#include "Platform/Geometry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QScreen;
class QTimer;

namespace pelmot::platform {

namespace x11 {
class MonitorWatch;
}

// One display as the model sees it: frames in global points with y up from the primary screen's
// bottom edge.
struct Screen {
    Rect frame;
    Rect visibleFrame;
    double backingScaleFactor = 1;
    QString identifier;
    bool operator==(const Screen&) const = default;
};

class Screens : public QObject {
    Q_OBJECT
public:
    static Screens& instance();

    // All displays, the primary one first; empty when there is no display at all.
    static std::vector<Screen> all();
    // The pivot of every coordinate flip: how far below the desktop's top edge the primary screen's
    // bottom edge lies, in points. That is the primary's height only while no screen stands
    // higher; 0 without a screen.
    static double primaryHeight();
    // The same pivot for `screens` as `all` gives them.
    static double primaryHeight(const std::vector<Screen>& screens);

signals:
    // A screen was added, removed, moved or resized, or the primary screen changed.
    void changed();

private:
    Screens();
    ~Screens() override;
    void watch(QScreen* screen);
    void announce();

    QTimer* m_settle;
    std::unique_ptr<x11::MonitorWatch> m_watch;
};

} // namespace pelmot::platform
