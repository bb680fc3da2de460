// ctest-labels: x11
// On the test desktop and its window manager, which, as the common desktops do, stacks a focused
// full-screen window above the windows it keeps "above": the panels that float over the user's
// work must still show.
#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotateWindow.h"
#include "AnnotateEditor/AnnotateWindowController.h"
#include "CaptureHistory/CaptureHistoryStore.h"
#include "CaptureHistoryUI/HistoryOverlayController.h"
#include "CaptureHistoryUI/HistoryPanel.h"
#include "Platform/Defaults.h"
#include "Platform/FloatingWindows.h"
#include "Quillmark/Capture/Countdown.h"
#include "Quillmark/QuickAccess/PinController.h"
#include "Quillmark/QuickAccess/PinnedWindow.h"
#include "Quillmark/Recording/RecorderControlsView.h"
#include "Quillmark/Shared/Toast.h"
#include "support/CountingRecordingSession.h"
#include "support/TestCompositor.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

const QColor green(40, 170, 70);
const QColor magenta(220, 30, 200);

QColor scaled(QColor color, double factor)
{
    return QColor(int(std::lround(color.red() * factor)), int(std::lround(color.green() * factor)),
                  int(std::lround(color.blue() * factor)));
}

bool isNear(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

void click(QPoint p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

class SolidPanel final : public QWidget {
public:
    explicit SolidPanel(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_color); }

private:
    QColor m_color;
};

// Tells when a key is pressed in the watched window.
class KeyWatcher final : public QObject {
public:
    KeyWatcher(QObject& parent, std::function<void()> pressed) : QObject(&parent), m_pressed(std::move(pressed)) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            m_pressed();
        return false;
    }

private:
    std::function<void()> m_pressed;
};

class FloatingPanelsX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = ExternalTestWindow::open(QRect(100, 100, 600, 400), green);
        ASSERT_TRUE(application);
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(application->windowID())});
        ASSERT_TRUE(application->requestFullScreen());
        ASSERT_TRUE(waitForRootPixel(QPoint(1800, 1000), green)) << "the application fills the screen";
    }

    // Clicks the application, which the window manager then raises and focuses as it sees fit.
    void useTheApplication()
    {
        click(QPoint(1700, 900));
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
    }

    std::unique_ptr<ExternalTestWindow> application;
};

} // namespace

TEST_F(FloatingPanelsX11Test, CardsPinsAndScrollingPanelsStandAboveAFocusedFullScreenApplication)
{
    for (const bool focusable : {false, true}) {
        SCOPED_TRACE(focusable ? "a pin" : "a card");
        SolidPanel panel(magenta);
        platform::FloatingWindows::configure(panel, focusable);
        panel.setGeometry(800, 500, 200, 120);
        panel.show();
        EXPECT_TRUE(waitForRootPixel(QPoint(900, 560), magenta));
        useTheApplication();
        EXPECT_EQ(rootPixel(QPoint(900, 560)), magenta) << "still above once the application has been used";
        EXPECT_FALSE(panel.isActiveWindow());
        click(QPoint(900, 560));
        // A pin may be slow to get the keyboard on a busy machine; a card is given a while to show
        // that it never gets it.
        const auto active = [&] { return panel.isActiveWindow(); };
        EXPECT_EQ(focusable ? waitUntil(active) : waitUntil(active, std::chrono::milliseconds(1500)), focusable)
            << "only a pin takes the keyboard, when clicked";
    }
}

