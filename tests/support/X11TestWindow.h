#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QString>

#include "support/SelfProcess.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QRasterWindow;

// Solid-colour windows on the real X display for capture tests, and a private X server for tests
// that need a particular screen layout.
namespace pelmot::test {

// A window of another process: this test program started again in a mode that only opens one
// window, fills it with `color` whenever it is exposed (so repainting takes a real client round
// trip) and waits to be killed. `frame` is the client area in root pixels; the window manager
// may add its frame around it.
// With a `seeThrough` margin the window draws its own frame as GTK does: it asks for no decorations,
// has an alpha channel, names the margin in _GTK_FRAME_EXTENTS and fills it with a faint shadow,
// mostly transparent, around the `color` it fills the rest with.
class ExternalTestWindow {
public:
    static std::unique_ptr<ExternalTestWindow> open(const QRect& frame, const QColor& color,
                                                    const QString& title = QStringLiteral("Pelmot test window"),
                                                    const QMargins& seeThrough = {});
    ~ExternalTestWindow();

    uint32_t windowID() const { return m_window; }
    qint64 pid() const { return m_process ? m_process->pid() : 0; }
    // Where the window's own area is now, in root pixels (the window manager may have moved it).
    QRect clientArea() const;
    // Asks the window manager to show the window full screen; false if it never did.
    bool requestFullScreen();
    // Kills the process and returns once the X server has forgotten the window.
    void close();

private:
    explicit ExternalTestWindow(SelfProcess process) : m_process(std::move(process)) {}
    std::optional<SelfProcess> m_process;
    uint32_t m_window = 0;
};

// A window of this process, painted with one colour, with no frame from the window manager.
class OwnTestWindow {
public:
    OwnTestWindow(const QRect& geometry, const QColor& color, bool frameless = true);
    ~OwnTestWindow();
    uint32_t windowID() const;
    QRasterWindow* window() const { return m_window.get(); }

private:
    std::unique_ptr<QRasterWindow> m_window;
};

// Where the server has `window` now, in root pixels, read through a private connection; empty
// when there is no such window.
QRect rootArea(uint32_t window);

// The colour of the root window's pixel at `point`, read through a private connection.
QColor rootPixel(QPoint point);

// Root-window pictures into one reused image over one private connection: the bare cost of a
// grab, as a baseline for measurements.
class RootGrabber {
public:
    static std::unique_ptr<RootGrabber> connect();
    ~RootGrabber();
    bool grabInto(const QRect& area, QImage& image);

private:
    RootGrabber();
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
// Waits until the root pixel at `point` shows `color`.
bool waitForRootPixel(QPoint point, const QColor& color, int timeoutMs = 10000);

struct TestMonitor {
    QRect geometry;
};

// Starts an Xvfb of `rootSize` whose RandR monitors are `monitors` (the first is primary) and
// points DISPLAY at it. Meant for a static initializer of a test program, before its
// QApplication exists; the server dies with the process. Returns false when it cannot start.
bool startPrivateXServer(QSize rootSize, const std::vector<TestMonitor>& monitors);

// Starts an Xorg server with the dummy video driver, whose outputs take any mode and position
// while it runs, shows `monitors` on it (the first is primary) and points DISPLAY at it. For a
// static initializer, as above; false when it cannot start.
bool startPrivateXorg(const std::vector<TestMonitor>& monitors);
// Plugs in, moves, resizes and unplugs the private Xorg's monitors so that they are `monitors`
// (at most four, the first primary), as a user does with the display settings.
bool arrangeMonitors(const std::vector<TestMonitor>& monitors);

} // namespace pelmot::test
