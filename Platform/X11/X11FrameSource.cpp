#include "Platform/X11/X11FrameSource.h"

#include "Platform/X11/ShmScreenGrabber.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pelmot::platform::x11 {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A pointer moved without raw motion (a warp, a remote control) is noticed this late at most;
// once it moves over the area it is followed at every tick for a while.
constexpr auto pointerLookInterval = 200ms;
constexpr auto pointerFollowTime = 1s;

// What has changed since the last picture, from the events the server queued on the connection.
class ChangeWatch {
public:
    ChangeWatch(xcb_connection_t* connection, uint32_t root, const QRect& area, bool watchPointer)
        : m_connection(connection), m_root(root), m_area(area), m_watchPointer(watchPointer)
    {
        const auto damageVersion = xcb_damage_query_version(connection, 1, 1);
        const auto reply = own(xcb_damage_query_version_reply(connection, damageVersion, nullptr));
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_damage_id);
        if (!reply || !extension || !extension->present)
            return;
        m_damageEvent = extension->first_event + XCB_DAMAGE_NOTIFY;
        m_damage = xcb_generate_id(connection);
        xcb_damage_create(connection, m_damage, root, XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
        if (watchPointer)
            xcb_xfixes_select_cursor_input(connection, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
        if (const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
            fixes && fixes->present)
            m_cursorEvent = fixes->first_event + XCB_XFIXES_CURSOR_NOTIFY;
        if (watchPointer)
            selectPointerMotion();
        beginNow();
    }

    ~ChangeWatch()
    {
        if (m_damage)
            xcb_damage_destroy(m_connection, m_damage);
        xcb_flush(m_connection);
    }

    // Whether the server reports drawing in the area, so that the capture may wait for its word.
    bool reportsChanges() const { return m_damage != 0; }

    // Waits until the server has something to report, `wake` is readable or `timeout` (none:
    // no limit) has passed.
    void wait(std::optional<std::chrono::milliseconds> timeout, int wake)
    {
        // Events a reply brought along wait in the library, where polling the socket won't see them.
        collect();
        if (m_pending || m_pointerMotion)
            return;
        if (m_watchPointer) {
            const auto now = Clock::now();
            if (now - m_lastPointerMove < pointerFollowTime)
                return;
            const auto untilLook = std::chrono::ceil<std::chrono::milliseconds>(m_lastPointerLook
                                                                                + pointerLookInterval - now);
            timeout = timeout ? std::min(*timeout, untilLook) : untilLook;
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {wake, POLLIN, 0}};
        ::poll(fds, 2, timeout ? int(std::max<int64_t>(0, timeout->count())) : -1);
    }

    // True when the area must be grabbed again. Without XDamage every tick counts as a change.
    bool changed()
    {
        if (!m_damage)
            return true;
        collect();
        const bool moved = m_watchPointer && pointerMovedNow();
        if (m_damaged) {
            // Empties the damage region, so the next drawing anywhere reports again.
            xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
            xcb_flush(m_connection);
        }
        const bool changed = std::exchange(m_pending, false) || moved;
        m_damaged = false;
        return changed;
    }

private:
    // The first picture is taken after the watch begins and shows the screen and the pointer as
    // they are then, so what the server reports up to now is no change. A new damage object
    // reports the whole screen as damaged: taken for a change, it would cost a second grab and
    // encoded picture of the same screen. The round trip makes sure that report has arrived.
    void beginNow()
    {
        own(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        collect();
        if (m_damaged)
            xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
        xcb_flush(m_connection);
        m_pending = m_damaged = m_pointerMotion = false;
        if (m_watchPointer) {
            m_lastPointerLook = Clock::now();
            pointerMoved();
        }
    }

    // Raw motion goes to the root window whatever the pointer is over.
    void selectPointerMotion()
    {
        const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_connection, &xcb_input_id);
        if (!input || !input->present)
            return;
        const auto version =
            own(xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
        if (!version || version->major_version < 2)
            return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
        if (own(xcb_request_check(m_connection,
                                  xcb_input_xi_select_events_checked(m_connection, m_root, 1, &selection.head))))
            return;
        m_inputOpcode = input->major_opcode;
    }

    // Takes in what the server has queued so far.
    void collect()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == m_damageEvent) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                const QRect damaged(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                m_damaged = true;
                m_pending = m_pending || damaged.intersects(m_area);
            } else if (m_cursorEvent && type == m_cursorEvent) {
                m_pending = true;
            } else if (m_inputOpcode && type == XCB_GE_GENERIC
                       && reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == m_inputOpcode) {
                m_pointerMotion = true;
            }
            std::free(event);
        }
    }

    // Raw motion says the pointer moved; a warp says nothing, so it is also looked for now and
    // then, and at every tick while it has just been moving.
    bool pointerMovedNow()
    {
        const auto now = Clock::now();
        if (!std::exchange(m_pointerMotion, false) && now - m_lastPointerLook < pointerLookInterval
            && now - m_lastPointerMove >= pointerFollowTime)
            return false;
        m_lastPointerLook = now;
        if (!pointerMoved())
            return false;
        m_lastPointerMove = now;
        return true;
    }

    bool pointerMoved()
    {
        if (!m_watchPointer)
            return false;
        const auto pointer = own(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        if (!pointer)
            return false;
        const QPoint position(pointer->root_x, pointer->root_y);
        // The pointer's picture reaches a little beyond its hot spot, so a pointer just outside
        // the area can still show in it.
        const bool near = m_area.adjusted(-64, -64, 64, 64).contains(position);
        const bool moved = position != m_lastPointer && (near || m_lastPointerNear);
        m_lastPointer = position;
        m_lastPointerNear = near;
        return moved;
    }

    xcb_connection_t* m_connection;
    uint32_t m_root;
    QRect m_area;
    bool m_watchPointer;
    uint32_t m_damage = 0;
    uint8_t m_damageEvent = 0;
    uint8_t m_cursorEvent = 0;
    uint8_t m_inputOpcode = 0;
    // Reported since the last look: a change in the area, damage anywhere, pointer motion.
    bool m_pending = false;
    bool m_damaged = false;
    bool m_pointerMotion = false;
    Clock::time_point m_lastPointerLook;
    Clock::time_point m_lastPointerMove;
    QPoint m_lastPointer{-1, -1};
    bool m_lastPointerNear = false;
};

} // namespace