TEST_F(FloatingPanelsX11Test, OurOwnPanelsStandAboveAFocusedFullScreenApplicationInTheirOwnShape)
{
    std::unique_ptr<CountdownPanel> countdown;
    CaptureHistoryStore history({CaptureMedia(QUrl::fromLocalFile(isolatedPath(QStringLiteral("shot.png"))),
                                              QDateTime::currentDateTime())});
    HistoryOverlayController strip(history);
    CountingRecordingSession session(false);
    std::unique_ptr<RecorderControlsView> controls;
    // Each opens its panel; the rounded ones also name a corner that their shape leaves out, where
    // the application must show through even without a compositing manager.
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        bool rounded;
    } panels[] = {
        {"the countdown",
         [&]() -> QWidget* {
             // One panel per countdown, as a countdown makes it.
             countdown = std::make_unique<CountdownPanel>(3);
             countdown->setGeometry(860, 440, 200, 200);
             countdown->show();
             return countdown.get();
         },
         true},
        {"a toast", [] { return Toast::show(QStringLiteral("Text has been copied"), QStringLiteral("doc.on.clipboard")); },
         true},
        {"the history strip",
         [&]() -> QWidget* {
             QCursor::setPos(960, 2);
             strip.open();
             return strip.panel();
         },
         false},
        {"the recorder controls",
         [&]() -> QWidget* {
             // Made as a recording makes them: a compositing manager that meets a window only
             // once it has been moved gives it the shadow of an opaque one.
             controls = RecorderControlsView::showControls(session, Rect(600, 400, 600, 300));
             return controls.get();
         },
         true},
    };
    // Without a compositing manager the shapes alone keep the corners clear; with one that
    // shades around windows, as desktops with shadows do, the panels are blended over the
    // application, and the countdown's body lets 40 % of it through.
    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        if (compositing) {
            ASSERT_TRUE(compositor.start(true));
        }
        for (const auto& panel : panels) {
            SCOPED_TRACE(testing::Message() << panel.name << (compositing ? " with" : " without") << " a compositor");
            const QPointer<QWidget> window = panel.open();
            ASSERT_TRUE(window);
            ASSERT_TRUE(waitUntil([&] { return window && rootPixel(window->geometry().center()) != green; }));
            const QRect frame = window->geometry();
            if (panel.rounded) {
                EXPECT_TRUE(waitUntil([&] { return rootPixel(frame.topLeft() + QPoint(1, 1)) == green; }))
                    << "no black square corners";
            }
            if (compositing && window == countdown.get()) {
                const QPoint body(frame.left() + 20, frame.center().y());
                EXPECT_TRUE(waitUntil([&] { return isNear(rootPixel(body), scaled(green, 0.4)); }))
                    << "the countdown is see-through";
            }
            useTheApplication();
            if (window) {
                EXPECT_NE(rootPixel(frame.center()), green) << "still above once the application has been used";
            }
            if (window)
                window->hide();
        }
    }
}

// A toast, as the cards and the history strip, fades by its window's opacity, which only a
// compositing manager shows: on the way out it must pass through the shades in between.
TEST_F(FloatingPanelsX11Test, AToastFadesOutUnderACompositor)
{
    TestCompositor compositor;
    ASSERT_TRUE(compositor.start(false));
    const QPointer<QWidget> toast = Toast::show(QStringLiteral("Text has been copied"), QStringLiteral("doc.on.clipboard"));
    ASSERT_TRUE(toast);
    // Inside the capsule, above its text.
    const QPoint body(toast->geometry().center().x(), toast->geometry().top() + 3);
    const QColor shown = scaled(green, 0.25);
    ASSERT_TRUE(waitUntil([&] { return isNear(rootPixel(body), shown); })) << "the toast shows";
    bool halfGone = false;
    waitUntil([&] {
        const int level = rootPixel(body).green();
        halfGone = halfGone || (level > shown.green() + 15 && level < green.green() - 15);
        return halfGone || !toast;
    }, std::chrono::milliseconds(Toast::visibleMilliseconds + 2 * Toast::fadeMilliseconds));
    EXPECT_TRUE(halfGone) << "seen between its full colour and the application under it";
}

