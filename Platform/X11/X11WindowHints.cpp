#include "Platform/X11/X11WindowHints.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/shape.h>
#include <xcb/xcb_icccm.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QColor>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace pelmot::platform::x11 {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Our connection, where the server can shape `window`; null where it cannot.
xcb_connection_t* shapingConnection(const QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow())
        return nullptr;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    return shape && shape->present ? c : nullptr;
}

std::vector<xcb_rectangle_t> rectangles(const QRegion& pixels)
{
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : pixels)
        rectangles.push_back({int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())});
    return rectangles;
}

// Window managers put a frame around the windows they keep, a window of their own that takes every
// click the window inside lets through. Each time one of ours is put into a frame, or the frame
// changes, the frame is given an empty input shape as well. Main thread.
class FramesLetInputThrough final : public QAbstractNativeEventFilter {
public:
    static FramesLetInputThrough& instance()
    {
        static FramesLetInputThrough filter;
        return filter;
    }

    void add(xcb_window_t window) { m_frames.emplace(window, XCB_NONE); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (const auto found = m_frames.find(reparent->window); found != m_frames.end()) {
                found->second = reparent->parent == rootWindow() ? xcb_window_t(XCB_NONE) : reparent->parent;
                letThrough(found->second);
            }
            break;
        }
        // A window manager shapes a frame anew when it maps or resizes it.
        case XCB_MAP_NOTIFY:
            letThrough(frameOf(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window));
            break;
        case XCB_CONFIGURE_NOTIFY:
            letThrough(frameOf(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window));
            break;
        case XCB_DESTROY_NOTIFY:
            m_frames.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        }
        return false;
    }

private:
    FramesLetInputThrough() { QCoreApplication::instance()->installNativeEventFilter(this); }

    xcb_window_t frameOf(xcb_window_t window) const
    {
        const auto found = m_frames.find(window);
        return found == m_frames.end() ? xcb_window_t(XCB_NONE) : found->second;
    }

    static void letThrough(xcb_window_t frame)
    {
        xcb_connection_t* c = connection();
        if (frame == XCB_NONE || !c)
            return;
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
        if (!shape || !shape->present)
            return;
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0, 0, nullptr);
        xcb_flush(c);
    }

    // Our windows and the frames they are in now; none for a window with no frame.
    std::unordered_map<xcb_window_t, xcb_window_t> m_frames;
};

} // namespace

void X11WindowHints::showOnAllDesktops(QWidget& window)
{
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow())
        return;
    const auto id = xcb_window_t(window.winId());
    // The desktop number that means "all of them", and the sticky state, which Qt keeps when it
    // adds its own states at mapping.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(c);
}

void X11WindowHints::keepAboveDesktop(QWidget& window)
{
    Q_ASSERT(window.windowType() == Qt::Window);
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow())
        return;
    showOnAllDesktops(window);
    // Window managers take an undecorated window that fills its monitor for a full-screen one of
    // the old kind whenever nothing else has the focus (openbox does), and lift it over the panels
    // whatever its own layer; a maximized one they leave there. Those that leave a window out of
    // the taskbar and the pager leave it out of window cycling too. Qt keeps these states when it
    // adds its own at mapping.
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                                 atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    const auto id = xcb_window_t(window.winId());
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    xcb_flush(c);
    if (window.windowFlags().testFlag(Qt::WindowTransparentForInput))
        FramesLetInputThrough::instance().add(id);
}

