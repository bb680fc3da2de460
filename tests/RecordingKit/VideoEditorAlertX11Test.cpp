// ctest-labels: x11
// Runs on the test desktop's own window manager, which gives a window the keyboard as it maps it.
#include "Platform/X11/X11Connection.h"
#include "RecordingKit/VideoEditorController.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QThreadPool>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

xcb_window_t inputFocus()
{
    xcb_connection_t* c = platform::x11::connection();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return focus;
}

} // namespace

// A file that is no video is read at once, often before its editor has shown. The editor asks for
// the keyboard as it is brought to the front, before it is mapped; the alert about the file must
// have the keyboard all the same, or Return, Escape and Space do nothing.
TEST(VideoEditorAlert, AnAlertAboutAFileReadBeforeTheEditorShowsHasTheKeyboard)
{
    const QString path = isolatedPath(QStringLiteral("notes.mp4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();

    // Which of the two windows the display hears of first is a race; each round is another run.
    for (int round = 0; round < 3; ++round) {
        VideoEditorController editor(QUrl::fromLocalFile(path), {}, {});
        // The reading has ended and its result is in before the editor shows.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // As the editor is brought to the front.
        editor.show();
        editor.raise();
        editor.activateWindow();

        QPointer<QMessageBox> alert;
        ASSERT_TRUE(waitUntil([&] {
            alert = editor.findChild<QMessageBox*>();
            return alert && alert->windowHandle() && alert->windowHandle()->isExposed()
                && editor.windowHandle()->isExposed();
        })) << "round " << round;
        // Both are mapped: what either asked of the display as it mapped has reached it.
        syncWithDisplay();
        EXPECT_TRUE(waitUntil([&] { return alert && inputFocus() == alert->winId() && alert->isActiveWindow(); }))
            << "round " << round << ": the keyboard is with 0x" << std::hex << inputFocus() << ", the alert is 0x"
            << (alert ? alert->winId() : 0) << ", the editor 0x" << editor.winId();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        EXPECT_TRUE(waitUntil([&] { return !alert || !alert->isVisible(); }))
            << "round " << round << ": Escape never reached the alert";
    }
}
