#include "Platform/X11/TrayManager.h"

#include "Platform/X11/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace pelmot::platform::x11 {

namespace {

struct TrayAtoms {
    xcb_atom_t selection, colours, clientList, windowType, dock;
};

// All asked for before any answer is read: this runs on the main thread every few seconds, where
// each round trip to the server counts. An atom no client has made yet stays XCB_ATOM_NONE.
TrayAtoms trayAtoms(xcb_connection_t* c)
{
    constexpr std::array<std::string_view, 5> names{
        "_NET_SYSTEM_TRAY_S0", "_NET_SYSTEM_TRAY_COLORS", "_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
    };
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies;
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(c, 1, uint16_t(names[i].size()), names[i].data());
    std::array<xcb_atom_t, names.size()> atoms{};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (const auto reply = own(xcb_intern_atom_reply(c, cookies[i], nullptr)))
            atoms[i] = reply->atom;
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
}

xcb_get_property_cookie_t propertyRequest(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

// The property's values; none when the window has gone meanwhile, which is no fault here.
template <typename Word>
std::vector<Word> propertyWords(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    const auto reply = own(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    if (!reply || reply->format != sizeof(Word) * 8)
        return {};
    const auto* data = static_cast<const Word*>(xcb_get_property_value(reply.get()));
    return std::vector<Word>(data, data + xcb_get_property_value_length(reply.get()) / int(sizeof(Word)));
}

xcb_window_t screenRoot(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

std::optional<QRect> frameInRoot(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto placeCookie = xcb_translate_coordinates(c, window, root, 0, 0);
    const auto geometry = own(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const auto place = own(xcb_translate_coordinates_reply(c, placeCookie, nullptr));
    if (!geometry || !place)
        return std::nullopt;
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

} // namespace

std::optional<QColor> trayForeground(xcb_connection_t* c)
{
    if (!c)
        return std::nullopt;
    const TrayAtoms atoms = trayAtoms(c);
    // The tray's selection is per X screen; Pelmot only ever works on the first.
    if (atoms.selection == XCB_ATOM_NONE || atoms.colours == XCB_ATOM_NONE)
        return std::nullopt;
    const auto owner = own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.selection), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return std::nullopt;
    // Four colours (normal, error, warning, success), each as red, green and blue of 16 bits.
    const std::vector<uint32_t> values = propertyWords<uint32_t>(c, propertyRequest(c, owner->owner, atoms.colours));
    if (values.size() < 3)
        return std::nullopt;
    return QColor::fromRgba64(uint16_t(values[0]), uint16_t(values[1]), uint16_t(values[2]));
}

std::optional<QRect> largestDock(xcb_connection_t* c)
{
    if (!c)
        return std::nullopt;
    const xcb_window_t root = screenRoot(c);
    const TrayAtoms atoms = trayAtoms(c);
    if (atoms.clientList == XCB_ATOM_NONE || atoms.windowType == XCB_ATOM_NONE || atoms.dock == XCB_ATOM_NONE)
        return std::nullopt;
    const std::vector<uint32_t> windows = propertyWords<uint32_t>(c, propertyRequest(c, root, atoms.clientList));
    // Every window's type is asked for before the first answer is read, so that a desktop of many
    // windows costs one round trip rather than one a window.
    std::vector<xcb_get_property_cookie_t> types;
    types.reserve(windows.size());
    for (const uint32_t window : windows)
        types.push_back(propertyRequest(c, window, atoms.windowType));
    std::optional<QRect> largest;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::vector<uint32_t> type = propertyWords<uint32_t>(c, types[i]);
        if (std::find(type.begin(), type.end(), atoms.dock) == type.end())
            continue;
        const auto frame = frameInRoot(c, windows[i], root);
        if (frame && (!largest || qint64(frame->width()) * frame->height() > qint64(largest->width()) * largest->height()))
            largest = frame;
    }
    return largest;
}

} // namespace pelmot::platform::x11
