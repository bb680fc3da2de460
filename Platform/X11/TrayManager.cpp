#include "Platform/X11/TrayManager.h"

#include "Platform/X11/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace pelmot::platform::x11 {

namespace {

xcb_atom_t internedAtom(xcb_connection_t* c, std::string_view name)
{
    const auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

template <typename Word>
std::vector<Word> propertyWords(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != sizeof(Word) * 8)
        return {};
    const auto* data = static_cast<const Word*>(xcb_get_property_value(reply.get()));
    return std::vector<Word>(data, data + xcb_get_property_value_length(reply.get()) / int(sizeof(Word)));
}

xcb_window_t screenRoot(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

std::optional<QRect> frameInRoot(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    const auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const auto place = own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!place)
        return std::nullopt;
    return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
}

} // namespace

std::optional<QColor> trayForeground(xcb_connection_t* c)
{
    if (!c)
        return std::nullopt;
    // The tray's selection is per X screen; Pelmot only ever works on the first.
    const xcb_atom_t selection = internedAtom(c, "_NET_SYSTEM_TRAY_S0");
    const xcb_atom_t colours = internedAtom(c, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE)
        return std::nullopt;
    const auto owner = own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return std::nullopt;
    // Four colours (normal, error, warning, success), each as red, green and blue of 16 bits.
    const std::vector<uint32_t> values = propertyWords<uint32_t>(c, owner->owner, colours);
    if (values.size() < 3)
        return std::nullopt;
    return QColor::fromRgba64(uint16_t(values[0]), uint16_t(values[1]), uint16_t(values[2]));
}

std::optional<QRect> largestDock(xcb_connection_t* c)
{
    if (!c)
        return std::nullopt;
    const xcb_window_t root = screenRoot(c);
    const xcb_atom_t clientList = internedAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t windowType = internedAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dock = internedAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    if (clientList == XCB_ATOM_NONE || windowType == XCB_ATOM_NONE || dock == XCB_ATOM_NONE)
        return std::nullopt;
    std::optional<QRect> largest;
    for (const uint32_t window : propertyWords<uint32_t>(c, root, clientList)) {
        const std::vector<uint32_t> types = propertyWords<uint32_t>(c, window, windowType);
        if (std::find(types.begin(), types.end(), dock) == types.end())
            continue;
        const auto frame = frameInRoot(c, window, root);
        if (frame && (!largest || qint64(frame->width()) * frame->height() > qint64(largest->width()) * largest->height()))
            largest = frame;
    }
    return largest;
}

} // namespace pelmot::platform::x11
