#pragma once

#include "Platform/Geometry.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QScreen;
class QTimer;

namespace pelmot::platform {

namespace x11 {
class MonitorWatch;
}

// One display as the model sees it: frames in global points (Qt's device-independent pixels) with
// y up from the primary screen's bottom edge.
struct Screen {
    Rect frame;
    Rect visibleFrame;
    // Device pixels per point: a picture of the whole screen is this many times its frame.
    double backingScaleFactor = 1;
    QString identifier;
    bool operator==(const Screen&) const = default;
};

// The displays as the desktop last reported them. The layout is read once and kept until the
// server or Qt reports a change, so asking is free on the way to an overlay. Main thread.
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
    // A screen was added, removed, moved or resized, the primary screen changed, or the part of a
    // screen left to windows changed.
    void changed();

private:
    struct Layout {
        std::vector<Screen> screens;
        double primaryHeight = 0;
        bool operator==(const Layout&) const = default;
    };

    Screens();
    ~Screens() override;
    void watch(QScreen* screen);
    void announce();
    const Layout& layout();

    // Nothing until asked for, and again from a reported change until the next question.
    std::optional<Layout> m_layout;
    // What `changed` last told of.
    Layout m_told;
    QTimer* m_settle;
    std::unique_ptr<x11::MonitorWatch> m_watch;
};

} // namespace pelmot::platform
