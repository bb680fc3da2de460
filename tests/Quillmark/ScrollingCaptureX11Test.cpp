// ctest-labels: x11
#include "Platform/CoordinateSpace.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/Screens.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/ScrollingBar.h"
#include "Quillmark/Selection/ScrollingCaptureSession.h"
#include "Quillmark/Selection/ScrollingCaptureWindows.h"
#include "support/KeyboardTesting.h"
#include "support/ScrollPageApp.h"
#include "support/ScrollingCaptureFakes.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace pelmot;
using namespace pelmot::test;

namespace {

using Direction = ScrollPageApp::Direction;

QWidget* shownWindow(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name && window->isVisible())
            return window;
    return nullptr;
}

// The page's window: taller than wide to scroll down, wider than tall to scroll sideways.
QRect windowFor(Direction direction)
{
    return direction == Direction::vertical ? QRect(300, 200, 600, 500) : QRect(300, 200, 700, 400);
}

class ScrollingCaptureX11Test : public ::testing::TestWithParam<Direction> {
protected:
    void SetUp() override
    {
        app = ScrollPageApp::open(GetParam(), windowFor(GetParam()));
        ASSERT_TRUE(app) << "the page application did not come up";
        area = fromQtRect(QRectF(app->area()), platform::Screens::primaryHeight());
        environment = ScrollingCaptureEnvironment::current();
        environment.makeDisplay = [log = display](Rect, ScrollingCaptureDisplay::Actions actions) {
            return std::make_unique<RecordingScrollingDisplay>(log, std::move(actions));
        };
    }

    bool horizontal() const { return GetParam() == Direction::horizontal; }
    QImage wholePage() const { return ScrollPageApp::wholePage(GetParam(), app->area().size()); }

    void expectWholePage(const std::optional<QImage>& result)
    {
        ASSERT_TRUE(result);
        const QImage expected = wholePage();
        EXPECT_EQ(result->size(), expected.size());
        const ImageDifference off = difference(*result, expected);
        EXPECT_LT(off.share, 0.001) << "differing in " << off.bounds.x() << "," << off.bounds.y() << " "
                                    << off.bounds.width() << "x" << off.bounds.height();
        std::printf("stitched %dx%d, %.5f of the pixels differ\n", result->width(), result->height(), off.share);
    }