TEST_F(FloatingPanelsX11Test, OurModalDialogsStandAboveOurPanelsAndTakeTheKeyboard)
{
    const QColor orange(240, 140, 20);
    const QColor blue(30, 60, 220);
    // The tray takes our icon into its own window; the panels must not follow it there.
    QPixmap symbol(16, 16);
    symbol.fill(orange);
    QSystemTrayIcon trayIcon{QIcon(symbol)};
    trayIcon.show();
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
        if (compositing) {
            ASSERT_TRUE(compositor.start(true));
        }
        // A card under a pin that overlaps it, the pin holding the keyboard as after a click.
        SolidPanel card(orange);
        platform::FloatingWindows::configure(card, false);
        card.setGeometry(700, 400, 300, 200);
        card.show();
        SolidPanel pin(magenta);
        platform::FloatingWindows::configure(pin, true);
        pin.setGeometry(800, 450, 400, 300);
        pin.show();
        ASSERT_TRUE(waitForRootPixel(QPoint(900, 500), magenta));
        click(QPoint(1000, 600));
        ASSERT_TRUE(waitUntil([&] { return pin.isActiveWindow(); }));

        // Opened from no window of ours, as a request from another program is, right over both.
        SolidPanel dialog(blue);
        dialog.setWindowFlags(Qt::Dialog);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setFocusPolicy(Qt::StrongFocus);
        dialog.setGeometry(750, 420, 300, 200);
        bool answered = false;
        dialog.installEventFilter(new KeyWatcher(dialog, [&] { answered = true; }));
        dialog.show();
        EXPECT_TRUE(waitForRootPixel(QPoint(900, 500), blue)) << "the dialog is not under the pin";
        EXPECT_TRUE(waitForRootPixel(QPoint(760, 430), blue)) << "nor under the card";
        EXPECT_TRUE(waitUntil([&] { return dialog.isActiveWindow(); })) << "the dialog has the keyboard";
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(waitUntil([&] { return answered; })) << "a key reaches the dialog";

        dialog.hide();
        EXPECT_TRUE(waitForRootPixel(QPoint(900, 500), magenta)) << "the pin is back above everything";
        EXPECT_TRUE(waitForRootPixel(QPoint(720, 420), orange)) << "the card too, below the pin as before";
        useTheApplication();
        EXPECT_EQ(rootPixel(QPoint(900, 500)), magenta) << "and above the application once it has been used";
    }
}

// A window of ours the user has just opened, an editor, stands above a card; the card comes back
// above once it is shown again.
TEST_F(FloatingPanelsX11Test, AWindowWeOpenStandsAboveOurCards)
{
    const QColor blue(30, 60, 220);
    SolidPanel card(magenta);
    platform::FloatingWindows::configure(card, false);
    card.setGeometry(800, 450, 400, 300);
    card.show();
    ASSERT_TRUE(waitForRootPixel(QPoint(900, 500), magenta));

    SolidPanel editor(blue);
    editor.setGeometry(700, 400, 400, 300);
    platform::FloatingWindows::openAbovePanels(editor);
    editor.show();
    EXPECT_TRUE(waitForRootPixel(QPoint(900, 500), blue)) << "the editor is not under the card";

    card.hide();
    card.show();
    EXPECT_TRUE(waitForRootPixel(QPoint(900, 500), magenta)) << "a card shown again stands above";

    // The settings window and the guide are shown again and again over the same life.
    editor.hide();
    editor.show();
    EXPECT_TRUE(waitForRootPixel(QPoint(900, 500), blue)) << "the window shown again is under the card";
}

