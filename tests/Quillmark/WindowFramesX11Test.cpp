// ctest-labels: x11
// Runs on a private X server under real window managers, with and without their compositors: what
// the user sees as a window is highlighted and captured, never the invisible borders of a frame nor
// the see-through margin a window that draws its own frame keeps for its shadow.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/DropShadow.h"
#include "CaptureKit/Screenshotter.h"
#include "Platform/Defaults.h"
#include "Platform/DesktopCompositing.h"
#include "Platform/X11/ShmScreenGrabber.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/OverlaysOnScreen.h"
#include "support/TestEnvironment.h"
#include "support/TestWindowManager.h"
#include "support/X11TestWindow.h"

#include <QCoroTask>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const bool started = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}});

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void moveTo(QPoint p) { xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }

std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connect()
{
    return {xcb_connect(nullptr, nullptr), &xcb_disconnect};
}

// _NET_FRAME_EXTENTS as the window manager set them on `window`: what its frame shows around it.
std::optional<QMargins> frameExtents(xcb_window_t window)
{
    const auto c = connect();
    const char name[] = "_NET_FRAME_EXTENTS";
    auto* atom = xcb_intern_atom_reply(c.get(), xcb_intern_atom(c.get(), 0, sizeof name - 1, name), nullptr);
    auto* reply = atom ? xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr)
                       : nullptr;
    std::optional<QMargins> extents;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        extents = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    std::free(atom);
    return extents;
}

// The smallest rectangle holding every pixel of `around` that differs between the two pictures.
QRect changedArea(const QImage& before, const QImage& after, const QRect& around)
{
    QRect changed;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    return changed;
}

// Whether `picture` holds the window up to its edges: opaque in the middle of each of them.
bool opaqueToTheEdges(const QImage& picture, const QRect& window)
{
    const QPoint c = window.center();
    for (const QPoint p : {QPoint(window.left(), c.y()), QPoint(window.right(), c.y()), QPoint(c.x(), window.top()),
                           QPoint(c.x(), window.bottom())})
        if (picture.pixelColor(p).alpha() != 255)
            return false;
    return true;
}

class WindowFramesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        settings->reset();
        settings->modify([](CaptureSettings& s) {
            s.windowShadow = true;
            s.windowOnWallpaper = false;
        });
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        coordinator->services().present = [this](const CaptureError& error) { errors.append(error.message); };
        coordinator->services().toast = [](const QString&, const QString&) {};
        coordinator->services().playSound = [](Sounds::Event) {};
        history.removeAll();
    }

    void TearDown() override
    {
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitUntil([this] { return !coordinator->isBusy(); });
        coordinator.reset();
    }

    QImage screen()
    {
        // Whatever the compositor still has to show of the last change shows first.
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
        auto image = (*grabber)->grab(QRect(0, 0, 1920, 1080));
        return image ? image->copy() : QImage();
    }

    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    QStringList errors;
    std::expected<std::unique_ptr<platform::x11::ShmScreenGrabber>, QString> grabber =
        platform::x11::ShmScreenGrabber::connect();
};

} // namespace

TEST_F(WindowFramesX11Test, TheHighlightAndThePictureCoverTheVisibleWindowOnly)
{
    ASSERT_TRUE(grabber);
    const struct {
        const char* program;
        QStringList arguments;
        bool compositing;
    } managers[] = {
        {"xfwm4", {QStringLiteral("--compositor=on"), QStringLiteral("--sm-client-disable")}, true},
        {"xfwm4", {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")}, false},
        // Its compositing frames are larger than what they show, by borders that hold its shadow.
        {"metacity", {QStringLiteral("--compositor=xrender"), QStringLiteral("--sm-disable")}, true},
        {"metacity", {QStringLiteral("--no-composite"), QStringLiteral("--sm-disable")}, false},
    };
    const struct {
        const char* name;
        QMargins seeThrough;
    } windows[] = {
        {"a plain window", {}},
        // As a GTK header-bar window has it: a different width on each side.
        {"a window that draws its own frame", QMargins(26, 23, 22, 29)},
    };
    const QColor color(40, 170, 70);
    for (const auto& manager : managers) {
        const QString program = QString::fromLatin1(manager.program);
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            ADD_FAILURE() << manager.program << " is not installed";
            continue;
        }
        TestWindowManager windowManager;
        ASSERT_TRUE(windowManager.start(program, manager.arguments)) << manager.program;
        if (manager.compositing) {
            ASSERT_TRUE(waitUntil([] { return platform::DesktopCompositing::isActive(); })) << manager.program;
            // It owns its selection a moment before it has taken the windows over.
            waitUntil([] { return false; }, std::chrono::milliseconds(300));
        }
        for (const auto& kind : windows) {
            SCOPED_TRACE(testing::Message() << manager.program << " " << manager.arguments.front().toStdString() << ", "
                                            << kind.name);
            const bool selfFramed = !kind.seeThrough.isNull();
            const auto window = ExternalTestWindow::open(QRect(500, 300, 480, 320), color, QStringLiteral("Framed"),
                                                         kind.seeThrough);
            ASSERT_TRUE(window);
            // What the user sees, from what the window and its manager say: the window less its
            // margin, or the window with the frame its manager says it shows.
            QRect visible;
            ASSERT_TRUE(waitUntil([&] {
                const QRect client = window->clientArea();
                const auto extents = selfFramed ? std::optional(QMargins()) : frameExtents(window->windowID());
                if (!extents)
                    return false;
                visible = client.marginsRemoved(kind.seeThrough).marginsAdded(*extents);
                return rootPixel(client.marginsRemoved(kind.seeThrough).center()) == color;
            }));
            moveTo(visible.center());
            const QImage before = screen();

            coordinator->perform(AppCommand::captureWindow);
            ASSERT_TRUE(waitUntil([] { return overlaysOnScreen() == 1; }));
            moveTo(visible.center() + QPoint(1, 1));
            ASSERT_TRUE(waitUntil([&] { return rootPixel(visible.center()) != before.pixelColor(visible.center()); }))
                << "no highlight";
            // Near the window only: the card of the last capture may come and go in its corner.
            EXPECT_EQ(changedArea(before, screen(), visible.adjusted(-80, -80, 80, 80)), visible) << "the highlight";

            xdotool({QStringLiteral("click"), QStringLiteral("1")});
            ASSERT_TRUE(waitUntil([this] { return !coordinator->isBusy(); }));
            ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
            ASSERT_EQ(history.allMedia().size(), 1);
            const QImage shadowed(history.allMedia().front().url.toLocalFile());
            const QMargins shadow = DropShadow::margins(1);
            EXPECT_EQ(shadowed.size(), visible.size().grownBy(shadow)) << "the picture with its shadow";
            const QRect inShadowed(QPoint(shadow.left(), shadow.top()), visible.size());
            EXPECT_TRUE(opaqueToTheEdges(shadowed, inShadowed)) << "the shadow lies right around the window";
            EXPECT_LT(shadowed.pixelColor(0, 0).alpha(), 255);
            history.removeAll();

            const auto bare = QCoro::waitFor(Screenshotter::captureWindow(window->windowID(), false, 1));
            ASSERT_TRUE(bare) << bare.error().message.toStdString();
            EXPECT_EQ(bare->size(), visible.size()) << "the picture without its shadow";
            EXPECT_TRUE(opaqueToTheEdges(*bare, QRect(QPoint(0, 0), visible.size())));
            EXPECT_EQ(bare->pixelColor(window->clientArea().center() - visible.topLeft()), color);
        }
    }
}
