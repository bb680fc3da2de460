// ctest-labels: x11
#include "Localization/L10n.h"
#include "Quillmark/Shell/StatusMenuModel.h"
#include "Quillmark/Shell/StatusMenuView.h"

#include "Platform/Symbols.h"
#include "support/KeyboardTesting.h"
#include "support/TestEnvironment.h"
#include "support/X11TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QWindow>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;

namespace {

// The menu's item of the recent capture at `url`, which opens its submenu.
QAction* recentItem(const QMenu& menu, const QUrl& url)
{
    for (QAction* item : menu.actions())
        if (item->menu() && item->data().toUrl() == url)
            return item;
    return nullptr;
}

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
            if (action == StatusMenuAction::menuCommand) {
                EXPECT_EQ(chosen.front().second, QVariant(AppCommands::rawValue(AppCommand::openSettings)));
            }
            EXPECT_TRUE(waitUntil([&] { return !menu.isVisible(); })) << "the menu closes";
            EXPECT_EQ(chosen.size(), 1u);
        }
    }
}

// Once a recent capture's submenu has opened it holds the keyboard; Settings and Quit still act on
// the first press, and the whole menu closes.
TEST(StatusMenuViewX11, TheMenusOwnKeysActWhileASubmenuIsOpen)
{
    L10n::setLanguage(AppLanguage::en);
    StatusMenuState state;
    state.history = {CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/tmp/Screenshot.png")), QDateTime::currentDateTimeUtc())};
    QMenu menu;
    std::vector<StatusMenuAction> chosen;
    for (const auto& [keys, action] : {std::pair{"ctrl+comma", StatusMenuAction::menuCommand}, std::pair{"ctrl+q", StatusMenuAction::quit}}) {
        chosen.clear();
        StatusMenuView::populate(menu, StatusMenuModel::build(state), {},
                                 [&](StatusMenuAction what, const QVariant&) { chosen.push_back(what); });
        QAction* recent = recentItem(menu, state.history.front().url);
        ASSERT_TRUE(recent);
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
        menu.setActiveAction(recent);
        for (int attempt = 0; attempt < 10 && !recent->menu()->isVisible(); ++attempt) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Right")}));
            waitUntil([&] { return recent->menu()->isVisible(); }, std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(recent->menu()->isVisible());
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(keys)}));
        EXPECT_TRUE(waitUntil([&] { return !chosen.empty(); })) << keys << " acts on the first press";
        EXPECT_EQ(chosen, std::vector{action}) << keys;
        EXPECT_TRUE(waitUntil([&] { return !menu.isVisible() && !recent->menu()->isVisible(); })) << "the menu closes";
    }
}

// A recent capture shows its picture at 40 × 27 points, read off the screen; the items with
// symbols keep the height a menu of the style's own gives them, and the submenus keep the style.
TEST(StatusMenuViewX11, RecentCapturesShowTheirPicturesAtTheirSizeAndTheOtherItemsKeepTheirs)
{
    L10n::setLanguage(AppLanguage::en);
    StatusMenuState state;
    state.history = {CaptureMedia(QUrl::fromLocalFile(QStringLiteral("/tmp/Screenshot.png")), QDateTime::currentDateTimeUtc())};
    const QColor magenta(220, 30, 200);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(magenta);
    const QHash<QUrl, QImage> thumbnails{{state.history.front().url, StatusMenuView::recentThumbnail(picture, 2)}};
    QMenu menu;
    const std::vector<StatusMenuEntry> entries = StatusMenuModel::build(state);
    StatusMenuView::populate(menu, entries, thumbnails, [](StatusMenuAction, const QVariant&) {});
    QAction* recent = recentItem(menu, state.history.front().url);
    ASSERT_TRUE(recent);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible() && menu.windowHandle()->isExposed(); }));

    // The picture's frame has a one-point border, so its inside is two points smaller.
    const QRect item(menu.mapToGlobal(menu.actionGeometry(recent).topLeft()), menu.actionGeometry(recent).size());
    const auto isMagenta = [&](QColor c) {
        return std::abs(c.red() - magenta.red()) < 8 && std::abs(c.green() - magenta.green()) < 8
               && std::abs(c.blue() - magenta.blue()) < 8;
    };
    auto grabber = RootGrabber::connect();
    ASSERT_TRUE(grabber);
    QRect seen;
    EXPECT_TRUE(waitUntil([&] {
        QImage screen;
        if (!grabber->grabInto(item, screen))
            return false;
        seen = QRect();
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                if (isMagenta(screen.pixelColor(x, y)))
                    seen |= QRect(x, y, 1, 1);
        return seen.size() == QSize(38, 25);
    })) << "the picture shows " << seen.width() << " × " << seen.height();

    QMenu plain;
    const StatusMenuEntry& command = entries.front();
    QAction* same = plain.addAction(platform::Symbols::icon(command.symbol, 16), command.title);
    plain.ensurePolished();
    QAction* first = menu.actions().front();
    EXPECT_EQ(menu.actionGeometry(first).height(), plain.actionGeometry(same).height());
    EXPECT_EQ(recent->menu()->style(), QApplication::style());
    menu.hide();
}

} // namespace
