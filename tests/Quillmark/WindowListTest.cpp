// ctest-labels: x11
#include "Platform/DesktopInfo.h"
#include "Platform/WindowList.h"
#include "Quillmark/Selection/Backdrop.h"
#include "Quillmark/Selection/WindowInfo.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using platform::StackedWindow;

namespace {

// Checks how a stack of desktop windows becomes the list a user can pick from, and how pictures of
// the screens are cropped to a selection. Two tests feed hand-built stacks and plain images
// straight to that code; the other two open real windows on the X display and wait for them before
// looking. The two colours tell windows and screens apart. Window geometry from X counts y
// downwards while Rect here counts it upwards, so expected values are flipped by hand against the
// height of the screen.
const QColor red(220, 30, 40);
const QColor blue(20, 60, 200);

// The defaults describe a window that gets listed, so a test changes just the property it is
// about. A pid of std::nullopt stands for a window that names no process.
StackedWindow stacked(uint32_t id, QRect frame, std::optional<int32_t> pid = 4242)
{
    StackedWindow w;
    w.id = id;
    w.toplevel = id;
    w.frame = frame;
    w.pid = pid;
    w.viewable = true;
    w.title = QStringLiteral("T%1").arg(id);
    return w;
}

std::vector<uint32_t> idsOf(const std::vector<WindowInfo>& windows)
{
    std::vector<uint32_t> ids;
    for (const auto& w : windows)
        ids.push_back(w.id);
    return ids;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(WindowList, KeepsOnlyPickableWindowsOfOtherProcessesInStackOrder)
{
    const int32_t ownPID = 100;
    // Windows 1 to 3 mark the size limit: 40 × 40 is kept, while 39 in either direction is
    // dropped.
    std::vector<StackedWindow> stack{
        stacked(1, QRect(0, 0, 40, 40)),
        stacked(2, QRect(0, 0, 39, 100)),
        stacked(3, QRect(0, 0, 100, 39)),
        stacked(4, QRect(0, 0, 100, 100), ownPID),
        stacked(5, QRect(10, 20, 100, 100)),
        stacked(6, QRect(0, 0, 100, 100)),
        stacked(7, QRect(0, 0, 100, 100)),
        stacked(8, QRect(0, 0, 100, 100)),
        stacked(9, QRect(0, 0, 100, 100)),
        stacked(10, QRect(0, 0, 100, 100), std::nullopt),
    };
    // Indexes are one less than ids, so stack[4] is window 5. Half opacity keeps a window listed;
    // zero opacity, not being viewable or not being on the normal level drops windows 6, 7 and 8.
    // Window 9 loses its title and stays.
    stack[4].opacity = 0.5;
    stack[5].opacity = 0.0;
    stack[6].viewable = false;
    stack[7].normalLevel = false;
    stack[8].title.clear();

    // The callback hands over frames with y still counted downwards; the flip uses the height of
    // 1000, so window 5 at y 20 and 100 high ends up at 1000 - 20 - 100 = 880.
    const auto windows = WindowInfo::fromStack(
        stack, ownPID, 1000, [](const StackedWindow& w) { return Rect(w.frame.x(), w.frame.y(), w.frame.width(), w.frame.height()); },
        [](const StackedWindow&) { return QString(); });
    EXPECT_EQ(idsOf(windows), (std::vector<uint32_t>{1, 5, 9, 10}));
    EXPECT_EQ(windows[1], (WindowInfo{5, 4242, Rect(10, 880, 100, 100), QString(), QStringLiteral("T5"), {}}))
        << "the frame is flipped into y-up points";
    EXPECT_EQ(windows[2].title, QString());
    EXPECT_EQ(windows[3].pid, 0) << "a window that names no process is still listed";
}

TEST(WindowList, ListsExternalWindowsFrontToBackAndNeverOurs)
{
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/ua.example.TestPainter.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The desktop lists an entry only while its program is installed.
    entry.write("[Desktop Entry]\nType=Application\nName=Test Painter\nExec=" + QCoreApplication::applicationFilePath().toUtf8()
                + " %U\nStartupWMClass=PelmotTestWindow\n");
    entry.close();

    // Waiting for its pixels proves our own window is on the screen, so its absence from the list
    // below can't come from it not being shown yet.
    OwnTestWindow own(QRect(700, 300, 200, 200), red);
    ASSERT_TRUE(waitForRootPixel(QPoint(800, 400), red));
    const auto back = ExternalTestWindow::open(QRect(100, 100, 300, 200), red, QStringLiteral("Back window"));
    ASSERT_TRUE(back);
    const auto front = ExternalTestWindow::open(QRect(200, 150, 300, 200), blue, QStringLiteral("Front window"));
    ASSERT_TRUE(front);

    // The window manager stacks and lists a new window a moment after it shows; a loaded machine
    // can make that moment long.
    std::vector<WindowInfo> windows;
    std::vector<uint32_t> ids;
    // Each poll refills the outer lists, so after a timeout they still hold the last state seen,
    // and the checks below can tell a missing window from a wrong order.
    const bool stacked = waitUntil([&] {
        windows = WindowInfo::onScreen();
        ids = idsOf(windows);
        const auto frontAt = std::find(ids.begin(), ids.end(), front->windowID());
        const auto backAt = std::find(ids.begin(), ids.end(), back->windowID());
        return frontAt != ids.end() && backAt != ids.end() && frontAt < backAt;
    });
    // Looked up again because the lambda's iterators are its own; the asserts must pass before
    // frontAt is used as an index.
    const auto frontAt = std::find(ids.begin(), ids.end(), front->windowID());
    const auto backAt = std::find(ids.begin(), ids.end(), back->windowID());
    ASSERT_NE(frontAt, ids.end());
    ASSERT_NE(backAt, ids.end());
    EXPECT_TRUE(stacked) << "the newer window is listed first";
    EXPECT_EQ(std::find(ids.begin(), ids.end(), own.windowID()), ids.end());
    for (const auto& w : windows)
        EXPECT_NE(w.pid, int32_t(QCoreApplication::applicationPid()));

    // ids was built from windows in the same order, so a position in one is valid in the other.
    const WindowInfo& info = windows[std::size_t(frontAt - ids.begin())];
    EXPECT_EQ(info.pid, front->pid());
    EXPECT_EQ(info.title, QStringLiteral("Front window"));
    EXPECT_EQ(info.owner, QStringLiteral("Test Painter"));
    // The frame (y up) holds the client area, decorations around it.
    const QRect client = front->clientArea();
    EXPECT_TRUE(info.frame.contains(Rect(client.x(), 1080 - client.y() - client.height(), client.width(), client.height())));

    // The window manager activates the newest window: it is the frontmost application.
    ASSERT_TRUE(waitUntil([&] {
        const auto app = platform::DesktopInfo::frontmostApplication();
        return app && app->pid == front->pid();
    }));
    const auto app = platform::DesktopInfo::frontmostApplication();
    EXPECT_EQ(app->localizedName, QStringLiteral("Test Painter"));
    EXPECT_EQ(app->desktopEntryID, QStringLiteral("ua.example.TestPainter"));
    EXPECT_EQ(app->executablePath, QCoreApplication::applicationFilePath());
}

TEST(WindowList, BackdropsHoldEveryScreenAndCropTheSelection)
{
    const auto window = ExternalTestWindow::open(QRect(300, 400, 200, 100), blue);
    ASSERT_TRUE(window);
    const QRect client = window->clientArea();
    ASSERT_TRUE(waitForRootPixel(client.center(), blue));

    const auto backdrops = QCoro::waitFor(Backdrop::captureAll({}));
    ASSERT_EQ(backdrops.size(), 1u);
    EXPECT_EQ(backdrops[0].frame, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(backdrops[0].image.size(), QSize(1920, 1080));

    // The same area with y upwards: a client area at y 400 and 100 high would start at 1080 - 400
    // - 100 = 580.
    const Rect selection(client.x(), 1080 - client.y() - client.height(), client.width(), client.height());
    const auto cropped = Backdrop::crop(selection, backdrops);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(*cropped, solid(client.size(), blue));
}

TEST(WindowList, CropUsesTheBackdropUnderMostOfTheRectangle)
{
    QImage left = solid(QSize(200, 100), red);
    QImage right = solid(QSize(200, 100), blue);
    // Left: 100 × 50 points at 2 pixels per point; right: the screen beside it, same scale.
    const std::vector<Backdrop> backdrops{{Rect(0, 0, 100, 50), left}, {Rect(100, 0, 100, 50), right}};
    // At 2 pixels per point, the fractional case spans 20.4 to 60.6 pixels across, widened to 20
    // to 61, hence 41. The rectangle from 90 to 130 has 10 points on the left and 30 on the right,
    // so the right backdrop wins and gives 30 × 2 = 60 pixels.
    const struct {
        const char* name;
        Rect rect;
        std::optional<QSize> size;
        QColor color;
    } cases[] = {
        {"a whole screen at scale 2", Rect(0, 0, 100, 50), QSize(200, 100), red},
        {"fractional edges widen to whole pixels", Rect(10.2, 10.2, 20.1, 5.1), QSize(41, 11), red},
        {"mostly on the right: only the right part", Rect(90, 0, 40, 20), QSize(60, 40), blue},
        {"touching no backdrop", Rect(300, 300, 10, 10), std::nullopt, {}},
        {"only touching an edge", Rect(200, 0, 10, 10), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto image = Backdrop::crop(c.rect, backdrops);
        // Presence is compared first, so a case that expects no picture leaves the loop before its
        // empty size is read.
        ASSERT_EQ(image.has_value(), c.size.has_value()) << c.name;
        if (!image)
            continue;
        EXPECT_EQ(image->size(), *c.size) << c.name;
        EXPECT_EQ(image->pixelColor(0, 0), c.color) << c.name;
    }
    EXPECT_FALSE(Backdrop::crop(Rect(0, 0, 10, 10), {}));

    // Rows count from the top of the picture: the top strip of a screen is its first rows.
    QImage striped = solid(QSize(100, 50), blue);
    for (int x = 0; x < 100; ++x)
        striped.setPixelColor(x, 0, red);
    // With y upwards, 49 to 50 is the topmost point of a screen 50 high; without the flip the crop
    // would take the last row, which is blue.
    const auto top = Backdrop::crop(Rect(0, 49, 100, 1), {{Rect(0, 0, 100, 50), striped}});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->pixelColor(50, 0), red);
}
