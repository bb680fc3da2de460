#include "support/TestWindowManager.h"

#include "support/TestEnvironment.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pelmot::test {
namespace {

// The window that holds the screen's manager selection; none while no manager runs.
xcb_window_t managerWindow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 5, "WM_S0"), nullptr);
    const auto owner = atom ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr) : nullptr;
    const xcb_window_t window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    std::free(atom);
    xcb_disconnect(c);
    return window;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const auto reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Whether the manager takes in a window mapped now. Openbox loses a window mapped while it is
// still starting, after it has taken the selection: the window is mapped again until it is taken
// in. A dock that takes no input, so that it moves neither the focus nor any other window.
bool managesWindows()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // WM_HINTS with only its input field given, as false.
    const uint32_t noInput[9] = {1, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, noInput);
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const bool managed = waitUntil([&] {
        xcb_map_window(c, probe);
        xcb_flush(c);
        const auto taken = [&] {
            const auto state = xcb_get_property_reply(c, xcb_get_property(c, 0, probe, wmState, XCB_ATOM_ANY, 0, 2), nullptr);
            const bool found = state && state->type != XCB_NONE;
            std::free(state);
            return found;
        };
        return waitUntil(taken, std::chrono::milliseconds(200));
    });
    xcb_destroy_window(c, probe);
    xcb_disconnect(c);
    return managed;
}

} // namespace

bool TestWindowManager::start(const QString& program, const QStringList& arguments)
{
    // The server may not yet have seen the previous manager's connection end.
    const xcb_window_t previous = managerWindow();
    m_process.start(program, arguments);
    return waitUntil([&] {
        const xcb_window_t now = managerWindow();
        return now != XCB_NONE && now != previous;
    }) && managesWindows();
}

void TestWindowManager::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished();
}

} // namespace pelmot::test
