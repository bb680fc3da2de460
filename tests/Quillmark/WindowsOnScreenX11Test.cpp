// ctest-labels: x11
// Runs on a private X server with openbox, one monitor of the size and at the density that
// PELMOT_TEST_SCREEN names ("1920x1080@192": 192 dots per inch, two device pixels to a point);
// tests/CMakeLists.txt runs it once for every screen users have. Qt reads the density once, at its
// start, so each screen is a run of its own. What depends on the density besides our windows'
// fit, the name of a capture, is checked here too.
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "AnnotateEditor/BottomBar.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureKit/SavedAreaList.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "CaptureHistoryUI/HistoryPanel.h"
#include "Platform/AlertLayout.h"
#include "Platform/Defaults.h"
#include "Platform/ScreenFit.h"
#include "Quillmark/Capture/CaptureCoordinator.h"
#include "Quillmark/Capture/CaptureServices.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Onboarding/SystemIntegration.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "RecordingKit/VideoEditor.h"
#include "RecordingKit/VideoEditorController.h"
#include "support/MediaProbe.h"
#include "support/ScriptedOverlay.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

struct Desktop {
    QSize size{1920, 1080};
    int dpi = 96;
};

Desktop desktopUnderTest()
{
    Desktop desktop;
    const QRegularExpressionMatch given = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)$"))
                                              .match(QString::fromLocal8Bit(std::getenv("PELMOT_TEST_SCREEN")));
    if (given.hasMatch())
        desktop = {QSize(given.captured(1).toInt(), given.captured(2).toInt()), given.captured(3).toInt()};
    return desktop;
}

const Desktop desktop = desktopUnderTest();

// The desktop is made once, before the application exists; a helper this program starts (the
// video editor's player) shares it.
bool makeDesktop()
{
    constexpr const char* made = "PELMOT_TEST_SCREEN_MADE";
    if (std::getenv(made))
        return true;
    if (!startPrivateXServer(desktop.size, {{QRect(QPoint(), desktop.size)}}))
        return false;
    setenv(made, "1", 1);
    const QString dpi = QStringLiteral("echo 'Xft.dpi: %1' | xrdb -merge").arg(desktop.dpi);
    if (std::system(dpi.toLocal8Bit().constData()) != 0 || std::system("openbox --sm-disable >/dev/null 2>&1 &") != 0)
        return false;
    // Openbox names itself on the root window once it manages the screen.
    for (int i = 0; i < 200; ++i) {
        if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") == 0)
            return true;
        usleep(50000);
    }
    return false;
}

const bool started = makeDesktop();

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The window as the window manager framed it: a frame reported, and the window at rest.
bool framed(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle && handle->isExposed() && !handle->frameMargins().isNull()
        && animationsAtRest(window);
}

::testing::AssertionResult inside(const QRect& rect, const char* what)
{
    if (available().contains(rect))
        return ::testing::AssertionSuccess();
    const QRect a = available();
    return ::testing::AssertionFailure() << what << " at " << rect.x() << "," << rect.y() << " " << rect.width() << "×"
                                         << rect.height() << " leaves the available area " << a.x() << "," << a.y()
                                         << " " << a.width() << "×" << a.height();
}

// Where the window is framed and at rest, its frame and `control` lie inside the available area.
::testing::AssertionResult fits(QWidget& window, const QWidget* control)
{
    if (!waitUntil([&] { return framed(window) && available().contains(window.frameGeometry()); }))
        return inside(window.frameGeometry(), "the window's frame");
    if (control && !available().contains(QRect(control->mapToGlobal(QPoint()), control->size())))
        return inside(QRect(control->mapToGlobal(QPoint()), control->size()), "its last controls");
    return ::testing::AssertionSuccess();
}

class WindowsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started) << "the private desktop did not start";
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), desktop.dpi / 96.0);
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), desktop.size * 96 / desktop.dpi);
    }

    platform::Defaults& defaults = platform::Defaults::standard();
    ShortcutStore shortcuts{defaults};
};

} // namespace

// Every pane, the tallest ones first among them, stands on the screen with the window, and a pane
// taller than the room left scrolls instead of being squeezed or cut.
TEST_F(WindowsOnScreen, EverySettingsPaneFitsAndScrollsWhereItIsTallerThanTheScreen)
{
    SettingsStore settings(defaults);
    CloudStore cloud;
    SettingsWindow::Services services;
    services.ocrLanguages = QtFuture::makeReadyFuture(QStringList{"en-US", "uk-UA"});
    std::unique_ptr<SettingsTabController> window(SettingsWindow::make(settings, shortcuts, cloud, services));
    platform::ScreenFit::centre(*window);
    window->show();
    for (int tab = 0; tab < window->labels().size(); ++tab) {
        SCOPED_TRACE(window->labels()[tab].toStdString());
        window->select(tab);
        QWidget* pane = window->pane(tab);
        EXPECT_TRUE(fits(*window, nullptr));
        auto* scroll = qobject_cast<QScrollArea*>(pane->parentWidget()->parentWidget());
        ASSERT_TRUE(scroll);
        // A pane may still grow as what it shows arrives (the sign-in view, the updates card).
        const auto reachable = [&] {
            const int wanted = SettingsTabController::measure(pane);
            return pane->height() >= wanted && scroll->viewport()->height() + scroll->verticalScrollBar()->maximum() >= wanted;
        };
        EXPECT_TRUE(waitUntil(reachable)) << "squeezed or cut short: " << pane->height() << " of "
                                          << SettingsTabController::measure(pane) << ", "
                                          << scroll->viewport()->height() << " shown";
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the pane's width is shown whole";
    }
}

