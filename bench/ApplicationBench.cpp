// The whole program as a person meets it, started as its own process on a private X server of
// 1920×1080 without a window manager: the settings window asked for on the command line, a quit
// from the tray menu, and what the idle tray process keeps resident after its start, after captures
// and after every window was used once, driven by its hot keys and commands as a person would.
// Each row has its baseline in the same run: a bare widget window started, quit and measured the
// same way, from this program started again in a mode that shows only that window.
//
// A new user's profile is a fresh home with fresh XDG folders, which also means no GStreamer
// registry, as the first start on a new account has none. "warm" runs reuse one profile.
// PELMOT_BENCH_PROGRAM names another build of the program to measure, such as an earlier one.
#include "Platform/ProgramMode.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "RecordingKit/VideoStage.h"
#include "support/ProcessMemory.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* bareVariable = "PELMOT_BENCH_BARE_WINDOW";
constexpr const char* bareTitle = "Bare window";
// The settings window is titled by its first tab, in the language a new profile starts with.
constexpr const char* settingsTitle = "Загальні";
// The video editor is opened by a process of this program in the mode "editor", on this file.
constexpr const char* videoVariable = "PELMOT_BENCH_VIDEO";
constexpr const char* editorTitle = "Відеоредактор — Recording.mp4";
// Where the editor's process writes, once its player shows a picture, the milliseconds from its
// window shown to then and the longest its event loop stood still meanwhile.
constexpr const char* playerReportVariable = "PELMOT_BENCH_PLAYER_REPORT";

