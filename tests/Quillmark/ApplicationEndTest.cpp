// ctest-labels: gui
#include "Platform/TerminationSignals.h"
#include "Quillmark/Shell/ApplicationEnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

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

class RefusingWindow : public QWidget {
public:
    int closeAttempts = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeAttempts;
        event->ignore();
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
    ApplicationEnd end(terminationSignals, std::ref(work));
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

// A window may refuse Quit (an editor asking about unsaved changes), and the application goes on;
// a termination signal ends it all the same, with the work done again for what came since.
TEST(ApplicationEndTest, ASignalEndsTheLoopWhereAWindowRefusesToClose)
{
    platform::TerminationSignals terminationSignals;
    SlowWork work;
    ApplicationEnd end(terminationSignals, std::ref(work));
    RefusingWindow window;
    window.show();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window.closeAttempts == 1 && work.finished == 1) {
            watch.stop();
            std::raise(SIGTERM);
        }
    });

    EXPECT_EQ(runLoop([&] {
                  QApplication::quit();
                  watch.start(5ms);
              }),
              0);
    EXPECT_EQ(window.closeAttempts, 1) << "only Quit asks the windows";
    EXPECT_EQ(work.started, 2);
    EXPECT_EQ(work.finished, 2);
    EXPECT_TRUE(window.isVisible());
}

} // namespace
