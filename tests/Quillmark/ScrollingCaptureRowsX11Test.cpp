// ctest-labels: x11
#include "CaptureKit/Screenshotter.h"
#include "Platform/CoordinateSpace.h"
#include "Platform/Screens.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "support/KeyboardTesting.h"
#include "support/NumberedRows.h"
#include "support/ScrollPageApp.h"
#include "support/ScrollingCaptureFakes.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

enum class Compositor { none, plain, shadows };

// Beside an area this wide the screen has no room: the horizontal pill and the preview stand in it
// and are taken off the screen for every frame.
const QRect narrowPage(300, 200, 400, 600), screenWidePage(0, 200, 1920, 600);

struct Case {
    Compositor compositor;
    ScrollPageApp::Repaint repaint;
    QRect page;
    const char* name;
};

QWidget* shownWindow(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible())
            return window;
    return nullptr;
}

// A terminal-like window of numbered rows, captured through the real capture path with the
// capture's own windows on the screen; the stitched picture is read back row by row.
class ScrollingCaptureRowsX11Test : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (GetParam().compositor != Compositor::none) {
            // Shadows fall from every window without an alpha channel: a shade cast by a
            // window of ours would darken the page in the area.
            ASSERT_TRUE(compositor.start(GetParam().compositor == Compositor::shadows));
        }
        app = ScrollPageApp::openNumberedRows(GetParam().page, GetParam().repaint);
        ASSERT_TRUE(app) << "the page application did not come up";
        area = fromQtRect(QRectF(app->area()), platform::Screens::primaryHeight());
        environment = ScrollingCaptureEnvironment::current();
        environment.capture = [this](Rect quartz) -> QCoro::Task<std::expected<QImage, CaptureError>> {
            auto capturing = Screenshotter::capture(quartz, false, {});
            auto frame = co_await capturing;
            ++frames;
            co_return frame;
        };
    }

    // What the page's window shows now, read row by row.
    NumberedRows::Reading shown() const
    {
        const QRect a = app->area();
        const auto frame = QCoro::waitFor(Screenshotter::capture(Rect(a.x(), a.y(), a.width(), a.height()), false, {}));
        return frame ? NumberedRows::read(*frame) : NumberedRows::Reading{};
    }

    // Every row from the first the window showed to the last it shows now, once and in order,
    // and nothing else: no pill, bar or shade of the capture's own.
    void expectEveryRowOnce(const std::optional<QImage>& result, int firstShown)
    {
        ASSERT_TRUE(result) << "nothing was stitched";
        const auto reading = NumberedRows::read(*result);
        EXPECT_TRUE(reading.problem().isEmpty())
            << reading.problem().toStdString() << " in " << result->width() << "x" << result->height();
        const auto now = shown();
        ASSERT_FALSE(now.numbers.empty());
        ASSERT_FALSE(reading.numbers.empty());
        EXPECT_EQ(reading.numbers.front(), firstShown);
        EXPECT_EQ(reading.numbers.back(), now.numbers.back());
        std::printf("stitched %dx%d: rows %d to %d\n", result->width(), result->height(), reading.numbers.front(),
                    reading.numbers.back());
    }

    TestCompositor compositor;
    std::unique_ptr<ScrollPageApp> app;
    Rect area;
    ScrollingCaptureEnvironment environment;
    int frames = 0;
};

} // namespace

// Wheel clicks at a user's pace, three a second, with the pointer over the page.
TEST_P(ScrollingCaptureRowsX11Test, ScrollingByHandKeepsEveryRowOnce)
{
    ASSERT_TRUE(xdotool(pointerTo(app->area().center())));
    const int firstShown = shown().numbers.front();
    ScrollingCaptureSession session(area, environment);
    RunningScrollingCapture running(session);
    ASSERT_TRUE(waitUntil([&] { return frames >= 2 && shownWindow(QStringLiteral("AutoScrollPill")); }));

    QProcess wheel;
    wheel.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("15"),
                                            QStringLiteral("--delay"), QStringLiteral("330"), QStringLiteral("5")});
    ASSERT_TRUE(wheel.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return wheel.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    const int taken = frames;
    ASSERT_TRUE(waitUntil([&] { return frames >= taken + 3; })) << "the last place was not captured";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(running.waitDone());
    expectEveryRowOnce(running.result(), firstShown);
}

// The pill starts the capture's own scrolling, which goes on to the end of the page.
TEST_P(ScrollingCaptureRowsX11Test, AutoScrollingKeepsEveryRowOnce)
{
    ASSERT_TRUE(xdotool(pointerTo(app->area().center())));
    const int firstShown = shown().numbers.front();
    ScrollingCaptureSession session(area, environment);
    RunningScrollingCapture running(session);
    QWidget* pill = nullptr;
    ASSERT_TRUE(waitUntil([&] { return frames >= 2 && (pill = shownWindow(QStringLiteral("AutoScrollPill"))); }));
    ASSERT_TRUE(xdotool(pointerTo(pill->geometry().center()) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(running.waitDone());
    expectEveryRowOnce(running.result(), firstShown);
    EXPECT_EQ(shown().numbers.back(), ScrollPageApp::numberedRows) << "scrolled to the end";
}

// A page that moves only a while after each click is caught between two places by no frame.
INSTANTIATE_TEST_SUITE_P(
    Pages, ScrollingCaptureRowsX11Test,
    ::testing::Values(
        Case{Compositor::none, ScrollPageApp::Repaint::atOnce, narrowPage, "WithoutCompositor"},
        Case{Compositor::shadows, ScrollPageApp::Repaint::atOnce, narrowPage, "UnderXcompmgrShadows"},
        Case{Compositor::none, ScrollPageApp::Repaint::late, narrowPage, "LatePageWithoutCompositor"},
        Case{Compositor::shadows, ScrollPageApp::Repaint::late, narrowPage, "LatePageUnderXcompmgrShadows"},
        Case{Compositor::plain, ScrollPageApp::Repaint::atOnce, screenWidePage, "ScreenWidePageUnderXcompmgr"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