    // The bar under the area with the vertical pill beside it, the horizontal pill right of the
    // area, the paused hint in its middle, and a dim over the screen with the area cut out of it.
    void expectWindowsAroundTheArea()
    {
        const QRect a = app->area();
        const auto near = [](int actual, int expected) { return std::abs(actual - expected) <= 1; };
        const QRect bar = shownWindow(QStringLiteral("ScrollingBar"))->geometry();
        EXPECT_TRUE(near(bar.center().x(), a.center().x()) && bar.y() == a.y() + a.height() + 12) << bar.x() << "," << bar.y();
        const QRect pill = shownWindow(QStringLiteral("AutoScrollPill"))->geometry();
        EXPECT_TRUE(near(pill.center().y(), bar.center().y()) && pill.x() + pill.width() == bar.x() - 10) << pill.x() << "," << pill.y();
        const QRect sideways = shownWindow(QStringLiteral("HorizontalAutoScrollPill"))->geometry();
        EXPECT_TRUE(sideways.x() == a.x() + a.width() + 14 && near(sideways.center().y(), a.center().y()));
        const QRect hint = shownWindow(QStringLiteral("PausedHint"))->geometry();
        EXPECT_TRUE(near(hint.center().x(), a.center().x()) && near(hint.center().y(), a.center().y()))
            << hint.x() << "," << hint.y() << " " << hint.width() << "x" << hint.height();
        const QWidget* dim = shownWindow(QStringLiteral("ScrollingDim"));
        ASSERT_TRUE(dim);
        EXPECT_EQ(dim->geometry(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(dim->mask(), QRegion(dim->rect()).subtracted(a));
    }

    std::unique_ptr<ScrollPageApp> app;
    Rect area;
    std::shared_ptr<ScrollingDisplayLog> display = std::make_shared<ScrollingDisplayLog>();
    ScrollingCaptureEnvironment environment;
};

} // namespace

// The capture's windows stand around the area as they should; a click on a pill starts synthetic
// wheel turns over the other application's page, and the pointer is put back after each.
TEST_P(ScrollingCaptureX11Test, AutoScrollingFromAPillStitchesTheWholePage)
{
    ASSERT_TRUE(xdotool(pointerTo(QPoint(1700, 950))));
    ScrollingCaptureSession session(area, ScrollingCaptureEnvironment::current());
    RunningScrollingCapture running(session);
    QWidget* pill = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pill = shownWindow(horizontal() ? QStringLiteral("HorizontalAutoScrollPill") : QStringLiteral("AutoScrollPill"));
        return pill && shownWindow(QStringLiteral("PausedHint"));
    })) << "no pill, or no paused hint while the pointer is away";
    expectWindowsAroundTheArea();

    const QPoint onPill = pill->geometry().center();
    ASSERT_TRUE(xdotool(pointerTo(onPill) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    // The preview, a third of the area wide, stands right of it with their bottoms level.
    QWidget* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = shownWindow(QStringLiteral("ScrollingPreview"))); }));
    const QRect a = app->area();
    EXPECT_EQ(preview->x(), a.x() + a.width() + 8);
    EXPECT_EQ(preview->y() + preview->height(), a.y() + a.height());
    EXPECT_NEAR(preview->width(), a.width() / 3.0, 1);
    ASSERT_TRUE(running.waitDone());

    expectWholePage(running.result());
    EXPECT_EQ(QCursor::pos(), onPill) << "the pointer is put back after every scroll";
    for (const QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString() << " is still shown";
}

// The user turns the wheel over the page; Return ends the capture.
TEST_P(ScrollingCaptureX11Test, ScrollingByHandWithTheWheelStitchesTheWholePage)
{
    ASSERT_TRUE(xdotool(pointerTo(app->area().center())));
    ScrollingCaptureSession session(area, environment);
    RunningScrollingCapture running(session);
    ASSERT_TRUE(waitUntil([&] { return !display->warnings.isEmpty(); })) << "no first frame";

    // The preview has the whole page's proportions once the last lines are in.
    const QImage expected = wholePage();
    const auto previewLength = [&] { return horizontal() ? display->preview.width() : display->preview.height(); };
    const auto wholePageShown = [&] {
        const QImage& preview = display->preview;
        const int across = horizontal() ? preview.height() : preview.width();
        const double ratio = horizontal() ? double(expected.width()) / expected.height()
                                          : double(expected.height()) / expected.width();
        return across > 0 && std::abs(previewLength() - across * ratio) <= 1;
    };
    // A quick hand turns the wheel a few clicks at a time and goes on once the preview has shown
    // them. Turned on regardless, it outruns the frames whenever a busy machine holds the capture
    // up, and the capture can only ask it to scroll back.
    constexpr int clicksAtATime = 3;
    const int clicks = ScrollPageApp::pageLines / ScrollPageApp::pixelsPerClick + 10;
    for (int turned = 0; turned < clicks && !wholePageShown(); turned += clicksAtATime) {
        const int shown = previewLength();
        QProcess wheel;
        wheel.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("--repeat"),
                                                QString::number(clicksAtATime), QStringLiteral("--delay"),
                                                QStringLiteral("80"), horizontal() ? QStringLiteral("7") : QStringLiteral("5")});
        ASSERT_TRUE(wheel.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return wheel.state() == QProcess::NotRunning; }));
        ASSERT_TRUE(waitUntil([&] { return previewLength() > shown || wholePageShown(); }))
            << "the preview did not grow after " << turned + clicksAtATime << " clicks";
    }
    ASSERT_TRUE(waitUntil(wholePageShown)) << "the end of the page was not stitched";
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(running.waitDone());

    expectWholePage(running.result());
    EXPECT_EQ(display->autoScrolling, std::nullopt);
    EXPECT_TRUE(display->pillsHidden);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ScrollingCaptureX11Test,
                         ::testing::Values(Direction::vertical, Direction::horizontal),
                         [](const ::testing::TestParamInfo<Direction>& info) {
                             return info.param == Direction::vertical ? "Down" : "Sideways";
                         });

