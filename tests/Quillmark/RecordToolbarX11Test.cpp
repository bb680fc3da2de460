// ctest-labels: x11
// The record toolbar on a real overlay: typed keys and clicks travel through the X server, where
// Return is grabbed for the whole screen while the area is chosen.
#include "CaptureHistory/CaptureHistoryStore.h"
#include "Platform/Defaults.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Recording/RecordToolbar.h"
#include "Quillmark/Recording/RecordingSession.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/OverlayWindow.h"
#include "Quillmark/Shared/ArrowPopover.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Tests the way from real input to a recording request: xdotool sends keys and clicks, the
// coordinator's overlay and toolbar react, and a replaced session factory notes the area and
// format in `requests`. Input arrives asynchronously, so the steps wait for a visible effect, such
// as focus or a field's text, before sending the next one. The fixture's tests begin with
// chooseArea(), since the toolbar needs an area to work on. The last test does without the
// coordinator and checks where a toolbar's settings popover lands and what shows through its
// margin. The server is started during static initialisation, and `oneScreen` tells the tests
// whether that worked.
const bool oneScreen = startPrivateXServer(QSize(1920, 1080), {{QRect(0, 0, 1920, 1080)}});

// Returns when the xdotool process has ended, which doesn't mean that the application has handled
// the events. Callers wait for the result themselves.
void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

// Takes a point in screen coordinates. Move and click go to one xdotool run, so they can't change
// places.
void clickAt(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

// A session that only remembers what it was asked to record.
class NoteTakingSession final : public RecordingSession {
public:
    bool isRunning() const override { return false; }
    bool isPaused() const override { return false; }
    bool cameraOn() const override { return false; }
    bool gif() const override { return false; }
    std::optional<double> elapsed() const override { return std::nullopt; }
    // Does nothing and finishes with false. The request was already noted by the factory in SetUp,
    // before this object was made.
    QCoro::Task<bool> start(std::unique_ptr<ArmedSound>) override { co_return false; }
    QCoro::Task<void> stop() override { co_return; }
    void togglePause() override {}
    QCoro::Task<void> cancel() override { co_return; }
    QCoro::Task<void> restart() override { co_return; }
    void toggleCamera() override {}
};

// The area is in the selection's coordinates, where y grows upwards from the bottom of the screen.
struct Request {
    Rect area;
    bool gif;
};

class RecordToolbarX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(oneScreen);
        settings = std::make_unique<SettingsStore>(platform::Defaults::standard());
        // The standard defaults are shared between tests, so what an earlier one stored is cleared
        // first.
        settings->reset();
        // With this on, an area from before could be waiting when the overlay opens, and the tests
        // need to drag out their own.
        settings->modify([](CaptureSettings& s) { s.rememberLastRecordingArea = false; });
        coordinator = std::make_unique<CaptureCoordinator>(*settings, history);
        // Must be in place before recordScreen is performed, so that a request ends in `requests`
        // and not in a real recording.
        coordinator->services().makeRecordingSession = [this](Rect area, bool gif, std::optional<AppMetadata>, RecordingHost) {
            requests.push_back({area, gif});
            return RecordingSession::make<NoteTakingSession>();
        };
    }

    void TearDown() override
    {
        // Leaves the overlay if it is still open, and the wait lets the coordinator finish before
        // it is destroyed.
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        waitUntil([this] { return !coordinator->isBusy(); });
        // Ends the coordinator while `requests`, which its factory writes to, still exists.
        coordinator.reset();
    }

    // Opens the recording overlay and drags out an area from (400, 300) to (1400, 900) on screen.
    RecordToolbar* chooseArea()
    {
        coordinator->perform(AppCommand::recordScreen);
        RecordToolbar* toolbar = nullptr;
        // The overlay is looked up again on each try, because it appears some time after the
        // command.
        const bool shown = waitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* overlay = qobject_cast<OverlayWindow*>(widget); overlay && overlay->isVisible())
                    toolbar = qobject_cast<RecordToolbar*>(overlay->toolbar());
            return toolbar != nullptr;
        });
        if (!shown)
            return nullptr;
        // One run holds the whole drag, with a stop halfway at (900, 600), so the pointer moves in
        // steps while the button is down.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("mousedown"),
                 QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("600"),
                 QStringLiteral("mousemove"), QStringLiteral("1400"), QStringLiteral("900"), QStringLiteral("mouseup"),
                 QStringLiteral("1")});
        // 1400 - 400 = 1000, so this width means that the end of the drag has arrived; at the
        // halfway point it would be 500.
        if (!waitUntil([&] { return toolbar->isVisible() && toolbar->widthField()->text() == QStringLiteral("1000"); }))
            return nullptr;
        return toolbar;
    }

    static QPoint centre(const QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

    // Declared before the coordinator that is given a reference to it, so it is destroyed later.
    CaptureHistoryStore history;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<CaptureCoordinator> coordinator;
    std::vector<Request> requests;
};

} // namespace

