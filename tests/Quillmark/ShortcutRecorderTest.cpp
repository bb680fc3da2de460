// ctest-labels: x11
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Settings/ShortcutRecorder.h"
#include "Quillmark/Shared/HotKey.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// Counts the key releases the display delivers to this program's windows: once a combination's
// last release has come, its presses have been handled.
class KeyReleaseCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && watched->isWindowType())
            ++count;
        return false;
    }
};

// Real key presses through the display, so the recorder sees what a user's keyboard sends.
class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setLanguage(AppLanguage::en);
        qApp->installEventFilter(&releases);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(area);
        layout->addWidget(fullscreen);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(waitUntil([this] { return window.isActiveWindow(); }));
    }

    void press(const char* keys)
    {
        const int before = releases.count;
        const QString combination = QString::fromLatin1(keys);
        ASSERT_TRUE(xdotool({QStringLiteral("key"), combination}));
        ASSERT_TRUE(waitUntil([&] { return releases.count >= before + combination.count(u'+') + 1; }))
            << keys << " never reached the window";
    }

    KeyReleaseCounter releases;
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath("defaults.json")};
    ShortcutStore shortcuts{defaults};
    QWidget window;
    ShortcutRecorder* area = new ShortcutRecorder(shortcuts, AppCommand::captureArea);
    ShortcutRecorder* fullscreen = new ShortcutRecorder(shortcuts, AppCommand::captureFullscreen);
};

TEST_F(ShortcutRecorderTest, RecordingSuspendsHotKeysAndTakesTheCombinationFromItsHolder)
{
    const HotKey areaKeys = *shortcuts.hotKey(AppCommand::captureArea);
    QTest::mouseClick(fullscreen, Qt::LeftButton);
    EXPECT_TRUE(shortcuts.isRecording());
    press("4");  // a bare key would fire while typing anywhere
    EXPECT_TRUE(fullscreen->isRecording());
    press("alt+shift+4");
    EXPECT_FALSE(fullscreen->isRecording());
    EXPECT_FALSE(shortcuts.isRecording());
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureFullscreen), areaKeys);
    EXPECT_FALSE(shortcuts.hotKey(AppCommand::captureArea));
    EXPECT_EQ(fullscreen->text(), QStringLiteral("Alt+Shift+4"));
    EXPECT_EQ(area->text(), QStringLiteral("Record shortcut"));
    // The title is drawn in the button-text colour: secondary for the placeholder only.
    const auto title = [](const QPushButton* button) { return button->palette().color(QPalette::ButtonText); };
    EXPECT_EQ(title(area), area->palette().color(QPalette::PlaceholderText));
    EXPECT_EQ(title(fullscreen), QApplication::palette().color(QPalette::ButtonText));
}

TEST_F(ShortcutRecorderTest, EscapeCancelsDeleteClearsAndFunctionKeysNeedNoModifier)
{
    const std::optional<HotKey> before = shortcuts.hotKey(AppCommand::captureArea);
    QTest::mouseClick(area, Qt::LeftButton);
    press("Escape");
    EXPECT_FALSE(area->isRecording());
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureArea), before);

    QTest::mouseClick(area, Qt::LeftButton);
    press("F5");
    EXPECT_FALSE(area->isRecording());
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureArea), (HotKey{96, 0}));

    QTest::mouseClick(area, Qt::LeftButton);
    press("BackSpace");
    EXPECT_FALSE(shortcuts.hotKey(AppCommand::captureArea));
}

TEST_F(ShortcutRecorderTest, HidingOrLeavingTheRecorderEndsRecordingAndBringsHotKeysBack)
{
    QTest::mouseClick(area, Qt::LeftButton);
    ASSERT_TRUE(shortcuts.isRecording());
    QTest::mouseClick(fullscreen, Qt::LeftButton);  // another recorder takes the focus
    EXPECT_FALSE(area->isRecording());
    EXPECT_TRUE(fullscreen->isRecording());
    EXPECT_TRUE(shortcuts.isRecording());

    window.hide();
    EXPECT_FALSE(fullscreen->isRecording());
    EXPECT_FALSE(shortcuts.isRecording());
}

// A request to open the settings gives the hot keys back through the store while a recorder
// still has the focus: the next combination typed is no new shortcut.
TEST_F(ShortcutRecorderTest, RecordingEndedByTheStoreTakesNoFurtherKeys)
{
    const std::optional<HotKey> before = shortcuts.hotKey(AppCommand::captureArea);
    QTest::mouseClick(area, Qt::LeftButton);
    ASSERT_TRUE(area->isRecording());
    shortcuts.setIsRecording(false);
    EXPECT_FALSE(area->isRecording());
    EXPECT_EQ(area->text(), before ? before->displayString() : QStringLiteral("Record shortcut"));
    ASSERT_TRUE(area->hasFocus());
    press("alt+shift+7");
    EXPECT_EQ(shortcuts.hotKey(AppCommand::captureArea), before);
    EXPECT_FALSE(shortcuts.isRecording());
}

} // namespace
