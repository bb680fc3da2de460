/*
 * Listens for changes of owner of the compositing manager's selection and passes each on to a
 * callback. The constructor checks the connection, the XFixes extension and the selection atom in
 * turn, and a failure at any of them leaves the object idle, with no filter installed. Once set
 * up, events arrive through Qt's native event filter, which compares them with the event number
 * and atom stored during construction.
 */
#include "Platform/X11/CompositorWatch.h"

#include "Platform/X11/WindowStack.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>

#include <xcb/xfixes.h>

namespace pelmot::platform::x11 {

CompositorWatch::CompositorWatch(std::function<void()> changed)
    : m_changed(std::move(changed))
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present)
        return;
    // XFixes answers a client only once it has said which version it speaks.
    if (!own(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr)))
        return;
    m_selection = compositingManagerSelection(c);
    if (m_selection == XCB_ATOM_NONE)
        return;
    // The server assigns an extension's event numbers, so this one is worked out from its base at
    // run time.
    m_selectionEvent = fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    // A compositing manager that is killed never gives up its selection: its window goes, or its
    // client is closed, and XFixes reports both.
    xcb_xfixes_select_selection_input(c, rootWindow(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_watching = true;
}

CompositorWatch::~CompositorWatch()
{
    // The application object may be gone before this watch is.
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) == m_selectionEvent
        && reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection == m_selection)
        m_changed();
    // Qt and other filters still get the event.
    return false;
}

} // namespace pelmot::platform::x11
