// ctest-labels: gui
#include "Platform/TerminationSignals.h"
#include "Quillmark/Shell/ApplicationEnd.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace pelmot;
using namespace std::chrono_literals;

namespace {

// Work that takes a few turns of the event loop, as stopping a recording does.
struct SlowWork {
    int started = 0;
    int finished = 0;

    QCoro::Task<> operator()()
    {
        ++started;
        QTimer later;
        later.start(50ms);
        co_await later;
        ++finished;
    }
};

// Windows that answer as the test tells them to, once it does.
struct Windows {
    int asked = 0;
    std::optional<bool> answer;
    bool answered = false;

    QCoro::Task<bool> operator()()
    {
        ++asked;
        QTimer poll;
        poll.start(5ms);
        while (!answer)
            co_await poll;
        answered = true;
        co_return *answer;
    }
};

// Runs the event loop until it ends, after `begin` has run on its first turn.
int runLoop(const std::function<void()>& begin)
{
    QTimer::singleShot(0, begin);
    return QApplication::exec();
}

TEST(ApplicationEndTest, QuitEndsTheLoopOnlyOnceTheWorkIsDoneAndTheTerminationFollowsIt)
{
    platform::TerminationSignals terminationSignals;
    SlowWork work;
    Windows windows{.answer = true};
    ApplicationEnd end(terminationSignals, {std::ref(windows), std::ref(work)});
    int finishedAtTermination = -1;
    const auto termination = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { finishedAtTermination = work.finished; });

    EXPECT_EQ(runLoop([] {
                  QApplication::quit();
                  // A second request while the first one's work runs.
                  QTimer::singleShot(10ms, [] { QApplication::quit(); });
              }),
              0);
    QObject::disconnect(termination);
    EXPECT_EQ(work.started, 1);
    EXPECT_EQ(finishedAtTermination, 1);
}

// A Quit the windows refuse (an editor's user keeps unsaved changes) changes nothing: no work is
// done, no window closes, and the application goes on. A termination signal asks nobody and ends
// it all the same, also while the windows' question is open.
TEST(ApplicationEndTest, ARefusedQuitChangesNothingAndASignalEndsTheLoopWithoutAsking)
{
    for (const bool signalWhileAsking : {false, true}) {
        SCOPED_TRACE(signalWhileAsking ? "signal while the question is open" : "signal after the refusal");
        platform::TerminationSignals terminationSignals;
        SlowWork work;
        Windows windows;
        ApplicationEnd end(terminationSignals, {std::ref(windows), std::ref(work)});
        // Stands for the tray icon's window, which a quit closes with every other.
        QWidget window;
        window.show();
        bool stillRunning = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (windows.asked != 1)
                return;
            if (signalWhileAsking) {
                watch.stop();
                std::raise(SIGTERM);
            } else if (!windows.answer) {
                windows.answer = false;
                // A few turns of the loop for the refusal to be acted on, had it been.
                QTimer::singleShot(100ms, [&] {
                    stillRunning = work.started == 0 && window.isVisible();
                    std::raise(SIGTERM);
                });
                watch.stop();
            }
        });

        EXPECT_EQ(runLoop([&] {
                      QApplication::quit();
                      watch.start(5ms);
                  }),
                  0);
        EXPECT_EQ(windows.asked, 1) << "only Quit asks the windows";
        if (!signalWhileAsking) {
            EXPECT_TRUE(stillRunning) << "the refused Quit did nothing";
        }
        EXPECT_EQ(work.finished, 1);
        EXPECT_TRUE(window.isVisible()) << "a signal ends the loop without closing windows";
        // The question the signal left open ends before what it refers to goes.
        windows.answer = windows.answer.value_or(false);
        while (!windows.answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace
