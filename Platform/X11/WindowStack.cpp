/*
 * Lists the X server's windows from front to back and describes them by process, title, identity,
 * state and frames; it also answers which window is active and whether a compositing manager runs.
 * The listing and the single-window lookup both go through `describeAll`, which sends the requests
 * for the whole list first, climbs to the top-levels, then collects the replies and works out the
 * frames. Nothing is kept between calls: atoms are interned afresh, and a window that vanishes
 * midway shows up as a null reply and is dropped. Much of the order here exists to save round
 * trips, so reading a reply earlier than it is read now makes long lists slower.
 */
#include "Platform/X11/WindowStack.h"

#include "Platform/X11/TextProperty.h"
#include "Platform/X11/XcbReply.h"

#include <QMargins>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace pelmot::platform::x11 {

namespace {

// Indices into `atomNames` and `Atoms::atom`, so the order must match the names below. `atomCount`
// has to stay last, since it sizes both arrays.
enum Atom {
    netClientListStacking,
    netActiveWindow,
    netWmPid,
    netWmName,
    utf8String,
    compoundText,
    wmState,
    netWmWindowOpacity,
    netWmWindowType,
    netWmState,
    netWmStateHidden,
    typeNormal,
    typeDialog,
    typeUtility,
    netFrameExtents,
    gtkFrameExtents,
    gtkApplicationId,
    atomCount
};

// In the order of `Atom`. A name too many does not compile, but one too few does: the last entry
// is then an empty string, and a name out of place shifts the atoms after it without any error.
constexpr std::array<std::string_view, atomCount> atomNames{
    "_NET_CLIENT_LIST_STACKING", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING",
    "COMPOUND_TEXT", "WM_STATE", "_NET_WM_WINDOW_OPACITY", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_FRAME_EXTENTS", "_GTK_FRAME_EXTENTS", "_GTK_APPLICATION_ID",
};

// Zero-initialised, so an atom whose reply failed reads as XCB_ATOM_NONE.
struct Atoms {
    std::array<xcb_atom_t, atomCount> atom{};
    xcb_atom_t operator[](Atom a) const { return atom[a]; }
};

// Sends the whole batch before reading the first reply, which makes it one round trip instead of
// one per name. The 0 passed for only-if-exists has the server create names it does not know yet.
Atoms internAtoms(xcb_connection_t* c)
{
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies;
    for (std::size_t i = 0; i < atomCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(atomNames[i].size()), atomNames[i].data());
    Atoms atoms;
    for (std::size_t i = 0; i < atomCount; ++i)
        if (const auto reply = own(xcb_intern_atom_reply(c, cookies[i], nullptr)))
            atoms.atom[i] = reply->atom;
    return atoms;
}

// The first screen's root, taken from the setup data xcb received on connecting, so it costs no
// round trip.
xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The length counts 32-bit units: 4096 of them are 16384 bytes, and a longer value is cut there.
// When `type` is given and the property has another type, the server answers with no value, which
// the readers treat like a missing property.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY)
{
    return xcb_get_property(c, 0, window, property, type, 0, 4096);
}

// Copies the values out, so the result may outlive the reply. The format is the width of an item
// in bits and is 0 for a missing property, so a null reply, a missing property and items of
// another width all give an empty vector. The value length is in bytes: 16 bytes read as
// `uint32_t` give 4 words.
template <typename Word>
std::vector<Word> words(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != sizeof(Word) * 8)
        return {};
    const auto* data = static_cast<const Word*>(xcb_get_property_value(reply));
    return std::vector<Word>(data, data + xcb_get_property_value_length(reply) / int(sizeof(Word)));
}

// A text property decoded by its type; empty for a type that is not text.
QString text(const xcb_get_property_reply_t* reply, const Atoms& atoms)
{
    if (!reply || reply->format != 8)
        return {};
    // The reply's own type decides, not the type asked for: WM_NAME is requested with any type
    // because programs store it in different encodings.
    TextEncoding encoding;
    if (reply->type == atoms[utf8String])
        encoding = TextEncoding::utf8;
    else if (reply->type == XCB_ATOM_STRING)
        encoding = TextEncoding::latin1;
    else if (reply->type == atoms[compoundText])
        encoding = TextEncoding::compoundText;
    else
        return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    // The length goes along because a property's value need not end in a NUL.
    return decodeText(std::string_view(data, std::size_t(xcb_get_property_value_length(reply))), encoding);
}