void X11WindowHints::showInTaskbar(QWidget& window, bool shown)
{
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow() || !window.internalWinId())
        return;
    const auto id = xcb_window_t(window.internalWinId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto wmState = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, atom(c, "WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    const bool managed = wmState && wmState->format == 32 && xcb_get_property_value_length(wmState.get()) >= 4
        && *static_cast<const uint32_t*>(xcb_get_property_value(wmState.get())) != XCB_ICCCM_WM_STATE_WITHDRAWN;
    const auto current = own(xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    std::vector<xcb_atom_t> states;
    if (current && current->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / 4);
    }
    const bool skipping = std::ranges::find(states, skipTaskbar) != states.end();
    if (skipping == !shown)
        return;
    if (managed) {
        // The state of a window the window manager keeps is the window manager's to change; it is
        // asked only when the state is to change, so a window that already has it is left alone.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        const uint32_t remove = 0;
        const uint32_t add = 1;
        const uint32_t fromApplication = 1;
        message.data.data32[0] = shown ? remove : add;
        message.data.data32[1] = skipTaskbar;
        message.data.data32[3] = fromApplication;
        xcb_send_event(c, 0, rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
    } else {
        // Read by the window manager as it maps the window; Qt keeps it when it adds its own states.
        std::erase(states, skipTaskbar);
        if (!shown)
            states.push_back(skipTaskbar);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    }
    xcb_flush(c);
}

void X11WindowHints::fillByServer(QWidget& window, const QColor& colour)
{
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow())
        return;
    const auto id = xcb_window_t(window.winId());
    // Our pixel layout: red in the third byte; a 24-bit visual ignores the top one.
    const uint32_t pixel = colour.rgba();
    xcb_change_window_attributes(c, id, XCB_CW_BACK_PIXEL, &pixel);
    // A window already on screen is painted again at once.
    xcb_clear_area(c, 0, id, 0, 0, 0, 0);
    xcb_flush(c);
}

void X11WindowHints::placeInPixels(QWidget& window, const QRect& geometry, const QRegion& shape)
{
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow())
        return;
    const auto id = xcb_window_t(window.winId());
    // The server reads the position as signed: a window may start left of or above the root.
    const uint32_t values[] = {uint32_t(geometry.x()), uint32_t(geometry.y()), uint32_t(geometry.width()),
                               uint32_t(geometry.height())};
    xcb_configure_window(c, id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shape_id);
    if (extension && extension->present) {
        const std::vector<xcb_rectangle_t> pixels = rectangles(shape);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             uint32_t(pixels.size()), pixels.data());
    }
    xcb_flush(c);
}

void X11WindowHints::stackBelow(QWidget& window, QWidget& above)
{
    xcb_connection_t* c = connection();
    if (!c || !window.isWindow() || !above.isWindow())
        return;
    // The frame is the sibling to stack against: the window manager moved `above` into it.
    const auto frame = toplevelOf(c, uint32_t(above.winId()));
    const auto own = toplevelOf(c, uint32_t(window.winId()));
    if (!frame || !own || *frame == *own)
        return;
    const uint32_t values[] = {*frame, XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, *own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(c);
}

QList<QWidget*> X11WindowHints::backToFront(QList<QWidget*> windows)
{
    xcb_connection_t* c = connection();
    if (!c || windows.isEmpty())
        return windows;
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root), nullptr));
    if (!tree)
        return windows;
    // The root's children come from the bottom of the stack to its top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree.get()));
    QList<std::pair<std::ptrdiff_t, QWidget*>> placed;
    for (QWidget* window : windows) {
        // Only a window that is itself among the root's children: one another program has taken
        // into a window of its own, as a tray takes our tray icon, is that program's to stack.
        const auto found = std::ranges::find(stack, xcb_window_t(window->winId()));
        if (found != stack.end())
            placed.append({found - stack.begin(), window});
    }
    std::ranges::sort(placed, {}, [](const auto& entry) { return entry.first; });
    QList<QWidget*> sorted;
    for (const auto& entry : placed)
        sorted.append(entry.second);
    return sorted;
}

void X11WindowHints::introduceToCompositor(QWidget& window)
{
    if (window.isVisible())
        return;
    // Without shapes the window would show whole for that instant.
    xcb_connection_t* c = shapingConnection(window);
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    // An empty bounding shape, so the mapped window covers nothing; Qt is not told, as for Qt the
    // window stays hidden throughout.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
    xcb_map_window(c, id);
    xcb_unmap_window(c, id);
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    xcb_flush(c);
}

void X11WindowHints::limitInput(QWidget& window, const QRegion& region)
{
    xcb_connection_t* c = shapingConnection(window);
    if (!c)
        return;
    const double scale = window.devicePixelRatioF();
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region) {
        // Whole pixels that the rectangle covers at least in part, as the picture drawn in it.
        const int left = int(std::floor(rect.left() * scale));
        const int top = int(std::floor(rect.top() * scale));
        const int right = int(std::ceil((rect.right() + 1) * scale));
        const int bottom = int(std::ceil((rect.bottom() + 1) * scale));
        rectangles.push_back({int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window.winId()), 0, 0, uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(c);
}

void X11WindowHints::cutTo(QWidget& window, const std::optional<QRegion>& pixels)
{
    xcb_connection_t* c = shapingConnection(window);
    if (!c)
        return;
    const auto id = xcb_window_t(window.winId());
    if (!pixels) {
        xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE);
    } else {
        const std::vector<xcb_rectangle_t> cut = rectangles(*pixels);
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0,
                             uint32_t(cut.size()), cut.data());
    }
    xcb_flush(c);
}

} // namespace pelmot::platform::x11
