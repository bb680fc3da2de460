/*
 * Gives tests windows to look at, ways to read the screen back, and X servers of their own. An
 * ExternalTestWindow lives in a second process, recognised by an environment variable before main
 * starts; that process paints its window until its stdin closes and tells the parent the window's
 * id on its stdout. An OwnTestWindow is a Qt window in the test's own process. The functions that
 * start a server set DISPLAY, so they have to run before the test connects to a display, and lay
 * out the monitors through xrandr.
 */
#include "support/X11TestWindow.h"

#include "Platform/X11/ShmScreenGrabber.h"
#include "Platform/X11/WindowStack.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRasterWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


namespace pelmot::test {

namespace {

// Its presence makes a process a window process; its value is the window description that
// runWindowProcess() parses.
constexpr const char* windowModeVariable = "PELMOT_TEST_WINDOW_PROCESS";

void setText(xcb_connection_t* c, xcb_window_t window, const char* atomName, xcb_atom_t type, const std::string& value)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(atomName)), atomName), nullptr);
    if (!reply)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, reply->atom, type, 8, uint32_t(value.size()), value.data());
    std::free(reply);
}

// The 0 asks the server to create the atom when the name is new, so XCB_NONE means that the
// request itself failed.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

// A visual with an alpha channel, as a window that draws its own shadow needs; 0 when there is none.
xcb_visualid_t argbVisual(const xcb_screen_t* screen)
{
    // The server groups visuals by depth; 32 bits leave eight beyond the 24 of colour, for alpha.
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return visuals.data->visual_id;
    }
    return 0;
}