// The client inside a frame: the first window below `window` that carries WM_STATE.
std::optional<xcb_window_t> findClient(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmStateAtom, int depth = 0)
{
    // Asked of the window itself before its children, so a window without a frame is its own
    // client. A property that does not exist comes back with type None, not as an error.
    const auto state = own(xcb_get_property_reply(c, requestProperty(c, window, wmStateAtom), nullptr));
    if (state && state->type != XCB_NONE)
        return window;
    // Checked after the window's own WM_STATE, so windows at depths 0 to 4 are tested, but
    // children are listed only down to depth 3. Each window visited costs up to two round trips,
    // which this bounds.
    if (depth > 3)
        return std::nullopt;
    const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children from bottom to top; going backwards tries the topmost first.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (const auto client = findClient(c, children[i], wmStateAtom, depth + 1))
            return client;
    return std::nullopt;
}

// The requests that describe one window, sent before any reply is read.
struct Description {
    // Each cookie stands for a reply that has to be fetched once, or xcb goes on holding it.
    // `readDescription` fetches those from `attributes` to `applicationID`; `describeAll` fetches
    // the two frame extents, `geometry` and `position`.
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t pid, netName, name, windowClass, opacity, type, state, wmState, applicationID;
    xcb_get_property_cookie_t managerFrame, selfDrawnFrame;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
};

// Only sends, never waits. `wmState` is asked for with any type because its mere presence matters,
// and `position` translates the window's own origin (0, 0) into root coordinates, which holds
// however deep the window is nested.
Description requestDescription(xcb_connection_t* c, const Atoms& atoms, xcb_window_t window)
{
    return Description{
        .window = window,
        .attributes = xcb_get_window_attributes(c, window),
        .pid = requestProperty(c, window, atoms[netWmPid], XCB_ATOM_CARDINAL),
        .netName = requestProperty(c, window, atoms[netWmName], atoms[utf8String]),
        .name = requestProperty(c, window, XCB_ATOM_WM_NAME),
        .windowClass = requestProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
        .opacity = requestProperty(c, window, atoms[netWmWindowOpacity], XCB_ATOM_CARDINAL),
        .type = requestProperty(c, window, atoms[netWmWindowType], XCB_ATOM_ATOM),
        .state = requestProperty(c, window, atoms[netWmState], XCB_ATOM_ATOM),
        .wmState = requestProperty(c, window, atoms[wmState]),
        .applicationID = requestProperty(c, window, atoms[gtkApplicationId], atoms[utf8String]),
        .managerFrame = requestProperty(c, window, atoms[netFrameExtents], XCB_ATOM_CARDINAL),
        .selfDrawnFrame = requestProperty(c, window, atoms[gtkFrameExtents], XCB_ATOM_CARDINAL),
        .geometry = xcb_get_geometry(c, window),
        .position = xcb_translate_coordinates(c, window, rootOf(c), 0, 0),
    };
}

