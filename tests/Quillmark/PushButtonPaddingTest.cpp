// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Cloud/CloudStore.h"
#include "Quillmark/Settings/FileNameEditor.h"
#include "Quillmark/Settings/SettingsTabController.h"
#include "Quillmark/Settings/SettingsWindow.h"
#include "Quillmark/Shared/SettingsStore.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/TestEnvironment.h"
#include "support/WholeButtons.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace pelmot;

namespace {

// Matches the exact shown text, so the title has to be in the language the window was built in.
// Hidden buttons are passed over, which means the tab that holds the button must be selected
// first. Answers null when nothing fits.
QPushButton* titled(const QWidget& window, const QString& title)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == title && button->isVisible())
            return button;
    return nullptr;
}

// Buttons that no window pads for itself, whose texts are longer in Ukrainian: the padding is the
// application's, so each has it wherever it is.
TEST(PushButtonPadding, ButtonsOfEveryWindowKeepTheirTextClearOfTheFrameInBothLanguages)
{
    PushButtonPadding::install();  // as the application does at its start
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        // Set before any window is built: both the buttons' texts and the L() lookup below have to
        // come out in this language.
        L10n::setLanguage(language);
        SCOPED_TRACE(AppLanguageInfo::rawValue(language).toStdString());
        QTemporaryDir dir;
        platform::Defaults defaults{dir.filePath("defaults.json")};
        SettingsStore store(defaults);
        ShortcutStore shortcuts(defaults);
        CloudStore cloud;
        // Declared after the stores it is given, so it is destroyed before them.
        std::unique_ptr<SettingsTabController> window(SettingsWindow::make(store, shortcuts, cloud, {}));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        ASSERT_TRUE(window->selectNamed(QStringLiteral("Shortcuts")));
        QPushButton* restore = titled(*window, L("Restore Defaults"));
        ASSERT_TRUE(restore);
        // The outcome of the wait is dropped on purpose: the expectation below measures once more
        // and, on failure, reports what it found.
        test::waitUntil([&] { return bool(test::buttonsShowWholeText(*window, {restore})); });
        EXPECT_TRUE(test::buttonsShowWholeText(*window, {restore}));

        FileNameEditor editor(store);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        EXPECT_TRUE(test::buttonsShowWholeText(editor));
    }
    // The language is shared by the whole process, so later tests would otherwise run in
    // Ukrainian.
    L10n::setLanguage(AppLanguage::en);
}

} // namespace