TEST_F(WindowsOnScreen, TheAnnotationEditorFitsWithItsBottomBar)
{
    QImage picture(3600, 2400, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    const QString path = isolatedPath(QStringLiteral("large.png"));
    ASSERT_TRUE(picture.save(path));
    AnnotateWindowController* editor = AnnotateWindowController::open(QUrl::fromLocalFile(path), {});
    ASSERT_TRUE(editor);
    EXPECT_TRUE(fits(*editor->window(), editor->window()->findChild<BottomBar*>()));
    editor->window()->closeNow();
    ASSERT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
}

TEST_F(WindowsOnScreen, TheVideoEditorFitsWithItsSaveButton)
{
    QDir().mkpath(isolatedPath(QStringLiteral("clip")));
    const QString file = isolatedPath(QStringLiteral("clip/Recording.mp4"));
    ASSERT_TRUE(makeMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=320x240:rate=15:duration=1"), QStringLiteral("-c:v"),
                           QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file}));
    VideoEditor::open(QUrl::fromLocalFile(file), {}, {});
    ASSERT_EQ(VideoEditor::controllers().size(), 1);
    VideoEditorController* editor = VideoEditor::controllers().front();
    EXPECT_TRUE(fits(*editor, editor->findChild<QPushButton*>(QStringLiteral("saveButton"))));
    editor->close();
    ASSERT_TRUE(waitUntil([] { return VideoEditor::controllers().isEmpty(); }));
}

TEST_F(WindowsOnScreen, TheFirstRunGuideFitsWithItsButtons)
{
    Onboarding::show(shortcuts);
    QWidget* guide = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QStringLiteral("onboarding"))
            guide = window;
    ASSERT_TRUE(guide);
    EXPECT_TRUE(fits(*guide, guide->findChild<QPushButton*>(QStringLiteral("next"))));
    guide->close();
}

// An alert stands centred on the window it came from, but never past the screen's edge.
TEST_F(WindowsOnScreen, AnAlertOfAWindowNearTheEdgeStaysOnTheScreen)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.move(available().topLeft());
    owner.show();
    ASSERT_TRUE(waitUntil([&] { return framed(owner); }));
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Pelmot"), QStringLiteral("The file could not be saved."),
                      QMessageBox::Ok, &owner);
    alert.setInformativeText(QStringLiteral("The folder is not there any more, or you may not write to it. Choose another folder in the settings."));
    platform::AlertLayout::fit(alert);
    alert.show();
    EXPECT_TRUE(fits(alert, alert.findChild<QPushButton*>()));
}

TEST_F(WindowsOnScreen, TheHistoryPanelFitsTheScreen)
{
    CaptureHistoryStore store;
    store.replaceAll({CaptureMedia(QUrl::fromLocalFile(isolatedPath(QStringLiteral("shot.png"))), QDateTime::currentDateTime())});
    HistoryOverlayController strip{store};
    QCursor::setPos(available().center());
    strip.open();
    ASSERT_TRUE(strip.panel());
    const auto settled = [&] {
        const HistoryPanel* panel = strip.panel();
        return panel && panel->isVisible() && animationsAtRest(*panel) && available().contains(panel->frameGeometry());
    };
    EXPECT_TRUE(waitUntil(settled)) << inside(strip.panel()->frameGeometry(), "the panel");
}

// A saved area keeps whole points, which at 1.5 device pixels to the point end inside pixels: its
// capture takes the whole pixels they touch, a little more than 1.5 times its points, and is still
// named as a picture of more than 1.5 pixels to the point only where the screen has that many.
TEST_F(WindowsOnScreen, ASavedAreaIsNamedAsHighDensityByItsScreensScale)
{
    SettingsStore settings(defaults);
    settings.reset();
    settings.modify([](CaptureSettings& s) { s.afterScreenshot = AfterCaptureActions{}; });
    CaptureHistoryStore history;
    history.removeAll();
    CaptureCoordinator coordinator(settings, history);
    test::ScriptedOverlay overlay(coordinator.services());
    QStringList errors;
    coordinator.services().present = [&](const CaptureError& error) { errors.append(error.message); };
    coordinator.services().playSound = [](Sounds::Event) {};

    SavedAreaList saved;
    const SavedArea area = saved.add(QStringLiteral("Panel"), Rect(100.4, 100.6, 466.3, 266.2));
    ASSERT_EQ(area.rect, Rect(100, 100, 467, 267));
    overlay.answer(SelectionOutcome::allInOne(AllInOneAction::area, area.rect));
    coordinator.perform(AppCommand::captureArea);
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isBusy(); }));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u' ').toStdString();
    ASSERT_EQ(history.allMedia().size(), 1);

    const double scale = desktop.dpi / 96.0;
    const QString file = history.allMedia().front().url.toLocalFile();
    EXPECT_EQ(QFileInfo(file).completeBaseName().endsWith(QStringLiteral("@2x")), scale > 1.5) << file.toStdString();
    EXPECT_EQ(QImage(file).width(), int(std::ceil(467 * scale)));
}