// Extents as _NET_FRAME_EXTENTS and _GTK_FRAME_EXTENTS give them: left, right, top, bottom.
std::optional<QMargins> extents(const xcb_get_property_reply_t* reply)
{
    // Values above 0xffff are refused because X sizes have 16 bits; a value such as 0xffffffff
    // would otherwise turn into a margin of -1.
    const auto values = words<uint32_t>(reply);
    if (values.size() != 4 || std::ranges::any_of(values, [](uint32_t v) { return v > 0xffff; }))
        return std::nullopt;
    // QMargins takes left, top, right, bottom, hence the swapped middle indices: a property of 1,
    // 2, 30, 4 becomes left 1, top 30, right 2, bottom 4.
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

// What the user sees of a window whose top-level is `frame` and whose own window is `client` (root
// pixels). A window manager that says how far its frame reaches around the window (the frame
// extents) says what of the frame is seen: metacity's frame is larger by invisible borders that
// hold its shadow. A window that draws its own frame says how wide the see-through margin around
// it is; GTK keeps its shadow there.
QRect visibleFrame(const QRect& frame, const std::optional<QRect>& client, const std::optional<QMargins>& managerFrame,
                   const std::optional<QMargins>& selfDrawnFrame)
{
    // A client at (110, 130) of 800x600 with extents of 1 left, 1 right, 30 top and 1 bottom gives
    // (109, 100) of 802x631, whatever invisible border the frame has beyond that. Without a client
    // or extents the whole frame is the starting point.
    QRect visible = client && managerFrame ? client->marginsAdded(*managerFrame) : frame;
    // Margins that leave nothing of the window are no margins the window draws.
    if (const QRect drawn = client && selfDrawnFrame ? client->marginsRemoved(*selfDrawnFrame) : QRect(); drawn.isValid())
        visible &= drawn;
    // The extents come from other programs and may not match the geometry just read, so the result
    // is kept within the top-level.
    visible &= frame;
    // If the rectangles do not overlap at all, the full frame is a better answer than an empty
    // one.
    return visible.isEmpty() ? frame : visible;
}

// Everything but the top-level window and its frames; nothing when the window is gone.
std::optional<StackedWindow> readDescription(xcb_connection_t* c, const Atoms& atoms, const Description& requested)
{
    // The replies are fetched before the check for a vanished window, so that an early return
    // leaves none of them waiting in xcb.
    const auto attributes = own(xcb_get_window_attributes_reply(c, requested.attributes, nullptr));
    const auto pid = own(xcb_get_property_reply(c, requested.pid, nullptr));
    const auto netName = own(xcb_get_property_reply(c, requested.netName, nullptr));
    const auto name = own(xcb_get_property_reply(c, requested.name, nullptr));
    const auto windowClass = own(xcb_get_property_reply(c, requested.windowClass, nullptr));
    const auto opacity = own(xcb_get_property_reply(c, requested.opacity, nullptr));
    const auto type = own(xcb_get_property_reply(c, requested.type, nullptr));
    const auto state = own(xcb_get_property_reply(c, requested.state, nullptr));
    const auto managed = own(xcb_get_property_reply(c, requested.wmState, nullptr));
    const auto applicationID = own(xcb_get_property_reply(c, requested.applicationID, nullptr));
    if (!attributes)
        return std::nullopt;

    StackedWindow result;
    result.id = requested.window;
    // Viewable means that the window and its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    result.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    result.managed = managed && managed->type != XCB_NONE;

    if (const auto values = words<uint32_t>(pid.get()); !values.empty())
        result.pid = int32_t(values.front());
    result.title = text(netName.get(), atoms);
    // WM_NAME steps in when _NET_WM_NAME is missing, empty or not UTF8_STRING.
    if (result.title.isEmpty())
        result.title = text(name.get(), atoms);
    if (windowClass && windowClass->format == 8) {
        // Two NUL-terminated strings: the instance, then the class.
        const auto* data = static_cast<const char*>(xcb_get_property_value(windowClass.get()));
        const int length = xcb_get_property_value_length(windowClass.get());
        // Bounded by the length, since the terminator may be missing. For "xterm", NUL, "XTerm",
        // NUL the length is 12 and the instance 5, so the class starts at offset 6 with at most 6
        // bytes left to search.
        const int instanceLength = int(strnlen(data, std::size_t(length)));
        result.identity.wmInstance = QString::fromLocal8Bit(data, instanceLength);
        if (instanceLength + 1 < length)
            result.identity.wmClass = QString::fromLocal8Bit(data + instanceLength + 1,
                                                    int(strnlen(data + instanceLength + 1, std::size_t(length - instanceLength - 1))));
    }
    result.identity.applicationID = text(applicationID.get(), atoms);
    // The property spans the full 32-bit range: 0xffffffff is 1.0, 0x7fffffff about 0.5. Without
    // it the field keeps its default.
    if (const auto values = words<uint32_t>(opacity.get()); !values.empty())
        result.opacity = double(values.front()) / double(0xffffffffu);

    const auto types = words<xcb_atom_t>(type.get());
    // A window may list several types in order of preference; the first alone decides here, and a
    // window that names none counts as normal.
    const bool normalType = types.empty() || types.front() == atoms[typeNormal] || types.front() == atoms[typeDialog]
        || types.front() == atoms[typeUtility];
    const auto states = words<xcb_atom_t>(state.get());
    const bool hidden = std::find(states.begin(), states.end(), atoms[netWmStateHidden]) != states.end();
    // Override-redirect windows, such as menus and tooltips, bypass the window manager and so
    // never count as normal, whatever type they name.
    result.normalLevel = normalType && !hidden && !attributes->override_redirect;
    return result;
}

} // namespace

