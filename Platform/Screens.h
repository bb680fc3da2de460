#pragma once

#include "Platform/Geometry.h"

#include <QObject>
#include <QString>

#include <vector>

class QScreen;

namespace pelmot::platform {

// One display as the model sees it: frames in global points with y up, origin at the bottom-left
// of the primary screen.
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
    // The height of the primary screen in points, the pivot of every coordinate flip.
    static double primaryHeight();
    static Screen fromQScreen(const QScreen* screen, double primaryScreenHeight);

signals:
    // A screen was added, removed, moved or resized, or the primary screen changed.
    void changed();

private:
    Screens();
    void watch(QScreen* screen);
};

} // namespace pelmot::platform