// The body of the second process: one window, painted by the client on every exposure.
[[noreturn]] void runWindowProcess(const char* windowDescription)
{
    // The kernel kills this process when the parent thread that started it ends, so a crashed test
    // leaves no window behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int x = 0, y = 0, width = 0, height = 0;
    unsigned rgb = 0;
    // Left, right, top, bottom, as _GTK_FRAME_EXTENTS has them.
    uint32_t margin[4] = {};
    int consumed = 0;
    // "10 20 300 200 ff0000 0 0 0 0 Notes" gives a red window of 300 by 200 at 10, 20 titled
    // "Notes". %n stores how far the scan came without adding to the result, so a full match
    // returns 9. The blank before it also skips spaces at the start of the title.
    if (std::sscanf(windowDescription, "%d %d %d %d %x %u %u %u %u %n", &x, &y, &width, &height, &rgb, &margin[0],
                    &margin[1], &margin[2], &margin[3], &consumed)
        < 9)
        _exit(2);
    const std::string title(windowDescription + consumed);
    // One margin above zero is enough for a window that draws its own frame.
    const bool selfFramed = margin[0] || margin[1] || margin[2] || margin[3];

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(c))
        _exit(3);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    if (selfFramed) {
        const xcb_visualid_t visual = argbVisual(screen);
        if (visual == 0)
            _exit(4);
        const xcb_colormap_t colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        // The values must stand in the order of their mask bits. A window whose depth differs from
        // its parent's needs its own border pixel and colormap, or the server refuses it with a
        // match error.
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                                   colormap};
        xcb_create_window(c, 32, window, screen->root, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                            margin);
        // Flags: decorations given; decorations: none.
        const uint32_t motifHints[5] = {2, 0, 0, 0, 0};
        const xcb_atom_t motif = atom(c, "_MOTIF_WM_HINTS");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, motifHints);
    } else {
        // Without a background the server leaves exposed areas as they are, so the window's colour
        // comes from the painting below alone.
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y), uint16_t(width),
                          uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    }
    setText(c, window, "WM_NAME", XCB_ATOM_STRING, title);
    setText(c, window, "_NET_WM_NAME", atom(c, "UTF8_STRING"), title);
    // The explicit length carries the string past the null byte between the instance and class
    // names, where a plain C string would end.
    const std::string windowClass("pelmot-test-window\0PelmotTestWindow\0", 35);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(windowClass.size()), windowClass.data());
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_size_hints_t hints{};
    // The 1 marks the position and size as the user's choice, which gives a window manager reason
    // to keep them rather than place the window itself.
    xcb_icccm_size_hints_set_position(&hints, 1, x, y);
    xcb_icccm_size_hints_set_size(&hints, 1, width, height);
    xcb_icccm_set_wm_normal_hints(c, window, &hints);

    const xcb_gcontext_t gc = xcb_generate_id(c);
    // Premultiplied: black at an eighth of full strength, as a faint shadow.
    const uint32_t shadow = 0x20000000;
    // The full alpha byte makes the body opaque on a 32-bit visual.
    const uint32_t body = 0xff000000 | rgb;
    xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &body);
    // Mapped after its properties are set, since a window manager reads them when the window is
    // mapped.
    xcb_map_window(c, window);
    // xcb queues requests; unflushed, the map request could stay here while poll() waits for its
    // exposure.
    xcb_flush(c);

    bool announced = false;
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        // Emptied before each poll(): events that xcb has already read from the socket would not
        // wake it.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The mask drops the top bit, which marks an event sent by another client.
            if ((event->response_type & 0x7f) == XCB_EXPOSE) {
                // The exposed area, not the first size: the window manager may have resized the
                // window since, e.g. to full screen.
                const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
                const xcb_rectangle_t area{int16_t(expose->x), int16_t(expose->y), expose->width, expose->height};
                if (selfFramed) {
                    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
                    const int w = geometry ? geometry->width : width;
                    const int h = geometry ? geometry->height : height;
                    std::free(geometry);
                    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &shadow);
                    xcb_poly_fill_rectangle(c, window, gc, 1, &area);
                    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &body);
                    // With margins of 10 all round, a 300 by 200 window gets a body of 280 by 180
                    // at 10, 10. max() keeps a window smaller than its margins from wrapping to a
                    // huge unsigned size.
                    const xcb_rectangle_t inside{int16_t(margin[0]), int16_t(margin[2]),
                                                 uint16_t(std::max(0, w - int(margin[0] + margin[1]))),
                                                 uint16_t(std::max(0, h - int(margin[2] + margin[3])))};
                    // Clipping keeps the body within the area just exposed. The clip is lifted
                    // afterwards, or the next exposure's shadow would be cut to this old area.
                    xcb_set_clip_rectangles(c, XCB_CLIP_ORDERING_UNSORTED, gc, 0, 0, 1, &area);
                    xcb_poly_fill_rectangle(c, window, gc, 1, &inside);
                    const uint32_t noClip = XCB_NONE;
                    xcb_change_gc(c, gc, XCB_GC_CLIP_MASK, &noClip);
                } else {
                    xcb_poly_fill_rectangle(c, window, gc, 1, &area);
                }
                // The focus itself is of no interest: the server handles requests in order, so its
                // reply shows that the drawing before it is done. The id printed below thus stands
                // for a window already painted.
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                if (!announced) {
                    std::printf("%u\n", window);
                    // Output to a pipe is buffered, and without the flush the parent would wait
                    // for a line still held here.
                    std::fflush(stdout);
                    announced = true;
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            _exit(0);
        poll(fds, 2, -1);
        // The parent closes our stdin to end us.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char byte;
            // End of file reads as 0 and ends the process; bytes that do arrive are dropped.
            if (read(STDIN_FILENO, &byte, 1) <= 0)
                _exit(0);
        }
    }
}

// Runs before main: in the window process, main never starts.
const bool windowProcessChecked = [] {
    if (const char* windowDescription = std::getenv(windowModeVariable))
        runWindowProcess(windowDescription);
    return true;
}();

// Fills its current size on each paint, so a resized window is still one colour throughout.
class SolidWindow : public QRasterWindow {
public:
    explicit SolidWindow(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), m_color);
    }

private:
    QColor m_color;
};

} // namespace