X11FrameSource::~X11FrameSource()
{
    stop();
}

std::expected<void, QString> X11FrameSource::start(const FrameSourceSettings& settings,
                                                   std::function<void(CapturedFrame)> onFrame,
                                                   std::function<void(const QString&)> onFailure)
{
    if (m_thread.joinable())
        return std::unexpected(QStringLiteral("the capture is already running"));
    // Each picture is the memory the server wrote it into, lent to the receiver and written again
    // once it lets go: the receiver holds on to a picture until the next one has been taken.
    auto connected = ShmScreenGrabber::connect(nullptr, 2);
    if (!connected)
        return std::unexpected(connected.error());
    std::shared_ptr<ShmScreenGrabber> grabber = std::move(*connected);
    if (settings.area.isEmpty() || !QRect(QPoint(0, 0), grabber->rootSize()).contains(settings.area))
        return std::unexpected(QStringLiteral("the area is not on the screen"));

    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    m_stopping = false;
    m_thread = std::thread([this, grabber, settings, wake = m_wake, onFrame = std::move(onFrame),
                            onFailure = std::move(onFailure)] {
        const auto interval = std::chrono::nanoseconds(1'000'000'000 / std::max(1, settings.framesPerSecond));
        ChangeWatch watch(grabber->connection(), grabber->root(), settings.area, settings.showsCursor);
        // The last picture delivered; shared with its receiver, never written to again.
        CapturedFrame last;
        auto deadline = Clock::now();
        while (!m_stopping) {
            if (last.image.isNull() || watch.changed()) {
                CapturedFrame frame;
                frame.hostTime = hostClockNow();
                if (auto grabbed = grabber->grab(settings.area); grabbed) {
                    // Drawn while nothing else holds the picture, which would make it a copy.
                    if (settings.showsCursor)
                        grabber->drawCursor(*grabbed, settings.area);
                    frame.image = std::move(*grabbed);
                    last = frame;
                    onFrame(std::move(frame));
                } else if (xcb_connection_has_error(grabber->connection())) {
                    // The server is gone; a refused single grab (a resize under way) is not fatal.
                    onFailure(grabbed.error());
                    return;
                }
            } else if (const auto now = hostClockNow();
                       settings.repeatStillAfter.count() > 0 && now - last.hostTime >= settings.repeatStillAfter) {
                last.hostTime = now;
                onFrame(last);
            }
            // A tick that took longer than a frame is not made up for: the next starts now.
            deadline = std::max(deadline + interval, Clock::now());
            std::this_thread::sleep_until(deadline);
            // A still screen costs nothing but its repeated picture: the server says when to look.
            if (watch.reportsChanges() && !last.image.isNull()) {
                std::optional<std::chrono::milliseconds> untilRepeat;
                if (settings.repeatStillAfter.count() > 0)
                    untilRepeat = std::chrono::ceil<std::chrono::milliseconds>(last.hostTime
                                                                               + settings.repeatStillAfter
                                                                               - hostClockNow());
                watch.wait(untilRepeat, wake);
            }
        }
    });
    return {};
}

void X11FrameSource::requestStop()
{
    m_stopping = true;
    if (m_wake >= 0)
        ::eventfd_write(m_wake, 1);
}

void X11FrameSource::stop()
{
    requestStop();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        m_thread.join();
        ::close(std::exchange(m_wake, -1));
    }
}

} // namespace pelmot::platform::x11