TEST_F(RecordToolbarX11Test, RecordGIFRowStartsAGIFRecordingOfTheArea)
{
    RecordToolbar* toolbar = chooseArea();
    ASSERT_NE(toolbar, nullptr);
    clickAt(centre(toolbar->findChild<QPushButton*>(QStringLiteral("recordGIF"))));
    ASSERT_TRUE(waitUntil([this] { return !requests.empty(); }));
    EXPECT_TRUE(requests[0].gif);
    // 1400 - 400 by 900 - 300.
    EXPECT_EQ(requests[0].area.size, (Size{1000, 600}));
}

TEST_F(RecordToolbarX11Test, ReturnInASizeFieldResizesAndTheNextReturnRecordsAVideo)
{
    RecordToolbar* toolbar = chooseArea();
    ASSERT_NE(toolbar, nullptr);
    clickAt(centre(toolbar->widthField()));
    // Without focus in the field, the typed keys would go elsewhere.
    ASSERT_TRUE(waitUntil([&] { return toolbar->widthField()->hasFocus(); }));
    // Selects the old text, so that 640 replaces it and isn't added to it.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("640")});
    ASSERT_TRUE(waitUntil([&] { return toolbar->widthField()->text() == QStringLiteral("640"); }));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The first Return must also give up the focus, or the second would be taken by the field
    // again.
    ASSERT_TRUE(waitUntil([&] { return !toolbar->widthField()->hasFocus(); }));
    EXPECT_TRUE(requests.empty()) << "the typed size is applied, nothing recorded yet";
    EXPECT_EQ(toolbar->heightField()->text(), QStringLiteral("600"));

    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([this] { return !requests.empty(); }));
    EXPECT_FALSE(requests[0].gif);
    EXPECT_EQ(requests[0].area.size, (Size{640, 600}));
    // The drag began 300 below the top of the screen, which is 1080 - 300 = 780 counted from the
    // bottom.
    EXPECT_EQ(requests[0].area.maxY(), 1080 - 300) << "the top edge stayed";
}

TEST_F(RecordToolbarX11Test, SpaceAndTheArrowsInASizeFieldAreTyped)
{
    RecordToolbar* toolbar = chooseArea();
    ASSERT_NE(toolbar, nullptr);
    QLineEdit* width = toolbar->widthField();
    clickAt(centre(width));
    ASSERT_TRUE(waitUntil([&] { return width->hasFocus(); }));
    // Kept to show that the arrow keys below move the text cursor and not the toolbar.
    const QRect placed = toolbar->geometry();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("64")});
    // From "64", Left puts the cursor between the digits, Up changes nothing in a one-line field,
    // 0 makes "604", and Home and space put a blank in front.
    for (const char* key : {"Left", "Up", "0", "Home", "space"})
        xdotool({QStringLiteral("key"), QString::fromLatin1(key)});
    EXPECT_TRUE(waitUntil([&] { return width->text() == QStringLiteral(" 604"); })) << width->text().toStdString();
    EXPECT_TRUE(toolbar->isVisible()) << "the area is still there, not given up for window picking";
    EXPECT_EQ(toolbar->geometry(), placed) << "and not moved";

    // Return brings back the selection's own width instead of applying " 604", and starts no
    // recording.
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return width->text() == QStringLiteral("1000"); })) << width->text().toStdString();
    EXPECT_TRUE(requests.empty());
}