// Without a compositing manager a see-through window reaches the screen black. The dim shows the
// screen as it was, darkened, around an area whose page stays live; the windows around this narrow
// area stand on the dim, where their clear corners and the room between their capsules show it.
class ScrollingCaptureWithoutCompositorX11Test : public ::testing::Test {
protected:
    static constexpr QRect inQt{880, 400, 80, 200};

    void SetUp() override
    {
        ASSERT_FALSE(platform::DesktopCompositing::isActive()) << "the test desktop runs a compositing manager";
        other = ExternalTestWindow::open(QRect(100, 100, 1600, 800), page);
        ASSERT_TRUE(other);
        ASSERT_TRUE(waitForRootPixel(QPoint(900, 500), page));
        ASSERT_TRUE(xdotool(pointerTo(QPoint(1850, 1000))));
        ScrollingCaptureEnvironment environment = ScrollingCaptureEnvironment::current();
        environment.makeDisplay = [this](Rect area, ScrollingCaptureDisplay::Actions actions) {
            auto shown = std::make_unique<ScrollingCaptureWindows>(area, std::move(actions));
            windows = shown.get();
            return shown;
        };
        session = std::make_unique<ScrollingCaptureSession>(fromQtRect(QRectF(inQt), platform::Screens::primaryHeight()),
                                                            std::move(environment));
        running = std::make_unique<RunningScrollingCapture>(*session);
        ASSERT_TRUE(waitUntil([&] { return (hint = shownWindow(QStringLiteral("PausedHint"))); }));
        const QRect h = hint->geometry();
        // Read once the windows stand: a pixel waited for could be caught while one is not painted.
        ASSERT_TRUE(waitUntil([&] { return near(rootPixel(QPoint(h.left() + 8, h.center().y())), Qt::black); }))
            << "the hint did not come up";
        QTest::qWait(300);
    }

    void TearDown() override
    {
        if (!session)
            return;
        session->finish(true);
        EXPECT_TRUE(running->waitDone());
    }

    static bool near(const QColor& c, const QColor& expected)
    {
        return std::abs(c.red() - expected.red()) <= 2 && std::abs(c.green() - expected.green()) <= 2
            && std::abs(c.blue() - expected.blue()) <= 2;
    }

    struct Case {
        const char* name;
        QPoint at;
        QColor expected;
    };

    static void expectPixels(std::initializer_list<Case> cases)
    {
        for (const auto& c : cases)
            EXPECT_TRUE(near(rootPixel(c.at), c.expected)) << c.name << ": " << rootPixel(c.at).name().toStdString();
    }

    const QColor page{200, 160, 120};
    const QColor dimmed{page.red() * 6 / 10, page.green() * 6 / 10, page.blue() * 6 / 10};
    std::unique_ptr<ExternalTestWindow> other;
    std::unique_ptr<ScrollingCaptureSession> session;
    std::unique_ptr<RunningScrollingCapture> running;
    ScrollingCaptureWindows* windows = nullptr;
    QWidget* hint = nullptr;
};

