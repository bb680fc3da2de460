#include "support/TestWindowManager.h"

#include "support/TestEnvironment.h"

#include <xcb/xcb.h>

#include <cstdlib>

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

} // namespace

bool TestWindowManager::start(const QString& program, const QStringList& arguments)
{
    // The server may not yet have seen the previous manager's connection end.
    const xcb_window_t previous = managerWindow();
    m_process.start(program, arguments);
    return waitUntil([&] {
        const xcb_window_t now = managerWindow();
        return now != XCB_NONE && now != previous;
    });
}

void TestWindowManager::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished();
}

} // namespace pelmot::test
