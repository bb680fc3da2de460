// ctest-labels: unit
#include "Quillmark/Capture/CaptureSource.h"
#include "Quillmark/Shared/CaptureScreens.h"
#include "support/SystemApplications.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// A settings entry that runs this program, and the application whose windows have the class
// given, which its program does not tell.
const QString systemApplications = test::installSystemApplications({
    {"ua.example.Painter-settings", "Name=Painter Settings\nExec=" + test::ownProgram() + " --preferences\n"},
    {"ua.example.Painter", "Name=Painter\nExec=/bin/true\nStartupWMClass=PainterWindow\n"},
});

TEST(CaptureScreensTest, ActiveScreenIsTheFirstWhoseFrameContainsThePointer)
{
    // Two screens side by side: the first covers x 0 to 1920, the second x 1920 to 3200. Visible
    // frames and identifiers stay empty because the choice rests on the frames.
    const std::vector<platform::Screen> screens{
        {.frame = Rect(0, 0, 1920, 1080), .visibleFrame = {}, .backingScaleFactor = 1, .identifier = {}},
        {.frame = Rect(1920, 0, 1280, 1024), .visibleFrame = {}, .backingScaleFactor = 2, .identifier = {}},
    };
    EXPECT_EQ(CaptureScreens::activeScreenFrame(Point{2000, 500}, screens), screens[1].frame);
    // The shared edge belongs to the screen on the right, whose minimum edge it is.
    EXPECT_EQ(CaptureScreens::activeScreenFrame(Point{1920, 500}, screens), screens[1].frame);
    // A pointer outside every frame falls back to the first screen. With no screens at all there
    // is nothing to fall back to, and the result is the zero rectangle.
    EXPECT_EQ(CaptureScreens::activeScreenFrame(Point{-5, -5}, screens), screens[0].frame);
    EXPECT_EQ(CaptureScreens::activeScreenFrame(Point{1, 1}, {}), Rect::zero());
}

TEST(CaptureSourceTest, FrontmostApplicationNamesItsFrontWindowButNeverThisProcess)
{
    const platform::RunningApplication editor{.pid = 42,
                                              .localizedName = QStringLiteral("Editor"),
                                              .desktopEntryID = QStringLiteral("org.example.Editor"),
                                              .desktopFilePath = QStringLiteral("/usr/share/applications/e.desktop"),
                                              .executablePath = {}};
    // The list runs from front to back. Window 1 is in front but belongs to process 7, so it has
    // to be passed over; of the editor's two windows the nearer one, notes.txt, gives the title.
    const std::vector<WindowInfo> windows{
        {.id = 1, .pid = 7, .frame = {}, .owner = QStringLiteral("Other"), .title = QStringLiteral("Other"), .identity = {}},
        {.id = 2, .pid = 42, .frame = {}, .owner = QStringLiteral("Editor"), .title = QStringLiteral("notes.txt"), .identity = {}},
        {.id = 3, .pid = 42, .frame = {}, .owner = QStringLiteral("Editor"), .title = QStringLiteral("behind"), .identity = {}},
    };
    // The last argument is the id of the capturing process. 1000 matches none of the windows, so
    // nothing is excluded here.
    const auto source = CaptureSource::frontmost(editor, windows, 1000);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->app, QStringLiteral("Editor"));
    EXPECT_EQ(source->window, QStringLiteral("notes.txt"));
    EXPECT_EQ(source->bundleID, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(source->bundleURL, QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/e.desktop")));

    // An application with no window in the list still counts as a source; only its window title
    // stays empty.
    const auto windowless = CaptureSource::frontmost(editor, {windows[0]}, 1000);
    ASSERT_TRUE(windowless);
    EXPECT_EQ(windowless->window, QString());

    // Passing 42 as the own process id makes the editor the capturing program itself, which is no
    // source. Having no frontmost application gives none either.
    EXPECT_FALSE(CaptureSource::frontmost(editor, windows, 42));
    EXPECT_FALSE(CaptureSource::frontmost(std::nullopt, windows, 1000));
}

} // namespace

// The window carries this test's own process id, and the settings entry installed above runs this
// very program, so a lookup by process would lead to the wrong application. The window class
// PainterWindow matches the StartupWMClass of the other entry and has to win. The application id
// is left empty so that the class must decide.
TEST(CaptureSourceTest, APickedWindowNamesTheApplicationItsWindowSaysItBelongsTo)
{
    const WindowInfo window{.id = 1,
                            .pid = int32_t(QCoreApplication::applicationPid()),
                            .frame = {},
                            .owner = QStringLiteral("Painter"),
                            .title = QStringLiteral("picture.png"),
                            .identity = {.applicationID = {}, .wmInstance = QStringLiteral("painter"),
                                         .wmClass = QStringLiteral("PainterWindow")}};
    const AppMetadata source = CaptureSource::metadata(window);
    EXPECT_EQ(source.bundleID, QStringLiteral("ua.example.Painter"));
    EXPECT_EQ(source.bundleURL, QUrl::fromLocalFile(systemApplications + QStringLiteral("/ua.example.Painter.desktop")));
}
