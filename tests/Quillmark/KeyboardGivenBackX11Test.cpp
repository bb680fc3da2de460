// ctest-labels: x11 media
// Runs on a private X server under window managers that do not hand the keyboard back by
// themselves once an override-redirect window that had it is gone, and under one that does.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Platform/Defaults.h"
#include "Platform/FloatingWindows.h"
#include "Platform/KeyboardFocus.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/OverlayWindowPool.h"
#include "Quillmark/Selection/SelectionController.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shell/UrlCommandConfirmation.h"
#include "support/TestEnvironment.h"
#include "support/TestWindowManager.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QCoroTask>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Checks that the keyboard returns to another program's window once a window of ours that took it
// has gone, with real window managers and keys and clicks sent by xdotool. The X server starts
// during static initialisation, where nothing can be asserted, so each test asserts the result
// first. In the first test, three helpers each make a different window take the keyboard and
// leave; they return an AssertionResult so that the loop can name the manager and the helper that
// failed. The second test covers the opposite risk: a prompt that follows an overlay must keep the
// keyboard instead of losing it to the window typed in.
const bool started = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}});

// A QCoro task starts running when called, so the selection is under way once this returns, and
// the caller's event loop carries it on. The controller is held by reference and has to outlive
// the run.
QCoro::Task<> runSelection(SelectionController& selection) { co_await selection.run(); }

// Something of ours that takes the keyboard from the window typed in and then goes.
using TakeAndLeave = std::function<::testing::AssertionResult()>;

