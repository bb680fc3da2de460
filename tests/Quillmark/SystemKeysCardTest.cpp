// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Defaults.h"
#include "Quillmark/Onboarding/SystemScreenshotShortcuts.h"
#include "Quillmark/Settings/ShortcutsPane.h"
#include "Quillmark/Settings/SystemKeysCard.h"
#include "Quillmark/Shared/ShortcutStore.h"
#include "support/TestEnvironment.h"
#include "support/WholeButtons.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

struct DesktopKeys final : SystemScreenshotShortcuts {
    bool reachable = true;
    bool on = true;
    bool available() const override { return reachable; }
    bool anyEnabled() const override { return on; }
    void setEnabled(bool enabled) override { on = enabled; }
};

} // namespace

// The card's texts wrap beside its button, never the button's own text.
TEST(SystemKeysCardTest, TheButtonShowsItsWholeTextInEveryStateAndLanguage)
{
    PushButtonPadding::install();  // as the application does at its start
    QTemporaryDir dir;
    platform::Defaults defaults{dir.filePath("defaults.json")};
    ShortcutStore shortcuts{defaults};
    const struct {
        const char* name;
        bool reachable;
        bool takeOver;
    } states[] = {{"offered", true, false}, {"out of reach, disabled", false, false}, {"taken over", true, true}};
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::uk}) {
        L10n::setLanguage(language);
        for (const auto& state : states) {
            SCOPED_TRACE(testing::Message() << AppLanguageInfo::rawValue(language).toStdString() << ", " << state.name);
            DesktopKeys desktop;
            desktop.reachable = state.reachable;
            // The pane at the settings window's width, the narrowest of the two languages'.
            ShortcutsPane pane(shortcuts, desktop);
            pane.setFixedWidth(680);
            pane.show();
            auto* button = pane.findChild<QPushButton*>(QStringLiteral("systemKeysButton"));
            // A new pane starts with the keys not taken over, so that state is reached by a click,
            // as a user would.
            if (state.takeOver)
                button->click();
            const SystemKeysCard& card = *pane.findChild<SystemKeysCard*>();
            EXPECT_EQ(card.takenOver(), state.takeOver);
            EXPECT_EQ(button->isEnabled(), state.reachable);
            // The wait only gives the layout time to settle; its result is dropped because the
            // next line makes the check.
            test::waitUntil([&] { return bool(test::buttonsShowWholeText(card)); });
            EXPECT_TRUE(test::buttonsShowWholeText(card));
            // The second click gives the keys back: the store lives on, and the next round expects
            // to start without a take-over.
            if (state.takeOver)
                button->click();
        }
    }
    L10n::setLanguage(AppLanguage::en);
}