// Walked up one level for all of the windows at a time.
std::vector<std::optional<uint32_t>> toplevelsOf(xcb_connection_t* c, const std::vector<uint32_t>& windows)
{
    std::vector<std::optional<uint32_t>> toplevels(windows.size());
    std::vector<xcb_window_t> current = windows;
    // Indices into `windows` of those still on their way up; `current` holds the ancestor each has
    // reached. Results are stored by index, so the answer keeps the order and size of the input.
    std::vector<std::size_t> climbing(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i)
        climbing[i] = i;
    // One round trip per level. For a client inside a frame, the first pass moves from client to
    // frame, and the second finds that the frame's parent is the root and records the frame.
    // Windows still climbing after 64 levels get no top-level.
    for (int depth = 0; depth < 64 && !climbing.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (const std::size_t i : climbing)
            cookies.push_back(xcb_query_tree(c, current[i]));
        std::vector<std::size_t> still;
        // `cookies` runs parallel to `climbing`, so it is indexed by `k`, while the other vectors
        // use the window's index `i`.
        for (std::size_t k = 0; k < climbing.size(); ++k) {
            const std::size_t i = climbing[k];
            const auto tree = own(xcb_query_tree_reply(c, cookies[k], nullptr));
            if (!tree)
                continue;
            if (tree->parent == tree->root || tree->parent == XCB_NONE) {
                // The root has no parent and is not a top-level, so asking about it yields
                // nothing.
                if (current[i] != tree->root)
                    toplevels[i] = current[i];
                continue;
            }
            current[i] = tree->parent;
            still.push_back(i);
        }
        climbing = std::move(still);
    }
    return toplevels;
}

namespace {

// `windows` described; those that are gone are left out. Every step asks about all of them at
// once, so the list costs a few round trips to the server rather than a few per window.
std::vector<StackedWindow> describeAll(xcb_connection_t* c, const Atoms& atoms, const std::vector<xcb_window_t>& windows)
{
    std::vector<Description> requested;
    for (const xcb_window_t window : windows)
        requested.push_back(requestDescription(c, atoms, window));
    // Waits for the tree replies while the description replies are still unread; xcb queues those
    // until they are asked for.
    const auto toplevels = toplevelsOf(c, windows);
    std::vector<std::optional<xcb_get_geometry_cookie_t>> geometryCookies;
    // A window without a top-level still gets an empty entry, which keeps the indices in step with
    // `windows`.
    for (const auto& toplevel : toplevels)
        geometryCookies.push_back(toplevel ? std::optional(xcb_get_geometry(c, *toplevel)) : std::nullopt);

    std::vector<StackedWindow> described;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        auto result = readDescription(c, atoms, requested[i]);
        const auto geometry =
            geometryCookies[i] ? own(xcb_get_geometry_reply(c, *geometryCookies[i], nullptr)) : nullptr;
        // Fetched even when the window is about to be skipped, so that no reply stays behind in
        // xcb.
        const auto clientGeometry = own(xcb_get_geometry_reply(c, requested[i].geometry, nullptr));
        const auto clientPosition = own(xcb_translate_coordinates_reply(c, requested[i].position, nullptr));
        const auto managerFrame = own(xcb_get_property_reply(c, requested[i].managerFrame, nullptr));
        const auto selfDrawnFrame = own(xcb_get_property_reply(c, requested[i].selfDrawnFrame, nullptr));
        if (!result || !geometry)
            continue;
        // `toplevels[i]` has a value here, because geometry was requested only for windows that
        // have one.
        result->toplevel = *toplevels[i];
        const int border = geometry->border_width;
        // X counts the border outside the width and height, while x and y give its outer corner: a
        // width of 800 with a border of 2 spans 804. A top-level's parent is the root, so these
        // are root pixels.
        result->frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        std::optional<QRect> client;
        if (clientGeometry && clientPosition)
            client = QRect(clientPosition->dst_x, clientPosition->dst_y, clientGeometry->width, clientGeometry->height);
        result->visibleFrame =
            visibleFrame(result->frame, client, extents(managerFrame.get()), extents(selfDrawnFrame.get()));
        described.push_back(std::move(*result));
    }
    return described;
}

} // namespace