std::unique_ptr<ExternalTestWindow> ExternalTestWindow::open(const QRect& frame, const QColor& color, const QString& title,
                                                             const QMargins& seeThrough)
{
    (void)windowProcessChecked;
    // Writes the fields in the order runWindowProcess() scans them, the colour in hexadecimal
    // without its alpha. The title is added after the arg() calls, so a "%1" in it stays as it is.
    const QString windowDescription = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 ")
                                          .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                          .arg(color.rgb() & 0xffffff, 0, 16)
                                          .arg(seeThrough.left()).arg(seeThrough.right()).arg(seeThrough.top())
                                          .arg(seeThrough.bottom())
                                      + title;
    auto process = SelfProcess::start(windowModeVariable, windowDescription.toStdString(), std::chrono::seconds(10));
    if (!process)
        return nullptr;
    const auto window = uint32_t(std::strtoul(process->firstLine().c_str(), nullptr, 10));
    // strtoul() gives 0 for a line that is not a number, and 0 is not the id of a window.
    if (window == 0)
        return nullptr;
    std::unique_ptr<ExternalTestWindow> opened(new ExternalTestWindow(std::move(*process)));
    opened->m_window = window;
    return opened;
}

ExternalTestWindow::~ExternalTestWindow() { close(); }

QRect ExternalTestWindow::clientArea() const { return rootArea(m_window); }

void ExternalTestWindow::close()
{
    // The destructor calls this too, so closing twice has to do nothing the second time.
    if (!m_process)
        return;
    m_process.reset();
    // The server destroys the window when the client's connection closes; ask until it has.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // Up to 1000 tries 10 ms apart, about ten seconds. For a window that is gone the server
    // answers with an error, which arrives here as a null reply.
    for (int i = 0; i < 1000; ++i) {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr);
        if (!attributes)
            break;
        std::free(attributes);
        usleep(10000);
    }
    xcb_disconnect(c);
}

bool ExternalTestWindow::requestFullScreen()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t stateAtom = atom(c, "_NET_WM_STATE");
    const xcb_atom_t fullScreenAtom = atom(c, "_NET_WM_STATE_FULLSCREEN");
    const auto isFullScreen = [&] {
        auto* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_window, stateAtom, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool found = false;
        if (reply) {
            const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The length is in bytes, hence the division; a window without the property has an
            // empty list.
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            found = std::find(states, states + count, fullScreenAtom) != states + count;
        }
        std::free(reply);
        return found;
    };
    // As an application asks for it: a message to the window manager through the root window. The
    // window manager now and then drops a request that comes just after the window was mapped and
    // activated, so ask again until the window's state says it is full screen, waiting longer each
    // time for a manager slowed down by a busy machine.
    bool granted = false;
    for (int attempt = 0; attempt < 4 && !granted; ++attempt) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = stateAtom;
        message.data.data32[0] = 1; // add
        message.data.data32[1] = fullScreenAtom;
        message.data.data32[3] = 1; // from an application
        // These masks deliver the message to the client that manages the root's children, the
        // window manager.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
        // The shift doubles the wait: 1.5, 3, 6 and 12 seconds, so a request that is never granted
        // takes about 22.5 seconds.
        granted = waitUntil(isFullScreen, std::chrono::milliseconds(1500) * (1 << attempt));
    }
    xcb_disconnect(c);
    return granted;
}

OwnTestWindow::OwnTestWindow(const QRect& geometry, const QColor& color, bool frameless)
    : m_window(std::make_unique<SolidWindow>(color))
{
    if (frameless)
        m_window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_window->setGeometry(geometry);
    m_window->show();
    // show() merely asks for the window; the wait covers the time until it appears on the screen.
    waitUntil([&] { return m_window->isExposed(); });
}

OwnTestWindow::~OwnTestWindow() = default;

uint32_t OwnTestWindow::windowID() const { return uint32_t(m_window->winId()); }

struct RootGrabber::Connection {
    std::unique_ptr<platform::x11::ShmScreenGrabber> grabber;
};

RootGrabber::RootGrabber()
    : m_connection(std::make_unique<Connection>())
{
}

RootGrabber::~RootGrabber() = default;

std::unique_ptr<RootGrabber> RootGrabber::connect()
{
    auto connected = platform::x11::ShmScreenGrabber::connect();
    if (!connected)
        return nullptr;
    std::unique_ptr<RootGrabber> grabber(new RootGrabber);
    grabber->m_connection->grabber = std::move(*connected);
    return grabber;
}

bool RootGrabber::grabInto(const QRect& area, QImage& image)
{
    return m_connection->grabber->grabInto(area, image).has_value();
}

