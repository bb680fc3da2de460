// ctest-labels: gui
#include "AnnotateEditor/BottomBar.h"

#include "Localization/L10n.h"
#include "support/WithoutIconTheme.h"

#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Checks the zoom title, the zoom menu and the pictures on the buttons of the bottom bar. This
// delegate records zoom requests, with an empty value standing for fit, and answers the other
// requests with nothing. Menu items are triggered directly, so a request travels from the action
// through the bar to the delegate without any clicks.
struct Requests : BottomBarDelegate {
    std::vector<std::optional<double>> zooms;
    void bottomBarZoom(std::optional<double> percent) override { zooms.push_back(percent); }
    void bottomBarShare(QWidget*) override {}
    void bottomBarPin() override {}
    void bottomBarCopy() override {}
    QImage bottomBarDragImage() override { return {}; }
    std::optional<QUrl> bottomBarExportTempFile() override { return std::nullopt; }
};

TEST(BottomBarTest, ZoomTitleRoundsHalvesAwayFromZero)
{
    BottomBar bar;
    const struct {
        // 66.5 is the telling case: rounding halves to the even number would give 66.
        double percent;
        const char* title;
    } cases[] = {{100, "100%"}, {33.4, "33%"}, {33.5, "34%"}, {66.5, "67%"}, {1600, "1600%"}};
    for (const auto& c : cases) {
        bar.setZoomPercent(c.percent);
        EXPECT_EQ(bar.zoomTitle(), QString::fromLatin1(c.title)) << c.percent;
    }
}

TEST(BottomBarTest, ZoomMenuPassesFitOrItsPercentage)
{
    // Set before the bar is built, because the item texts are compared in English.
    L10n::setLanguage(AppLanguage::en);
    BottomBar bar;
    Requests requests;
    bar.setDelegate(&requests);
    const QList<QAction*> items = bar.zoomButton()->menu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Fit"));
    items[0]->trigger();
    items[3]->trigger();
    // The fit item passes no number, and the fourth item passes 200.
    EXPECT_EQ(requests.zooms, (std::vector<std::optional<double>>{std::nullopt, 200.0}));
    // The bar must cope with losing its delegate while its menu still works.
    bar.setDelegate(nullptr);
    items[1]->trigger();
    EXPECT_EQ(requests.zooms.size(), 2u) << "no delegate, no request";
}

// On a desktop without an icon theme the buttons still show pictures, the project's own symbols,
// and no words in their place.
TEST(BottomBarTest, EveryButtonDrawsASymbolWithoutAnIconTheme)
{
    // Declared before the bar, so it is in place when the icons are made and outlasts them.
    const test::WithoutIconTheme noTheme;
    L10n::setLanguage(AppLanguage::en);
    BottomBar bar;
    QStringList buttons;
    for (const QToolButton* button : bar.findChildren<QToolButton*>()) {
        // The zoom button is left out because it shows its percentage as text.
        if (button == bar.zoomButton())
            continue;
        // Without words on the buttons, the accessible name is what identifies each one, here and
        // in the failure messages.
        buttons << button->accessibleName();
        EXPECT_FALSE(button->icon().pixmap(16).isNull()) << button->accessibleName().toStdString();
        EXPECT_TRUE(button->text().isEmpty()) << button->accessibleName().toStdString();
    }
    // Compares names and order together, so adding, renaming or moving a button has to be
    // reflected here.
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Share"), QStringLiteral("Pin to Screen"), QStringLiteral("Copy (Ctrl+C)")}));
}

} // namespace
