// ctest-labels: x11
// Runs on a private X server under window managers that do not hand the keyboard back by
// themselves once an override-redirect window that had it is gone.
#include "Platform/FloatingWindows.h"
#include "Platform/KeyboardFocus.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Selection/SelectionController.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QCoroTask>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const bool started = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}});

QCoro::Task<> runSelection(SelectionController& selection) { co_await selection.run(); }

// Something of ours that takes the keyboard from the window typed in and then goes.
using TakeAndLeave = std::function<::testing::AssertionResult()>;

::testing::AssertionResult selectionTakesAndLeaves()
{
    // Opened on an area, the selection is adjusted from the start and takes the keyboard.
    OverlayOptions options;
    options.initialArea = Rect(100, 100, 400, 300);
    SelectionEnvironment environment = SelectionEnvironment::current();
    environment.makeTap = nullptr;
    environment.hotKeys = nullptr;
    SelectionController selection(SelectionPurpose::recording, false, std::move(options), std::move(environment));
    auto running = runSelection(selection);
    if (!waitUntil([&] { return selection.overlays().front()->isActiveWindow(); }))
        return ::testing::AssertionFailure() << "the overlay never had the keyboard";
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
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("1300"), QStringLiteral("250"), QStringLiteral("click"), QStringLiteral("1")});
    if (!waitUntil([&] { return panel.isActiveWindow(); }))
        return ::testing::AssertionFailure() << "the panel never had the keyboard";
    panel.hide();
    return ::testing::AssertionSuccess();
}

} // namespace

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
    };
    for (const auto& manager : managers) {
        const QString program = QString::fromLatin1(manager.program);
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            ADD_FAILURE() << manager.program << " is not installed";
            continue;
        }
        QProcess windowManager;
        windowManager.start(program, manager.arguments);
        // Time for the manager to take over the screen.
        waitUntil([] { return false; }, std::chrono::milliseconds(1500));
        const auto typedIn = ExternalTestWindow::open(QRect(300, 300, 400, 300), QColor(20, 60, 200));
        ASSERT_TRUE(typedIn) << manager.program;
        for (const auto& taker : takers) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QString::number(typedIn->windowID())});
            ASSERT_TRUE(waitUntil([&] { return platform::KeyboardFocus::system().holder() == typedIn->windowID(); }))
                << manager.program;
            ASSERT_TRUE(taker.takeAndLeave()) << manager.program << ", " << taker.name;
            EXPECT_TRUE(waitUntil([&] { return platform::KeyboardFocus::system().holder() == typedIn->windowID(); }))
                << manager.program << ", " << taker.name << ": the keyboard went to "
                << platform::KeyboardFocus::system().holder().value_or(0);
        }
        windowManager.terminate();
        windowManager.waitForFinished();
    }
}