QRect rootArea(uint32_t window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    QRect area;
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // A window's own x and y are relative to its parent, which may be a frame the window manager
    // put around it, so its corner is translated to the root.
    auto* position = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    // A window that no longer exists yields null replies and so an empty rectangle.
    if (geometry && position)
        area = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(position);
    xcb_disconnect(c);
    return area;
}

QColor rootPixel(QPoint point)
{
    auto grabber = platform::x11::ShmScreenGrabber::connect();
    if (!grabber)
        return {};
    auto image = (*grabber)->grab(QRect(point, QSize(1, 1)));
    return image ? image->pixelColor(0, 0) : QColor();
}

bool waitForRootPixel(QPoint point, const QColor& color, int timeoutMs)
{
    // A failed grab gives an invalid colour, which equals no valid one, so it counts as a miss and
    // is tried again until the time is up.
    return waitUntil([&] { return rootPixel(point) == color; }, std::chrono::milliseconds(timeoutMs));
}

namespace {

// Runs `command` as an X server that dies with this process and points DISPLAY at it. The server
// picks a free display number itself and writes it down once it takes connections: tests run side
// by side, and a number found free here could be taken by another test before its server starts.
bool startServer(QList<QByteArray> command)
{
    int ready[2];
    // Both ends close on exec, so another program started meanwhile does not keep the writing end
    // open and hide the server's exit.
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    const pid_t server = fork();
    if (server < 0)
        return false;
    if (server == 0) {
        // SIGTERM lets the server remove its lock file and socket, which SIGKILL would not. The
        // setting outlives the exec below.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devNull = ::open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        // The server has to inherit this one descriptor, so its close-on-exec flag is cleared, in
        // the child alone.
        fcntl(ready[1], F_SETFD, 0);
        // Both go in at place 1, the second pushing the first along: with descriptor 5 the command
        // starts "Xvfb -displayfd 5".
        command.insert(1, QByteArray::number(ready[1]));
        command.insert(1, "-displayfd");
        std::vector<char*> argv;
        for (const QByteArray& argument : command)
            argv.push_back(const_cast<char*>(argument.data()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when exec fails. _exit() skips the exit handlers that the fork copied from the
        // test.
        _exit(127);
    }
    ::close(ready[1]);
    QByteArray number;
    pollfd reading{ready[0], POLLIN, 0};
    char buffer[16];
    // The number may come in pieces, and its newline marks the end. The parent has closed its own
    // writing end, so a server that dies gives end of file here instead of a wait of 20 seconds.
    while (!number.endsWith('\n') && poll(&reading, 1, 20000) > 0) {
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    ::close(ready[0]);
    if (!number.endsWith('\n'))
        return false;
    // "99" and a newline become ":99". Programs run from here on, such as xrandr and the window
    // processes, inherit it.
    setenv("DISPLAY", (":" + number.trimmed()).constData(), 1);
    return true;
}

bool run(const QString& command) { return std::system(command.toLocal8Bit().constData()) == 0; }

// A dummy output takes any mode it is given; this one has just enough timing to pass the server's
// checks.
QString modeFor(QSize size)
{
    const QString name = QStringLiteral("Test%1x%2").arg(size.width()).arg(size.height());
    // The pixel clock in MHz for about 60 frames a second, rounded up: 1920 by 1080 has 1944 by
    // 1083 in all, which gives 126.3 and so 127.
    const int clock = int(double(size.width() + 24) * (size.height() + 3) * 60 / 1e6) + 1;
    // The result is not looked at, since a size used before has its mode already and the name
    // returned is the same.
    run(QStringLiteral("xrandr --newmode %1 %2 %3 %4 %5 %6 %7 %8 %9 %10 >/dev/null 2>&1")
            .arg(name)
            .arg(clock)
            .arg(size.width())
            .arg(size.width() + 8)
            .arg(size.width() + 16)
            .arg(size.width() + 24)
            .arg(size.height())
            .arg(size.height() + 1)
            .arg(size.height() + 2)
            .arg(size.height() + 3));
    return name;
}

// The outputs are DUMMY0 to DUMMY3; arrangeMonitors() sets or turns off each of them.
constexpr int dummyOutputs = 4;

} // namespace

bool startPrivateXServer(QSize rootSize, const std::vector<TestMonitor>& monitors)
{
    // A window process inherits its parent's DISPLAY and must not start a server of its own.
    if (std::getenv(windowModeVariable))
        return true;
    const QByteArray screen = QStringLiteral("%1x%2x24").arg(rootSize.width()).arg(rootSize.height()).toLocal8Bit();
    // With -noreset the server keeps its state when its last client leaves. Each xrandr call below
    // is such a client, and a reset would undo the monitors it made.
    if (!startServer({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}))
        return false;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const QRect& g = monitors[i].geometry;
        // The first monitor is primary, by the "*", and takes the output "screen"; the others have
        // no output. A second one of 1920 by 1080 to the right of an equal first is "Test1
        // 1920/480x1080/270+1920+0 none", where four pixels to the millimetre make about 100 dots
        // per inch.
        const QString command = QStringLiteral("xrandr --setmonitor %1Test%2 %3/%4x%5/%6+%7+%8 %9 >/dev/null 2>&1")
                                    .arg(i == 0 ? QStringLiteral("*") : QString())
                                    .arg(i)
                                    .arg(g.width())
                                    .arg(g.width() / 4)
                                    .arg(g.height())
                                    .arg(g.height() / 4)
                                    .arg(g.x())
                                    .arg(g.y())
                                    .arg(i == 0 ? QStringLiteral("screen") : QStringLiteral("none"));
        if (!run(command))
            return false;
    }
    return true;
}

bool startPrivateXorg(const std::vector<TestMonitor>& monitors)
{
    if (std::getenv(windowModeVariable))
        return true;
    // mkdtemp() writes the folder's name over the X's, so this must be an array and not a pointer
    // to a literal.
    char folder[] = "/tmp/pelmot-xorg-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const QString config = QString::fromLocal8Bit(folder) + QStringLiteral("/xorg.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The virtual size bounds the root window, which grows and shrinks with the outputs' layout.
    file.write("Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 512000\nEndSection\n"
               "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\nEndSection\n"
               "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
               "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual 8192 4096\n  EndSubSection\n"
               "EndSection\n");
    // Closing writes out what is buffered, so the server finds the whole configuration.
    file.close();
    const QByteArray log = QByteArray(folder) + "/xorg.log";
    const bool started = startServer({"Xorg", "-config", config.toLocal8Bit(), "-logfile", log, "-noreset",
                                            "-nolisten", "tcp", "-novtswitch", "-sharevts"});
    // A running server has read its configuration and keeps its log open.
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    // Without a started server DISPLAY still names the earlier one, and xrandr would rearrange
    // that.
    return started && arrangeMonitors(monitors);
}

bool arrangeMonitors(const std::vector<TestMonitor>& monitors)
{
    // An empty list would turn every output off, and a fifth monitor would have none to go to.
    if (monitors.empty() || monitors.size() > dummyOutputs)
        return false;
    // One request for the whole layout, as a display settings tool applies it.
    QString command = QStringLiteral("xrandr");
    for (int i = 0; i < dummyOutputs; ++i) {
        const QString output = QStringLiteral("DUMMY%1").arg(i);
        // Turning off the outputs beyond the list clears what a larger layout before this one had
        // switched on.
        if (std::size_t(i) >= monitors.size()) {
            command += QStringLiteral(" --output %1 --off").arg(output);
            continue;
        }
        const QRect& g = monitors[std::size_t(i)].geometry;
        const QString mode = modeFor(g.size());
        // The mode may already be on this output, so a failure here is passed over; if the mode is
        // really missing, the final command fails.
        run(QStringLiteral("xrandr --addmode %1 %2 >/dev/null 2>&1").arg(output, mode));
        command += QStringLiteral(" --output %1 --mode %2 --pos %3x%4%5")
                       .arg(output, mode)
                       .arg(g.x())
                       .arg(g.y())
                       .arg(i == 0 ? QStringLiteral(" --primary") : QString());
    }
    return run(command + QStringLiteral(" >/dev/null 2>&1"));
}

} // namespace pelmot::test
