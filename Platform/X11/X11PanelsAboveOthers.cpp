#include "Platform/X11/X11PanelsAboveOthers.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pelmot::platform::x11 {

namespace {

// What the root hears about a child of its own: the root in the first window field, the child in
// the second. Every event the root's substructure brings has them at those places.
struct ChildEvent {
    uint8_t responseType;
    uint8_t pad;
    uint16_t sequence;
    xcb_window_t parent;
    xcb_window_t window;
};

bool isChildEvent(uint8_t type)
{
    switch (type) {
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        return true;
    default:
        return false;
    }
}

// Changes that can put a window over a panel, or take a panel away.
bool mayCover(uint8_t type)
{
    return type == XCB_MAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY || type == XCB_CIRCULATE_NOTIFY
        || type == XCB_UNMAP_NOTIFY;
}

QRect areaOf(const xcb_get_geometry_reply_t& geometry)
{
    const int border = geometry.border_width;
    return QRect(geometry.x, geometry.y, geometry.width + 2 * border, geometry.height + 2 * border);
}

// What a window over a panel is to it.
enum class Owner {
    // A window that covers no panel: not shown, not kept by the window manager, or a window of ours
    // that may stand above every panel, as a dialog may.
    none,
    anotherProgram,
    ourOrdinaryWindow,
};

bool mustGoAbove(PanelsAboveOthers::Above above, Owner owner)
{
    return owner == Owner::anotherProgram
        || (owner == Owner::ourOrdinaryWindow && above == PanelsAboveOthers::Above::ordinaryWindows);
}

bool isOrdinary(const QWindow& window)
{
    return window.type() == Qt::Window && !window.flags().testFlag(Qt::WindowStaysOnTopHint)
        && window.modality() == Qt::NonModal;
}

// Our shown windows that the window manager keeps, by the child of the root each stands in, found
// by walking up the tree: a frame the window manager has just made may not yet say whose window
// it holds. A window another program has taken into one of its own, as a tray takes our tray icon,
// stands past the window manager and is left out.
std::map<uint32_t, const QWindow*> ourWindows(xcb_connection_t* c)
{
    std::vector<const QWindow*> windows;
    std::vector<uint32_t> ids;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() && window->isVisible() && !window->flags().testFlag(Qt::X11BypassWindowManagerHint)) {
            windows.push_back(window);
            ids.push_back(uint32_t(window->winId()));
        }
    }
    const std::vector<std::optional<uint32_t>> toplevels = toplevelsOf(c, ids);
    std::map<uint32_t, const QWindow*> ours;
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (toplevels[i])
            ours.emplace(*toplevels[i], windows[i]);
    return ours;
}

// A child of the root, described as far as covering a panel goes.
struct Child {
    xcb_window_t id;
    // How far the panel goes up; nothing for a window that is none of the kept panels.
    std::optional<PanelsAboveOthers::Above> panel;
    QRect area;
    Owner owner = Owner::none;
};

} // namespace

X11PanelsAboveOthers::X11PanelsAboveOthers()
    : m_check(new QTimer(QCoreApplication::instance()))
{
    // A window manager answers a new window in several steps, and a drag moves a window many times
    // a second: the stack is looked at once the steps that came together are done.
    m_check->setSingleShot(true);
    QObject::connect(m_check, &QTimer::timeout, m_check, [this] { bringPanelsBack(); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11PanelsAboveOthers::~X11PanelsAboveOthers()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11PanelsAboveOthers::keep(QWidget& panel, Above above)
{
    if (!panel.isWindow())
        return;
    const auto kept = std::ranges::find(m_panels, &panel, [](const Kept& k) { return k.panel.data(); });
    if (kept == m_panels.end())
        m_panels.append({&panel, above});
    else
        kept->above = above;
    follow(true);
    // It may have been made long ago, below windows made since.
    m_panelShown = true;
    checkSoon();
}

void X11PanelsAboveOthers::follow(bool following)
{
    xcb_connection_t* c = connection();
    if (!c || following == m_following)
        return;
    m_following = following;
    // One event mask per client and window: Qt's, and what any other part of ours added, are kept.
    const auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, rootWindow()), nullptr));
    const uint32_t mask = attributes ? attributes->your_event_mask : 0;
    const uint32_t changed = following ? mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : mask & ~XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, rootWindow(), XCB_CW_EVENT_MASK, &changed);
    xcb_flush(c);
}