// The settings popover points at the toolbar from above, or from below when the screen has no
// room above it, and never covers it. Without a compositing manager (this server has none) its
// clear margin is cut out, so what lies beneath shows there rather than black.
TEST(RecordSettingsPopover, OpensBelowAToolbarWithNoRoomAboveAndPointsAtIt)
{
    ASSERT_TRUE(oneScreen);
    const QColor red(220, 30, 40);
    // A red window over the whole screen gives the margin a known colour to let through. It must
    // be painted before the toolbar opens, hence the wait for a pixel.
    const auto beneath = ExternalTestWindow::open(QRect(0, 0, 1920, 1080), red);
    ASSERT_TRUE(beneath && waitForRootPixel(QPoint(5, 5), red));
    QTemporaryDir folder;
    platform::Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    SettingsStore store(defaults);
    AllInOneModel model;
    model.settings = &store;
    model.setRect(Rect(100, 100, 640, 480));

    // At y 20 there are only 20 pixels above the toolbar, so the popover must go below; at 700
    // there is room above.
    const struct {
        int toolbarTop;
        ArrowPopover::Side side;
    } cases[] = {{20, ArrowPopover::Side::below}, {700, ArrowPopover::Side::above}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "toolbar at y " << c.toolbarTop);
        RecordToolbar toolbar(model);
        toolbar.move(800, c.toolbarTop);
        toolbar.show();
        // Moving and showing a window take effect later, and the click position is worked out from
        // where it really is.
        ASSERT_TRUE(waitUntil([&] { return toolbar.isVisible() && toolbar.geometry().topLeft() == QPoint(800, c.toolbarTop); }));
        auto* button = toolbar.findChild<QToolButton*>(QStringLiteral("settings"));
        clickAt(button->mapToGlobal(button->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return toolbar.settingsPopover() && toolbar.settingsPopover()->isVisible(); }));
        auto* popover = qobject_cast<ArrowPopover*>(toolbar.settingsPopover());
        ASSERT_NE(popover, nullptr);
        // In screen coordinates, like the popover's geometry, so the two can be compared.
        const QRect bar(toolbar.mapToGlobal(QPoint(0, 0)), toolbar.size());
        const QRect plate = popover->geometry();
        EXPECT_EQ(popover->side(), c.side);
        EXPECT_FALSE(plate.intersects(bar)) << "covers the toolbar";
        const QPoint tip = popover->mapToGlobal(popover->arrowTip());
        EXPECT_EQ(tip.x(), button->mapToGlobal(QPoint(button->width() / 2, 0)).x()) << "the settings button's middle";
        // The tip lies just outside the toolbar: on the first row under it, or on the last row
        // above it, which is 699 for a toolbar at 700. The height is added by hand because
        // QRect::bottom() is one less than top() + height().
        EXPECT_EQ(tip.y(), c.side == ArrowPopover::Side::below ? bar.top() + bar.height() : bar.top() - 1);
        // Past the plate's rounded corner on the arrow's side, and beside the arrow.
        const QPoint corner = c.side == ArrowPopover::Side::below ? plate.topLeft() : plate.bottomLeft();
        // Waits, because the corner may be drawn a little after the popover counts as visible.
        EXPECT_TRUE(waitForRootPixel(corner, red, 3000)) << "the corner shows " << rootPixel(corner).name().toStdString();
        popover->close();
        // The popover must be gone before this round's toolbar is destroyed and the next one is
        // made.
        ASSERT_TRUE(waitUntil([&] { return !toolbar.settingsPopover(); }));
    }
}
