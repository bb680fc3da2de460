// ctest-labels: x11
// On the test desktop and its window manager, which hands the keyboard to the last application it
// focused as soon as the window that had it goes away, whoever asks for it in the meantime.
#include "Quillmark/Selection/SavedAreaNamePrompt.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace pelmot;
using namespace pelmot::test;

namespace {

void xdotool(const QStringList& arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

// The window the X server sends the keys to. Qt's own idea of the active window lags behind it.
WId keyboardWindow()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    xdotool.waitForFinished();
    return xdotool.readAllStandardOutput().trimmed().toULongLong();
}

SavedAreaNamePrompt* activePrompt()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* prompt = qobject_cast<SavedAreaNamePrompt*>(widget); prompt && prompt->isActiveWindow())
            return prompt;
    return nullptr;
}

} // namespace

TEST(SavedAreaNamePromptX11Test, TheOverlayKeepsTheKeyboardAfterThePromptIsSavedOrCancelled)
{
    auto application = ExternalTestWindow::open(QRect(100, 100, 400, 300), QColor(40, 170, 70));
    ASSERT_TRUE(application);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(application->windowID())});

    struct Case {
        const char* key;
        std::optional<QString> answer;
    };
    for (const Case& c : {Case{"Return", QStringLiteral("Area 1")}, Case{"Escape", std::nullopt}}) {
        SCOPED_TRACE(c.key);
        // Stands for the selection overlay: past the window manager, taking the keyboard itself.
        QWidget overlay(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                     | Qt::X11BypassWindowManagerHint);
        overlay.setGeometry(0, 0, 1920, 1080);
        overlay.show();
        overlay.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return overlay.isActiveWindow(); }));

        // As on the overlay, the prompt is asked for from the area's right-click menu.
        QMenu menu(&overlay);
        std::optional<std::optional<QString>> answer;
        QAction* save = menu.addAction(QStringLiteral("Save Area…"), [&] {
            answer = SavedAreaNamePrompt::ask(Rect(600, 400, 300, 200), QStringLiteral("Area 1"));
        });
        menu.popup(QPoint(800, 500));
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
        const QPoint item = menu.mapToGlobal(menu.actionGeometry(save).center());
        xdotool({QStringLiteral("mousemove"), QString::number(item.x()), QString::number(item.y()),
                 QStringLiteral("click"), QStringLiteral("1")});

        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!activePrompt())
                return;
            poll.stop();
            xdotool({QStringLiteral("key"), QString::fromLatin1(c.key)});
        });
        poll.start();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answer);
        const auto keysGoElsewhere = [&] { return keyboardWindow() != overlay.winId(); };
        EXPECT_FALSE(waitUntil(keysGoElsewhere, std::chrono::milliseconds(1500)))
            << "the keyboard went back to the application behind the overlay";
    }
}