// The paused hint, wider than this narrow area, is a capsule whose cut corners show the dim beside
// the area.
TEST_F(ScrollingCaptureWithoutCompositorX11Test, TheDimDarkensTheScreenAndTheHintIsACapsule)
{
    const QRect h = hint->geometry();
    ASSERT_GT(h.width(), inQt.width() + 40) << "the hint must reach past the area for its corners to lie on the dim";
    expectPixels({
        {"the dim beside the area", QPoint(500, 300), dimmed},
        {"the page in the area", QPoint(inQt.center().x(), inQt.top() + 5), page},
        {"the hint's top-left corner", h.topLeft() + QPoint(3, 3), dimmed},
        {"the hint's bottom-right corner", h.bottomRight() - QPoint(3, 3), dimmed},
        {"the hint's padding", QPoint(h.center().x() - inQt.width(), h.top()), dimmed},
    });
}

// Cancel and Done stand apart on the bar, and each pill is a capsule in a padding: the light
// capsules show, and around and between them lies the dim.
TEST_F(ScrollingCaptureWithoutCompositorX11Test, TheBarAndThePillsAreTheirCapsules)
{
    auto* bar = qobject_cast<ScrollingBar*>(shownWindow(QStringLiteral("ScrollingBar")));
    auto* pill = qobject_cast<AutoScrollPill*>(shownWindow(QStringLiteral("AutoScrollPill")));
    auto* sideways = qobject_cast<AutoScrollPill*>(shownWindow(QStringLiteral("HorizontalAutoScrollPill")));
    ASSERT_TRUE(bar && pill && sideways);
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect b = bar->geometry(), cancel = global(bar->cancelButton()), done = global(bar->doneButton());
    const QRect p = global(pill->pill()), s = global(sideways->pill());
    ASSERT_FALSE(b.intersects(inQt) || p.intersects(inQt) || s.intersects(inQt)) << "all must stand on the dim";
    const QColor light(229, 229, 229);
    expectPixels({
        {"the bar's top-left corner", b.topLeft() + QPoint(1, 1), dimmed},
        {"between Cancel and Done", QPoint((cancel.right() + done.left()) / 2, cancel.center().y()), dimmed},
        {"Cancel's top-left corner", cancel.topLeft() + QPoint(2, 2), dimmed},
        {"Done's bottom-right corner", done.bottomRight() - QPoint(2, 2), dimmed},
        {"Done's capsule", QPoint(done.left() + 6, done.center().y()), light},
        {"the pill's padding", pill->geometry().topLeft() + QPoint(1, 1), dimmed},
        {"the pill's top-left corner", p.topLeft() + QPoint(2, 2), dimmed},
        {"the pill's capsule", QPoint(p.left() + 6, p.center().y()), light},
        {"the sideways pill's bottom-right corner", s.bottomRight() - QPoint(2, 2), dimmed},
        {"the sideways pill's capsule", QPoint(s.center().x(), s.top() + 5), light},
    });
}

// A warning that comes puts its capsule above Cancel and Done: it shows, with the dim around it.
TEST_F(ScrollingCaptureWithoutCompositorX11Test, AWarningShowsAsACapsuleAboveTheButtons)
{
    auto* bar = qobject_cast<ScrollingBar*>(shownWindow(QStringLiteral("ScrollingBar")));
    ASSERT_TRUE(bar && windows);
    windows->setWarning(QStringLiteral("Scroll back down to continue"));
    const auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    ASSERT_TRUE(waitUntil([&] { return bar->warningCapsule()->isVisible(); }));
    const QRect warning = global(bar->warningCapsule());
    const QColor orange(255, 149, 0);
    ASSERT_TRUE(waitUntil([&] { return near(rootPixel(QPoint(warning.left() + 4, warning.center().y())), orange); }))
        << "the warning did not come up: " << rootPixel(QPoint(warning.left() + 4, warning.center().y())).name().toStdString();
    QTest::qWait(300);
    const QRect cancel = global(bar->cancelButton());
    expectPixels({
        {"the warning's top-left corner", warning.topLeft() + QPoint(1, 1), dimmed},
        {"beside the warning", QPoint(bar->geometry().left() + 1, warning.center().y()), dimmed},
        {"between the warning and Cancel", QPoint(cancel.left() + 16, (warning.bottom() + cancel.top()) / 2), dimmed},
    });
}