std::optional<uint32_t> toplevelOf(xcb_connection_t* c, uint32_t window)
{
    return toplevelsOf(c, {window}).front();
}

std::optional<StackedWindow> describeWindow(xcb_connection_t* c, uint32_t window)
{
    if (!c || window == XCB_NONE)
        return std::nullopt;
    // Also comes back empty for a window without a top-level, such as the root.
    auto described = describeAll(c, internAtoms(c), {window});
    if (described.empty())
        return std::nullopt;
    return std::move(described.front());
}

std::vector<StackedWindow> windowsFrontToBack(xcb_connection_t* c)
{
    if (!c)
        return {};
    const Atoms atoms = internAtoms(c);
    const xcb_window_t root = rootOf(c);

    std::vector<xcb_window_t> frontToBack;
    // Not sent through `requestProperty`, whose limit would cut the list at 4096 windows; this one
    // allows 65536.
    const auto stacking = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atoms[netClientListStacking], XCB_ATOM_WINDOW, 0, 65536), nullptr));
    // Tests the type and not the length, so an empty list from a window manager is taken as it is,
    // and only a missing or mistyped property leads to the tree.
    if (stacking && stacking->type == XCB_ATOM_WINDOW) {
        // The list runs from the bottom to the top.
        const auto bottomToTop = words<xcb_window_t>(stacking.get());
        frontToBack.assign(bottomToTop.rbegin(), bottomToTop.rend());
    } else if (const auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // Without a list, the root's children stand in, topmost first. A child with no client
        // inside is listed itself, so unmanaged windows appear here too.
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
            frontToBack.push_back(findClient(c, children[i], atoms[wmState]).value_or(children[i]));
    }

    return describeAll(c, atoms, frontToBack);
}

std::optional<uint32_t> activeWindow(xcb_connection_t* c)
{
    if (!c)
        return std::nullopt;
    const Atoms atoms = internAtoms(c);
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, rootOf(c), atoms[netActiveWindow], XCB_ATOM_WINDOW, 0, 1), nullptr));
    const auto values = words<xcb_window_t>(reply.get());
    // A window manager may write None here to say that no window is active.
    if (values.empty() || values.front() == XCB_NONE)
        return std::nullopt;
    return values.front();
}

uint32_t compositingManagerSelection(xcb_connection_t* c)
{
    if (!c)
        return XCB_ATOM_NONE;
    // The selection is per X screen; Pelmot only ever works on the first.
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    // Creates the atom if it does not exist, so a valid atom does not mean that a manager runs;
    // `compositingManagerRunning` asks for the owner to find out.
    const auto atom = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool compositingManagerRunning(xcb_connection_t* c)
{
    const xcb_atom_t selection = compositingManagerSelection(c);
    // None is not a valid selection, so asking for its owner would only earn an error from the
    // server.
    if (selection == XCB_ATOM_NONE)
        return false;
    const auto owner = own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace pelmot::platform::x11