bool X11PanelsAboveOthers::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const ChildEvent*>(message);
    const uint8_t type = event->responseType & 0x7f;
    if (!isChildEvent(type) || event->parent != rootWindow() || event->window == rootWindow())
        return false;
    if (mayCover(type)) {
        m_moved.insert(event->window);
        checkSoon();
    }
    // Qt asked for none of these, and reads every screen anew at each configure event the root
    // reports: they stop here.
    return true;
}

void X11PanelsAboveOthers::checkSoon()
{
    if (m_check && (!m_check->isActive() || m_check->remainingTime() > settleMilliseconds))
        m_check->start(settleMilliseconds);
}

void X11PanelsAboveOthers::bringPanelsBack()
{
    const std::set<xcb_window_t> moved = std::exchange(m_moved, {});
    const bool panelShown = std::exchange(m_panelShown, false);
    m_panels.removeIf(
        [](const Kept& kept) { return !kept.panel || !kept.panel->isVisible() || !kept.panel->internalWinId(); });
    if (m_panels.isEmpty()) {
        m_covering.clear();
        follow(false);
        return;
    }
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow()), nullptr));
    if (!tree)
        return;
    std::map<xcb_window_t, Above> panels;
    for (const Kept& kept : std::as_const(m_panels))
        panels.emplace(xcb_window_t(kept.panel->internalWinId()), kept.above);
    const auto panelAt = [&panels](xcb_window_t window) -> std::optional<Above> {
        const auto found = panels.find(window);
        return found == panels.end() ? std::nullopt : std::optional(found->second);
    };

    // From the bottom of the stack to its top, from the lowest panel on: nothing below it can
    // cover a panel.
    const xcb_window_t* stack = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* lowest = std::find_if(stack, stack + count, [&](xcb_window_t w) { return panels.contains(w); });
    std::vector<Child> children;
    for (const xcb_window_t* child = lowest; child < stack + count; ++child)
        children.push_back({*child, panelAt(*child), {}});
    if (children.empty())
        return;

    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (const Child& child : children) {
        attributes.push_back(xcb_get_window_attributes(c, child.id));
        geometries.push_back(xcb_get_geometry(c, child.id));
    }
    const std::map<uint32_t, const QWindow*> ours = ourWindows(c);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto attribute = own(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        const auto geometry = own(xcb_get_geometry_reply(c, geometries[i], nullptr));
        if (!attribute || !geometry)
            continue;
        Child& child = children[i];
        child.area = areaOf(*geometry);
        // Menus and tips of other programs, and the window manager's own pop-ups, stand past the
        // window manager as our panels do and go as they came; a window that takes no drawing
        // covers nothing.
        if (child.panel || attribute->map_state != XCB_MAP_STATE_VIEWABLE || attribute->override_redirect
            || attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const auto our = ours.find(child.id);
        if (our == ours.end())
            child.owner = Owner::anotherProgram;
        else if (isOrdinary(*our->second))
            child.owner = Owner::ourOrdinaryWindow;
    }

    // The frontmost window that covers a panel below it which goes above it, and came or moved
    // since the last look, or covered such a panel then already.
    std::optional<std::size_t> cover;
    std::set<xcb_window_t> covering;
    for (std::size_t i = children.size(); i-- > 0 && !cover;) {
        const Child& child = children[i];
        const auto coveredBy = [&child](const Child& below) {
            return below.panel && mustGoAbove(*below.panel, child.owner) && below.area.intersects(child.area);
        };
        const bool overPanel = std::any_of(children.begin(), children.begin() + std::ptrdiff_t(i), coveredBy);
        if (!overPanel)
            continue;
        if (panelShown || moved.contains(child.id) || m_covering.contains(child.id))
            cover = i;
        else
            covering.insert(child.id);
    }
    // One that stood there unmoved may be on its way down, as a full-screen window that our newly
    // opened one took the focus from; and some window managers restack every window they keep at
    // each change, which pushes the panels down without moving what covers them. Looked at again a
    // while later, one still there is one to go above.
    m_covering = std::move(covering);
    if (!m_covering.empty() && m_check)
        m_check->start(coveredMilliseconds);
    if (!cover)
        return;
    // Every panel below it that goes above it goes directly above it, in the order they stood.
    xcb_window_t above = children[*cover].id;
    for (std::size_t i = 0; i < *cover; ++i) {
        if (!children[i].panel || !mustGoAbove(*children[i].panel, children[*cover].owner))
            continue;
        const uint32_t values[] = {above, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, children[i].id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        above = children[i].id;
    }
    xcb_flush(c);
}

} // namespace pelmot::platform::x11