// A pin floats above our own windows as above those of other programs: the annotation editor
// opened and clicked under it leaves it in view, unless the editor is kept on top. No application
// fills the screen here: the click must reach the editor.
TEST(FloatingPanelsX11, APinStaysAboveTheAnnotationEditorUnlessTheEditorIsKeptOnTop)
{
    const QColor blue(30, 60, 220);
    QImage edited(400, 300, QImage::Format_RGB32);
    edited.fill(blue);
    const QString path = isolatedPath(QStringLiteral("edited.png"));
    ASSERT_TRUE(edited.save(path));
    QImage pinned(300, 200, QImage::Format_RGB32);
    pinned.fill(magenta);
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "an editor kept on top" : "an ordinary editor");
        platform::Defaults::standard().set(QString::fromLatin1(AnnotateOptions::alwaysOnTopKey), onTop);
        PinController pins;
        // On the middle of the screen, where the editor opens too.
        ASSERT_TRUE(pins.pin(pinned, true, false, false, Point{960, 540}));
        const QPoint onPin(960, 540);
        ASSERT_TRUE(waitForRootPixel(onPin, magenta));

        AnnotateWindowController* editor = AnnotateWindowController::open(QUrl::fromLocalFile(path), {});
        ASSERT_TRUE(editor);
        const QRect frame = editor->window()->frameGeometry();
        ASSERT_TRUE(frame.contains(onPin));
        ASSERT_TRUE(waitUntil([&] { return editor->window()->isActiveWindow(); }));
        if (onTop) {
            EXPECT_TRUE(waitUntil([&] { return rootPixel(onPin) != magenta; })) << "the editor stands above the pin";
        } else {
            EXPECT_TRUE(waitForRootPixel(onPin, magenta)) << "the pin stays above the editor opened under it";
            // The pin takes the keyboard from the editor; a click in the editor, beside the pin,
            // has the window manager raise the editor and give it the keyboard back.
            click(onPin);
            ASSERT_TRUE(waitUntil([&] { return pins.windows().front()->isActiveWindow(); }));
            click(QPoint(frame.left() + 60, frame.center().y()));
            ASSERT_TRUE(waitUntil([&] { return editor->window()->isActiveWindow(); }));
            EXPECT_TRUE(waitForRootPixel(onPin, magenta)) << "the pin stays above the editor clicked under it";
        }
        editor->window()->closeNow();
        ASSERT_TRUE(waitUntil([] { return AnnotateWindowController::live().empty(); }));
    }
}

// The settings window opened during a recording may stand above the recording's panels; a window
// that another program maps or raises over them later must not, nor stay above them for good.
TEST_F(FloatingPanelsX11Test, AWindowOfAnotherProgramStandsBelowOurPanelsAfterOneOfOursWasOpenedAboveThem)
{
    const QColor blue(30, 60, 220);
    const QColor yellow(230, 200, 30);
    TestCompositor compositor;
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "with a compositor" : "without a compositor");
        if (compositing) {
            ASSERT_TRUE(compositor.start(true));
        }
        // Set up as the recording's controls, frame and bubble are.
        SolidPanel controls(magenta);
        platform::FloatingWindows::setUp(controls, Qt::WindowDoesNotAcceptFocus);
        controls.setGeometry(800, 450, 400, 300);
        controls.show();
        ASSERT_TRUE(waitForRootPixel(QPoint(1150, 720), magenta));

        SolidPanel settings(blue);
        settings.setGeometry(700, 400, 400, 300);
        platform::FloatingWindows::openAbovePanels(settings);
        settings.show();
        ASSERT_TRUE(waitForRootPixel(QPoint(900, 500), blue));

        auto other = ExternalTestWindow::open(QRect(600, 650, 800, 300), yellow, QStringLiteral("Another program"));
        ASSERT_TRUE(other);
        const QRect otherArea = other->clientArea();
        const QPoint otherOnly(otherArea.right() - 20, otherArea.bottom() - 20);
        const QPoint otherOverSettings(750, 680);
        const QPoint otherOverControls(1150, 720);
        ASSERT_TRUE(otherArea.contains(otherOverSettings) && otherArea.contains(otherOverControls));
        EXPECT_TRUE(waitForRootPixel(otherOnly, yellow));
        EXPECT_TRUE(waitForRootPixel(otherOverSettings, yellow)) << "mapped above our settings window";
        EXPECT_TRUE(waitForRootPixel(otherOverControls, magenta)) << "and below the controls";

        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(settings.winId())});
        EXPECT_TRUE(waitForRootPixel(otherOverSettings, blue)) << "our window raised above the other";
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other->windowID())});
        EXPECT_TRUE(waitForRootPixel(otherOverSettings, yellow)) << "the other raised again";
        EXPECT_TRUE(waitForRootPixel(otherOverControls, magenta)) << "and again below the controls";
    }
}
