// ctest-labels: x11
// The covers that hide the desktop icons, on a private X server under the window managers users
// have, with trayer as the dock that holds the tray.
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "Quillmark/Selection/DesktopIconsController.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"
#include "support/TestWindowManager.h"
#include "support/X11TestWindow.h"

#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const bool started = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}});

struct Manager {
    const char* program;
    QStringList arguments;
};

const Manager openbox{"openbox", {QStringLiteral("--sm-disable")}};
const Manager metacity{"metacity", {QStringLiteral("--no-composite"), QStringLiteral("--sm-disable")}};
const Manager xfwm4{"xfwm4", {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")}};

// Where the tray host's dock stands on the screen; empty where there is none.
QRect dockArea()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("panel")});
    xwininfo.waitForFinished();
    const QString text = QString::fromLatin1(xwininfo.readAllStandardOutput());
    const auto value = [&text](const char* name) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return line.match(text).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

// The desktop's window manager and its dock, for as long as the object lives.
class DesktopSession {
public:
    [[nodiscard]] bool start(const Manager& manager)
    {
        if (!m_windowManager.start(QString::fromLatin1(manager.program), manager.arguments))
            return false;
        m_dock.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                               QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                               QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                                               QStringLiteral("24")});
        // In its corner, where it moves once the window manager has taken it in.
        return waitUntil([] { return dockArea().topRight() == QPoint(1919, 0); });
    }
    ~DesktopSession()
    {
        m_dock.kill();
        m_dock.waitForFinished();
    }

private:
    TestWindowManager m_windowManager;
    QProcess m_dock;
};

// A desktop's own window, as a file manager shows the icons in: full screen, of the desktop type,
// in one colour, on a connection of its own that tells whether a button was pressed on it.
class DesktopWindow {
public:
    explicit DesktopWindow(uint32_t colour)
        : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        const xcb_window_t window = xcb_generate_id(m_c);
        const uint32_t values[] = {colour, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const xcb_atom_t desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                            &desktop);
        xcb_map_window(m_c, window);
        xcb_flush(m_c);
    }
    ~DesktopWindow() { xcb_disconnect(m_c); }

    bool pressed()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            m_pressed = m_pressed || (event->response_type & 0x7F) == XCB_BUTTON_PRESS;
            std::free(event);
        }
        return m_pressed;
    }

    // The windows the window manager offers to switch to: those it lists as its clients and
    // does not leave out of the taskbar and the pager.
    std::vector<uint32_t> offeredWindows()
    {
        std::vector<uint32_t> offered;
        for (xcb_window_t client : property(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
            const auto states = property(client, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
            const auto has = [&](const char* name) { return std::ranges::find(states, atom(name)) != states.end(); };
            if (!has("_NET_WM_STATE_SKIP_TASKBAR") || !has("_NET_WM_STATE_SKIP_PAGER"))
                offered.push_back(client);
        }
        return offered;
    }

    bool isViewable(uint32_t window)
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    std::vector<uint32_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, name, type, 0, 4096), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    bool m_pressed = false;
};

} // namespace

TEST(DesktopIconsX11Test, ClicksGoThroughTheCoverToTheDesktopWhichStaysCoveredAndOutOfWindowCycling)
{
    ASSERT_TRUE(started);
    const QColor blue(0x33, 0x66, 0x99);
    const QColor orange(255, 128, 0);
    // Away from the tray host's dock.
    const QPoint onDesktop(700, 800);
    for (const Manager& manager : {openbox, metacity, xfwm4}) {
        SCOPED_TRACE(manager.program);
        DesktopSession session;
        ASSERT_TRUE(session.start(manager));
        DesktopWindow desktop(blue.rgb());
        ASSERT_TRUE(waitForRootPixel(onDesktop, blue)) << "the desktop shows";

        DesktopIconsController icons;
        icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#FF8000")); };
        icons.hide();
        ASSERT_TRUE(waitForRootPixel(onDesktop, orange)) << "the cover stands above the desktop";
        const uint32_t cover = icons.windowIDs().front();
        ASSERT_TRUE(waitUntil([&] { return desktop.isViewable(cover); }));
        const std::vector<uint32_t> offered = desktop.offeredWindows();
        EXPECT_EQ(std::ranges::count(offered, cover), 0) << "window cycling and the taskbar leave the cover out";

        ASSERT_TRUE(xdotool(pointerTo(onDesktop) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(waitUntil([&] { return desktop.pressed(); })) << "the click reaches the desktop";
        // Window managers raise a desktop window that is clicked, but not above the cover.
        EXPECT_TRUE(waitForRootPixel(onDesktop, orange)) << "the desktop stays covered";
        icons.show();
    }
}

TEST(DesktopIconsX11Test, TheCoversStandBelowTheDockWhileNoWindowHasTheFocus)
{
    ASSERT_TRUE(started);
    const QColor orange(255, 128, 0);
    for (const Manager& manager : {openbox, metacity, xfwm4}) {
        SCOPED_TRACE(manager.program);
        DesktopSession session;
        ASSERT_TRUE(session.start(manager));
        const QRect dock = dockArea();
        DesktopIconsController icons;
        icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#FF8000")); };
        icons.hide();
        ASSERT_TRUE(waitForRootPixel(QPoint(900, 600), orange)) << "the cover is up";
        // The dock's own end, away from any tray icon.
        const QPoint onDock(dock.left() + 10, dock.center().y());
        EXPECT_TRUE(waitUntil([&] { return rootPixel(onDock) != orange; })) << "the dock stays in view";
        EXPECT_EQ(rootPixel(QPoint(900, 600)), orange) << "and the cover still fills the screen";
        icons.show();
    }
}

// Whatever opens while the icons are hidden stands above the cover, our own windows too: window
// managers lift a window that is transient for its whole application above the application's
// other windows, so a cover made as one would hide every editor opened after it.
TEST(DesktopIconsX11Test, AnEditorOpenedWhileTheIconsAreHiddenShowsAboveTheCover)
{
    ASSERT_TRUE(started);
    const QColor orange(255, 128, 0);
    const QColor blue(30, 60, 220);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(blue);
    const QString path = isolatedPath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(path));
    // Where the editor, centred on the screen, shows the middle of the picture.
    const QPoint onPicture(960, 540);
    for (const Manager& manager : {openbox, metacity, xfwm4}) {
        SCOPED_TRACE(manager.program);
        DesktopSession session;
        ASSERT_TRUE(session.start(manager));
        DesktopIconsController icons;
        icons.wallpaper = [] { return Wallpaper::color(QStringLiteral("#FF8000")); };
        icons.hide();
        ASSERT_TRUE(waitForRootPixel(onPicture, orange)) << "the cover is up";

        AnnotateWindowController* editor = AnnotateWindowController::open(QUrl::fromLocalFile(path), {});
        ASSERT_TRUE(editor);
        EXPECT_TRUE(waitForRootPixel(onPicture, blue)) << "the editor shows, not the cover";
        editor->window()->closeNow();
        ASSERT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
        icons.show();
    }
}