// A home of its own with every XDG folder inside it, removed with the object.
class Profile {
public:
    Profile()
    {
        for (const char* folder : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime"})
            QDir().mkpath(m_root.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Stores the program's settings as a person would have chosen them: `settings` are the
    // fields that differ from the defaults.
    void choose(const QByteArray& settings) const
    {
        const QString folder = m_root.filePath(QStringLiteral("home/.config/Pelmot"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile file(folder + QStringLiteral("/defaults.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"QuillmarkSettings": {"$data": ")" + settings.toBase64() + R"("}})");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    std::vector<std::string> environment() const
    {
        const auto path = [this](const char* name) { return m_root.filePath(QString::fromLatin1(name)).toStdString(); };
        return {"HOME=" + path("home"), "XDG_CONFIG_HOME=" + path("home/.config"), "XDG_DATA_HOME=" + path("home/.local/share"),
                "XDG_CACHE_HOME=" + path("home/.cache"), "XDG_RUNTIME_DIR=" + path("runtime")};
    }

private:
    QTemporaryDir m_root;
};

// A process started with extra environment entries, killed and reaped with the object.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& extra)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            // The child's profile decides where its registry lives.
            if (name == "GST_REGISTRY" || name == "GST_REGISTRY_1_0")
                continue;
            environment.push_back(entry);
        }
        environment.insert(environment.end(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        started = Clock::now();
        if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            m_pid = 0;
    }
    Child(Child&& other) noexcept : started(other.started), m_pid(std::exchange(other.m_pid, 0)) {}
    ~Child()
    {
        if (m_pid == 0)
            return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    pid_t pid() const { return m_pid; }
    // Blocks until the process has ended.
    void reap()
    {
        if (m_pid != 0)
            waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    // Resident memory in kilobytes as the kernel counts it now.
    long residentKB() const { return long(pelmot::test::memoryFigureKB("VmRSS", m_pid)); }

    Clock::time_point started;

private:
    pid_t m_pid = 0;
};

// Watches the private server for top-level windows being mapped, through a connection of its own.
class MapWatcher {
    using MapFilter = std::function<bool(const xcb_map_notify_event_t&)>;

public:
    MapWatcher() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_utf8 = atom("UTF8_STRING");
        m_name = atom("_NET_WM_NAME");
        m_protocols = atom("WM_PROTOCOLS");
        m_deleteWindow = atom("WM_DELETE_WINDOW");

        xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        m_keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, xkb_x11_get_core_keyboard_device_id(m_connection),
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
        xcb_flush(m_connection);
    }
    ~MapWatcher()
    {
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
        xcb_disconnect(m_connection);
    }

    // When a window titled `title` was mapped; nothing when none was within `timeout`.
    std::optional<Clock::time_point> waitForMap(const std::string& title, std::chrono::milliseconds timeout)
    {
        return waitForMap([&](const xcb_map_notify_event_t& map) { return titleOf(map.window) == title; }, timeout);
    }

    // When a pop-up menu was mapped: a window that passes the window manager by, taller than a
    // tool tip.
    std::optional<Clock::time_point> waitForMenu(std::chrono::milliseconds timeout)
    {
        return waitForMap([&](const xcb_map_notify_event_t& map) { return map.override_redirect && height(map.window) > 40; }, timeout);
    }

private:
    std::optional<Clock::time_point> waitForMap(const MapFilter& wanted, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(m_connection), &std::free);
            if (!event) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_UNMAP_NOTIFY)
                m_mapped.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window);
            if (type == XCB_DESTROY_NOTIFY)
                m_mapped.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window);
            if (type != XCB_MAP_NOTIFY)
                continue;
            const auto seen = Clock::now();
            const auto& map = *reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            m_mapped[map.window] = bool(map.override_redirect);
            if (wanted && wanted(map))
                return seen;
        }
        return std::nullopt;
    }

public:
    // Follows windows being mapped and unmapped for `duration`.
    void pump(std::chrono::milliseconds duration) { waitForMap(MapFilter(), duration); }

    // When a screen-sized pop-up, the selection overlay, was mapped.
    std::optional<Clock::time_point> waitForOverlay(std::chrono::milliseconds timeout)
    {
        return waitForMap([&](const xcb_map_notify_event_t& map) { return map.override_redirect && isScreenSized(map.window); }, timeout);
    }
    bool overlayShown()
    {
        pump(0ms);
        for (const auto& [window, overrideRedirect] : m_mapped)
            if (overrideRedirect && isScreenSized(window))
                return true;
        return false;
    }

    // Asks every mapped managed window to close as a window manager would, again until it is
    // gone: a window may not yet take the request just after it was mapped.
    void closeWindows(std::chrono::milliseconds timeout = 15s)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            pump(0ms);
            std::vector<xcb_window_t> open;
            for (const auto& [window, overrideRedirect] : m_mapped)
                if (!overrideRedirect)
                    open.push_back(window);
            if (open.empty() || Clock::now() >= deadline)
                return;
            for (xcb_window_t window : open) {
                xcb_client_message_event_t message{};
                message.response_type = XCB_CLIENT_MESSAGE;
                message.format = 32;
                message.window = window;
                message.type = m_protocols;
                message.data.data32[0] = m_deleteWindow;
                message.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            }
            xcb_flush(m_connection);
            pump(500ms);
        }
    }

    // Holds the keys down in order and lets them go in reverse, as a hot key is typed.
    void chord(std::initializer_list<const char*> keys)
    {
        for (const char* name : keys)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, keycode(name), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, keycode(*it), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // Clicks `button` (1 the first, 3 the menu button) at `at`.
    void click(QPoint at, uint8_t button)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()), int16_t(at.y()), 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // Drags the pointer with its first button from `from` to `to` in a few steps.
    void drag(QPoint from, QPoint to)
    {
        const auto move = [this](QPoint at) {
            xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(at.x()), int16_t(at.y()), 0);
            xcb_flush(m_connection);
            pump(50ms);
        };
        move(from);
        pump(200ms);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        pump(100ms);
        for (int step = 1; step <= 5; ++step)
            move(from + (to - from) * step / 5);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
    }

    // Presses and releases the keys named as the keymap names them ("UP", "RTRN").
    void press(std::initializer_list<const char*> keys)
    {
        for (const char* name : keys) {
            const xcb_keycode_t key = keycode(name);
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_flush(m_connection);
    }

private:
    xcb_keycode_t keycode(const char* name) const { return xcb_keycode_t(xkb_keymap_key_by_name(m_keymap, name)); }

    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::string titleOf(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, m_name, m_utf8, 0, 256), nullptr), &std::free);
        if (!reply)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(xcb_get_property_value_length(reply.get())));
    }
    QSize size(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        return reply ? QSize(reply->width, reply->height) : QSize();
    }
    int height(xcb_window_t window) { return size(window).height(); }
    bool isScreenSized(xcb_window_t window) { return size(window) == QSize(1920, 1080); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_name = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
    // Top-level windows mapped now, and whether each passes the window manager by.
    std::map<xcb_window_t, bool> m_mapped;

    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
};

