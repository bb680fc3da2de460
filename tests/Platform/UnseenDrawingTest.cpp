// ctest-labels: x11
// A private display without a window manager, first without and then with a compositing manager.
#include "Platform/UnseenDrawing.h"

#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QBackingStore>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using namespace pelmot::platform;

namespace {

const bool ownDisplay = startPrivateXServer(QSize(800, 600), {{QRect(0, 0, 800, 600)}});

bool mapped(const QWindow& window)
{
    xcb_connection_t* c = x11::connection();
    const auto attributes =
        x11::own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window.winId()), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

QPoint serverPosition(const QWindow& window)
{
    xcb_connection_t* c = x11::connection();
    const auto geometry = x11::own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window.winId()), nullptr));
    return geometry ? QPoint(geometry->x, geometry->y) : QPoint(-1, -1);
}

// The window's pixels handed to the server while it is hidden never reach the screen, and the
// window is left hidden where it was, to show there as usual; with or without a compositing
// manager, which redirects the window itself.
TEST(UnseenDrawing, AHiddenWindowIsDrawnWithoutShowingAndShowsWhereItBelongsAfterwards)
{
    ASSERT_TRUE(ownDisplay);
    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "with a compositing manager" : "without one");
        if (compositing)
            ASSERT_TRUE(compositor.start(false));
        const QColor magenta(200, 30, 160);
        QWindow window;
        window.setSurfaceType(QSurface::RasterSurface);
        window.setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setGeometry(QRect(100, 100, 300, 200));
        window.create();
        QBackingStore store(&window);
        const QRect all(QPoint(), window.size());
        store.resize(all.size());
        store.beginPaint(all);
        QPainter(store.paintDevice()).fillRect(all, magenta);
        store.endPaint();

        int draws = 0;
        bool seen = false;
        ASSERT_TRUE(UnseenDrawing::draw(window, [&] {
            store.flush(all, &window);
            ++draws;
            seen = seen || waitForRootPixel(QPoint(250, 200), magenta, 200);
        }));
        EXPECT_GE(draws, 1);
        EXPECT_FALSE(seen) << "drawn unseen";
        EXPECT_FALSE(mapped(window));
        EXPECT_EQ(serverPosition(window), QPoint(100, 100));
        EXPECT_NE(rootPixel(QPoint(250, 200)), magenta);

        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
        store.flush(all, &window);
        EXPECT_TRUE(waitForRootPixel(QPoint(250, 200), magenta));
        window.hide();
    }
}

} // namespace
