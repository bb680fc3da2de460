// ctest-labels: x11
#include "Localization/L10n.h"
#include "Quillmark/Shell/StatusMenuModel.h"
#include "Quillmark/Shell/StatusMenuView.h"

#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"

#include <QMenu>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// The keys the menu shows for Settings and Quit act while it is open, typed on the key that is
// labelled with them whichever layout is active.
TEST(StatusMenuViewX11, TheMenusOwnKeysActWhileItIsOpenUnderEveryLayout)
{
    L10n::setLanguage(AppLanguage::en);
    const struct {
        const char* name;
        QStringList setxkbmap;
        const char* settingsKeys;
        const char* quitKeys;
    } keyboards[] = {
        {"us", {QStringLiteral("-layout"), QStringLiteral("us")}, "ctrl+comma", "ctrl+q"},
        // Б and Й sit on the comma and Q keys.
        {"ua", {QStringLiteral("-layout"), QStringLiteral("ua")}, "ctrl+Cyrillic_be", "ctrl+Cyrillic_shorti"},
    };
    QMenu menu;
    std::vector<std::pair<StatusMenuAction, QVariant>> chosen;
    for (const auto& keyboard : keyboards) {
        SCOPED_TRACE(keyboard.name);
        ScopedKeyboardLayout layout(keyboard.setxkbmap);
        ASSERT_TRUE(layout.isApplied());
        for (const auto& [keys, action] : {std::pair{keyboard.settingsKeys, StatusMenuAction::menuCommand},
                                           std::pair{keyboard.quitKeys, StatusMenuAction::quit}}) {
            chosen.clear();
            StatusMenuView::populate(menu, StatusMenuModel::build({}), {},
                                     [&](StatusMenuAction what, const QVariant& payload) { chosen.emplace_back(what, payload); });
            menu.popup(QPoint(100, 100));
            ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
            // The popup takes the keyboard once it is mapped; a key typed before that goes elsewhere
            // and is typed again.
            for (int attempt = 0; attempt < 10 && chosen.empty(); ++attempt) {
                ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}));
                waitUntil([&] { return !chosen.empty(); }, std::chrono::milliseconds(500));
            }
            ASSERT_FALSE(chosen.empty()) << keys;
            EXPECT_EQ(chosen.front().first, action) << keys;
            if (action == StatusMenuAction::menuCommand)
                EXPECT_EQ(chosen.front().second, QVariant(AppCommands::rawValue(AppCommand::openSettings)));
            EXPECT_TRUE(waitUntil([&] { return !menu.isVisible(); })) << "the menu closes";
            EXPECT_EQ(chosen.size(), 1u);
        }
    }
}

} // namespace