MapWatcher* display = nullptr;

const std::string program = std::getenv("PELMOT_BENCH_PROGRAM") ? std::getenv("PELMOT_BENCH_PROGRAM") : PELMOT_PROGRAM;

std::string self()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
}

enum class Who { bare, pelmot };

// The bare window in `bareMode`, or Pelmot with `arguments`, on `profile`.
Child start(Who who, const Profile& profile, const std::vector<std::string>& arguments, const char* bareMode = "window")
{
    std::vector<std::string> environment = profile.environment();
    if (who == Who::pelmot)
        return Child(program, arguments, environment);
    environment.push_back(std::string(bareVariable) + "=" + bareMode);
    return Child(self(), {}, environment);
}

// Starts the bare window or Pelmot with the window that row waits for; nothing when it never showed.
std::optional<Child> startShown(Who who, const Profile& profile, const std::vector<std::string>& arguments, benchmark::State& state)
{
    std::optional<Child> child(std::in_place, start(who, profile, arguments));
    const auto shown = display->waitForMap(who == Who::bare ? bareTitle : settingsTitle, 60s);
    if (!shown) {
        state.SkipWithError("the window never showed");
        return std::nullopt;
    }
    state.SetIterationTime(std::chrono::duration<double>(*shown - child->started).count());
    return child;
}