::testing::AssertionResult selectionTakesAndLeaves()
{
    // Opened on an area, the selection is adjusted from the start and takes the keyboard.
    OverlayOptions options;
    options.initialArea = Rect(100, 100, 400, 300);
    SelectionEnvironment environment = SelectionEnvironment::current();
    // Without a tap and hot keys, the overlay has to become the active window, which is what the
    // wait below looks for. The second test leaves both as current() gives them.
    environment.makeTap = nullptr;
    environment.hotKeys = nullptr;
    SelectionController selection(SelectionPurpose::recording, false, std::move(options), std::move(environment));
    auto running = runSelection(selection);
    // front() needs an overlay to exist by the first time the condition is checked.
    if (!waitUntil([&] { return selection.overlays().front()->isActiveWindow(); }))
        return ::testing::AssertionFailure() << "the overlay never had the keyboard";
    // Ends the run without an area. The controller is then destroyed on return, so the caller's
    // check of the keyboard comes after the overlay's owner has gone.
    selection.finish(std::nullopt);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult clickedPanelLeaves()
{
    QWidget panel;
    platform::FloatingWindows::configure(panel, true);
    panel.setGeometry(1200, 200, 200, 100);
    panel.show();
    if (!waitUntil([&] { return panel.isVisible(); }))
        return ::testing::AssertionFailure() << "the panel never showed";
    // A condition that is never true makes this a plain wait of 300 ms that still handles events.
    // Qt reports a widget visible as soon as show() is called, so the wait above doesn't prove
    // that the window is on the screen to be clicked.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    // The middle of the panel: 1200 + 200 / 2 = 1300 and 200 + 100 / 2 = 250. The window typed in
    // ends at x = 700, so the click can't land on it.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("1300"), QStringLiteral("250"), QStringLiteral("click"), QStringLiteral("1")});
    if (!waitUntil([&] { return panel.isActiveWindow(); }))
        return ::testing::AssertionFailure() << "the panel never had the keyboard";
    panel.hide();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult recordingTakesAndLeaves()
{
    // The countdown takes the keyboard, for Escape, and goes before the recording starts.
    SettingsStore settings(platform::Defaults::standard());
    // Starts from the defaults, so that nothing stored earlier decides how this recording runs.
    // The countdown has to be switched on, as it is the window that takes the keyboard here.
    settings.reset();
    settings.modify([](CaptureSettings& s) {
        s.showCountdown = true;
        s.dimScreenWhileRecording = true;
        s.transcribeRecordings = false;
        s.afterRecording = AfterCaptureActions{};
    });
    CaptureHistoryStore history;
    CaptureCoordinator coordinator(settings, history);
    QStringList errors;
    // The services are replaced before the recording starts: errors are collected for the failure
    // messages below, sounds are dropped, and a proposed name is accepted as it is, with nobody
    // there to answer.
    coordinator.services().present = [&](const CaptureError& error) { errors.append(error.message); };
    coordinator.services().playSound = [](Sounds::Event) {};
    coordinator.services().askName = [](const QString& name) { return std::optional(name); };
    coordinator.restartRecording(Rect(100, 100, 400, 300), false, std::nullopt);
    // The panel is looked up among the application's top-level widgets. The cast gives null for
    // other widgets, and && then stops before isActiveWindow().
    const auto countdownHasKeyboard = [] {
        const auto windows = QApplication::topLevelWidgets();
        return std::ranges::any_of(windows, [](QWidget* w) { return qobject_cast<CountdownPanel*>(w) && w->isActiveWindow(); });
    };
    if (!waitUntil(countdownHasKeyboard))
        return ::testing::AssertionFailure() << "the countdown never had the keyboard";
    if (!waitUntil([&] { return coordinator.recording() && coordinator.recording()->isRunning(); }))
        return ::testing::AssertionFailure() << "the recording never ran: " << errors.join(u'\n').toStdString();
    // Stopped before its first picture, a recording keeps nothing; a busy machine may take a while
    // to take it.
    if (!waitUntil([&] { return coordinator.recording() && coordinator.recording()->elapsed().value_or(0) > 0; }))
        return ::testing::AssertionFailure() << "the recording took no picture";
    // The task is kept while the loop turns. The end is seen by the coordinator no longer having a
    // recording, which is given up to 30 seconds.
    auto stopping = coordinator.recording()->stop();
    if (!waitUntil([&] { return !coordinator.recording(); }, std::chrono::seconds(30)))
        return ::testing::AssertionFailure() << "the recording never ended";
    // An empty history means that the recording failed on its way, so this round would not have
    // shown what a complete recording does to the keyboard.
    if (history.allMedia().isEmpty())
        return ::testing::AssertionFailure() << "no recording was kept: " << errors.join(u'\n').toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

// Two managers times three takers make six rounds. The window typed in stays open for all three
// takers of a manager and is given the keyboard afresh before each, so a failed round doesn't
// spoil the next.
TEST(KeyboardGivenBack, TheWindowTypedInHasTheKeyboardAgainOnceOurWindowThatTookItGoes)
{
    ASSERT_TRUE(started);
    const struct {
        const char* program;
        QStringList arguments;
    } managers[] = {
        {"xfwm4", {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")}},
        {"metacity", {QStringLiteral("--sm-disable")}},
    };
    const struct {
        const char* name;
        TakeAndLeave takeAndLeave;
    } takers[] = {
        {"a selection adjusted from the start", &selectionTakesAndLeaves},
        {"a floating panel clicked, then hidden", &clickedPanelLeaves},
        {"a recording with its countdown", &recordingTakesAndLeaves},
    };
    for (const auto& manager : managers) {
        const QString program = QString::fromLatin1(manager.program);
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            // Reported as a failure but not fatal, so the other manager is still tried.
            ADD_FAILURE() << manager.program << " is not installed";
            continue;
        }
        TestWindowManager windowManager;
        ASSERT_TRUE(windowManager.start(program, manager.arguments)) << manager.program;
        const auto typedIn = ExternalTestWindow::open(QRect(300, 300, 400, 300), QColor(20, 60, 200));
        ASSERT_TRUE(typedIn) << manager.program;
        for (const auto& taker : takers) {
            // windowactivate asks the window manager to activate the window, so the manager's own
            // idea of the active window agrees with the X focus.
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QString::number(typedIn->windowID())});
            ASSERT_TRUE(waitUntil([&] { return platform::KeyboardFocus::system().holder() == typedIn->windowID(); }))
                << manager.program;
            // Fatal, because a taker that never had the keyboard would let the check below pass
            // without proving anything.
            ASSERT_TRUE(taker.takeAndLeave()) << manager.program << ", " << taker.name;
            EXPECT_TRUE(waitUntil([&] { return platform::KeyboardFocus::system().holder() == typedIn->windowID(); }))
                << manager.program << ", " << taker.name << ": the keyboard went to "
                << platform::KeyboardFocus::system().holder().value_or(0);
        }
    }
}

TEST(KeyboardGivenBack, APromptAskedForUnderAnOpenOverlayShowsOnceItHasGoneAndKeepsTheKeyboard)
{
    ASSERT_TRUE(started);
    const struct {
        const char* program;
        QStringList arguments;
    } managers[] = {
        {"metacity", {QStringLiteral("--sm-disable")}},
        {"openbox", {QStringLiteral("--sm-disable")}},
    };
    for (const auto& manager : managers) {
        SCOPED_TRACE(manager.program);
        TestWindowManager windowManager;
        ASSERT_TRUE(windowManager.start(QString::fromLatin1(manager.program), manager.arguments));
        const auto typedIn = ExternalTestWindow::open(QRect(300, 300, 400, 300), QColor(20, 60, 200));
        ASSERT_TRUE(typedIn);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(typedIn->windowID())});
        ASSERT_TRUE(waitUntil([&] { return platform::KeyboardFocus::system().holder() == typedIn->windowID(); }));

        // The overlay as a hot key opens it, with its own keys and the pointer.
        SelectionEnvironment environment = SelectionEnvironment::current();
        // A pool of its own for each round, so no overlay window made under one manager is used
        // again under the next.
        environment.overlayWindows = std::make_shared<OverlayWindowPool>();
        SelectionController selection(SelectionPurpose::recording, false, {}, std::move(environment));
        auto running = runSelection(selection);
        ASSERT_TRUE(waitUntil([&] { return selection.overlays().front()->isVisible(); }));

        // As another program's command that asks first would, while the overlay covers the screen.
        std::optional<bool> allowed;
        // The answer comes later through the callback, which writes to a local variable that has
        // to live until then. An empty optional means not answered yet, as distinct from refused.
        UrlCommandConfirmation::ask(QStringLiteral("Capture Fullscreen"), std::nullopt, [&](bool answer) { allowed = answer; });
        const auto prompt = [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<UrlCommandConfirmation*>(widget); found && found->isVisible())
                    return found;
            // The cast gives both returns the same type, which a lambda with a deduced return type
            // requires.
            return static_cast<UrlCommandConfirmation*>(nullptr);
        };
        // Given the time a user takes to find the overlay's Escape.
        EXPECT_FALSE(waitUntil([&] { return prompt() != nullptr; }, std::chrono::milliseconds(500)))
            << "shown under the overlay";

        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return !selection.isRunning(); }));
        ASSERT_TRUE(waitUntil([&] { return prompt() != nullptr; }));
        UrlCommandConfirmation* shown = prompt();
        // A spot of the prompt's own ground, beside its icon, read again as the manager places it.
        const QColor ground = shown->palette().color(QPalette::Window);
        // A covered window counts as visible too, so the pixel is read from the screen itself, 3
        // pixels in from the top right corner: at a width of 400 that is (397, 3).
        EXPECT_TRUE(waitUntil([&] { return rootPixel(shown->mapToGlobal(QPoint(shown->width() - 3, 3))) == ground; }))
            << "the screen shows " << rootPixel(shown->mapToGlobal(QPoint(shown->width() - 3, 3))).name().toStdString();
        const auto promptHasKeyboard = [&] { return platform::KeyboardFocus::system().holder() == shown->winId(); };
        EXPECT_TRUE(waitUntil(promptHasKeyboard));
        // Watches for a whole second that the prompt doesn't lose the keyboard again, for instance
        // to a late hand-back to the window typed in. Running into the time limit is the success
        // here.
        EXPECT_FALSE(waitUntil([&] { return !promptHasKeyboard(); }, std::chrono::milliseconds(1000)))
            << "the keyboard went to " << platform::KeyboardFocus::system().holder().value_or(0);

        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntil([&] { return allowed.has_value(); }));
        // An empty optional doesn't equal false, so this passes only for an actual refusal.
        EXPECT_EQ(allowed, false);
    }
}