void BM_OpenSettings(benchmark::State& state)
{
    const Who who = Who(state.range(0));
    const bool warm = state.range(1) != 0;
    std::optional<Profile> shared;
    if (warm) {
        shared.emplace();
        // The warm-up run fills the profile and the registry as a first start does.
        Child first = start(who, *shared, {"--open-settings"});
        display->waitForMap(who == Who::bare ? bareTitle : settingsTitle, 60s);
    }
    for (auto _ : state) {
        std::optional<Profile> fresh;
        if (!warm)
            fresh.emplace();
        auto child = startShown(who, warm ? *shared : *fresh, {"--open-settings"}, state);
        if (!child)
            break;
    }
}
BENCHMARK(BM_OpenSettings)
    ->ArgsProduct({{int(Who::bare), int(Who::pelmot)}, {0, 1}})
    ->ArgNames({"pelmot", "warm"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From the Return key on the tray menu's last entry, Quit, to the process gone: as early after the
// start as the menu takes keys, when its background work (the text recognizer's warm-up) may still
// run on a slow or busy machine, or once the start has long settled.
void BM_QuitFromTrayMenu(benchmark::State& state)
{
    const Who who = Who(state.range(0));
    const bool settled = state.range(1) != 0;
    for (auto _ : state) {
        Profile profile;
        Child child = start(who, profile, {"--show-status-menu"}, "menu");
        // Both pop their menu up a second after the start. Up from no chosen entry chooses the
        // last one, once the menu has its keyboard grab.
        if (!display->waitForMenu(60s)) {
            state.SkipWithError("the menu never showed");
            break;
        }
        std::this_thread::sleep_for(settled ? 15s : 300ms);
        display->press({"UP"});
        std::this_thread::sleep_for(200ms);
        const auto pressed = Clock::now();
        display->press({"RTRN"});
        child.reap();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pressed).count());
    }
}
BENCHMARK(BM_QuitFromTrayMenu)
    ->ArgsProduct({{int(Who::bare), int(Who::pelmot)}, {0, 1}})
    ->ArgNames({"pelmot", "settled"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A recording as the recorder leaves it: ten seconds of 1080p H.264 with sound, made once.
const std::string& recording()
{
    static QTemporaryDir folder;
    static const std::string path = [] {
        const QString file = folder.filePath(QStringLiteral("Recording.mp4"));
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=10"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=10"), QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
        return file.toStdString();
    }();
    return path;
}

// From the start of a process that opens the video editor on a recording to the editor's window
// shown; the baseline starts the bare window the same way. A new profile has no media backend
// registry, which a player made before the window is shown would build first. The editor's rows
// also count "player_ms", from its window shown to the player's first picture, and
// "longest_stall_ms", the longest its event loop stood still meanwhile.
void BM_OpenVideoEditor(benchmark::State& state)
{
    const Who who = Who(state.range(0));
    const bool warm = state.range(1) != 0;
    const char* mode = who == Who::bare ? "window" : "editor";
    const char* title = who == Who::bare ? bareTitle : editorTitle;
    const QTemporaryDir reports;
    const std::string reportPath = reports.filePath(QStringLiteral("player")).toStdString();
    const auto launch = [&](const Profile& profile) {
        auto environment = profile.environment();
        environment.insert(environment.end(), {std::string(bareVariable) + "=" + mode, std::string(videoVariable) + "=" + recording(),
                                               std::string(playerReportVariable) + "=" + reportPath});
        return Child(self(), {}, environment);
    };
    std::optional<Profile> shared;
    if (warm) {
        shared.emplace();
        Child first = launch(*shared);
        display->waitForMap(title, 60s);
        // The player is made just after the window shows; its registry is written by then.
        std::this_thread::sleep_for(5s);
        QFile::remove(QString::fromStdString(reportPath));
    }
    for (auto _ : state) {
        std::optional<Profile> fresh;
        if (!warm)
            fresh.emplace();
        Child child = launch(warm ? *shared : *fresh);
        const auto shown = display->waitForMap(title, 60s);
        if (!shown) {
            state.SkipWithError("the window never showed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*shown - child.started).count());
        if (who == Who::bare)
            continue;
        QFile report(QString::fromStdString(reportPath));
        const auto until = Clock::now() + 60s;
        while (report.size() == 0 && Clock::now() < until)
            std::this_thread::sleep_for(20ms);
        if (!report.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the player never showed a picture");
            break;
        }
        const QList<QByteArray> figures = report.readAll().split(' ');
        report.remove();
        if (figures.size() == 2) {
            state.counters["player_ms"] += figures[0].toDouble();
            state.counters["longest_stall_ms"] += figures[1].toDouble();
        }
    }
    for (const char* counter : {"player_ms", "longest_stall_ms"})
        if (state.counters.contains(counter))
            state.counters[counter] = benchmark::Counter(state.counters[counter], benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenVideoEditor)
    ->ArgsProduct({{int(Who::bare), int(Who::pelmot)}, {0, 1}})
    ->ArgNames({"pelmot", "warm"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory of the process left idle, in megabytes: "MB" after its start, "captures_MB"
// after an area capture and a full-screen capture by their hot keys, "windows_MB" after every
// window was opened and closed once: the guide a new profile starts with, settings, the annotation
// editor on a capture, history, a pinned capture, a text capture and the video editor a short
// recording opens. Idle means past the work's background tasks and the time loaded recognition
// models are kept. The baseline waits as long between its measurements.
void BM_IdleResidentMemory(benchmark::State& state)
{
    const Who who = Who(state.range(0));
    constexpr auto idle = 40s;
    for (auto _ : state) {
        Profile profile;
        // Other programs may send commands, and a recording opens the video editor.
        profile.choose(R"({"allowURLCommands": true, "afterRecording": {"showQuickAccess": true, "openEditor": true}})");
        Child child = start(who, profile, {});
        const auto measure = [&](const char* counter) {
            display->pump(idle);
            state.counters[counter] = double(child.residentKB()) / 1024;
        };
        const bool pelmot = who == Who::pelmot;
        const auto send = [&](const char* argument) { Child(program, {argument}, profile.environment()).reap(); };
        // Waits for the selection overlay, drags out `area` and confirms it when the overlay stays
        // for a remembered one. Each selection starts outside the one before, whose corners would
        // otherwise be dragged instead.
        const auto selectArea = [&](QRect area) {
            if (!display->waitForOverlay(10s))
                return;
            display->pump(800ms);
            display->drag(area.topLeft(), area.bottomRight());
            display->pump(1500ms);
            if (display->overlayShown())
                display->press({"RTRN"});
            display->pump(1s);
        };
        measure("MB");

        if (pelmot) {
            display->chord({"LALT", "LFSH", "AE04"});
            selectArea({300, 300, 600, 400});
            display->chord({"LALT", "LFSH", "AE03"});
            display->pump(3s);
        }
        measure("captures_MB");

        if (pelmot) {
            display->closeWindows();
            send("--open-settings");
            display->waitForMap(settingsTitle, 30s);
            display->closeWindows();
            send("pelmot://capture-area-annotate");
            selectArea({1000, 200, 500, 400});
            display->pump(2s);
            display->closeWindows();
            display->chord({"LALT", "LFSH", "AC06"});
            display->pump(2s);
            display->press({"ESC"});
            // A pin shows in the middle of the screen; the last entry of its menu closes it.
            send("pelmot://capture-area-pin");
            selectArea({200, 750, 500, 250});
            display->click({960, 540}, 3);
            if (display->waitForMenu(5s)) {
                display->pump(300ms);
                display->press({"UP"});
                display->pump(200ms);
                display->press({"RTRN"});
            }
            display->chord({"LALT", "LFSH", "AD09"});
            selectArea({1000, 700, 600, 250});
            display->pump(3s);
            // The recording starts from its overlay's Return and stops by its hot key.
            display->chord({"LALT", "LFSH", "AD04"});
            selectArea({100, 80, 800, 150});
            display->pump(3s);
            display->chord({"LALT", "LFSH", "AD04"});
            display->pump(8s);
            display->closeWindows();
        }
        measure("windows_MB");
    }
}
BENCHMARK(BM_IdleResidentMemory)->Arg(int(Who::bare))->Arg(int(Who::pelmot))->ArgName("pelmot")->Iterations(1)->Unit(benchmark::kMillisecond);

// The baseline's process: one plain window, or, as "menu", a menu whose last entry quits, popped up
// a second after the start as Pelmot's tray menu is; as "editor", the video editor instead.
int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qgetenv(bareVariable) == "editor") {
        pelmot::VideoEditor::open(QUrl::fromLocalFile(qEnvironmentVariable(videoVariable)), {}, {});
        const auto* stage = pelmot::VideoEditor::controllers().back()->findChild<pelmot::VideoStage*>();
        const auto shown = Clock::now();
        auto lastTick = shown;
        Clock::duration longestStall{};
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
            if (stage->isPreparing())
                return;
            ticker.stop();
            // Written whole or not at all: the benchmark reads it as soon as it appears.
            QSaveFile report(qEnvironmentVariable(playerReportVariable));
            if (report.open(QIODevice::WriteOnly)) {
                report.write(QByteArray::number(std::chrono::duration<double, std::milli>(now - shown).count()) + ' '
                             + QByteArray::number(std::chrono::duration<double, std::milli>(longestStall).count()));
                report.commit();
            }
        });
        ticker.start(0);
        return QApplication::exec();
    }
    QLabel window(QStringLiteral("Bare window"));
    window.setWindowTitle(QString::fromLatin1(bareTitle));
    window.resize(600, 400);
    window.show();
    QMenu menu;
    menu.addAction(QStringLiteral("About"));
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    if (qgetenv(bareVariable) == "menu")
        QTimer::singleShot(1000, &menu, [&menu] { menu.popup(QGuiApplication::primaryScreen()->geometry().center()); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // The baseline's editor starts its player from this program.
    if (const std::optional<int> status = pelmot::platform::ProgramMode::runIfAsked(argc, argv))
        return *status;
    if (std::getenv(bareVariable))
        return bareWindow(argc, argv);
    if (!pelmot::test::startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}}))
        return 1;
    MapWatcher watcher;
    display = &watcher;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
