// ctest-labels: gui
#include "Localization/L10n.h"
#include "Quillmark/Selection/AllInOneModel.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/ScrollStartBar.h"
#include "Quillmark/Selection/ScrollingTips.h"
#include "support/EnglishTexts.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Through the window, as the window system delivers it, so that an open popup sees it first.
void click(QWidget* widget, QPoint at)
{
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    QCoreApplication::processEvents();
}

} // namespace

TEST(ScrollStartBar, StartCaptureAsksForAScrollingCaptureOncePerClick)
{
    AllInOneModel model;
    ScrollStartBar bar(model);
    bar.resize(bar.sizeHint());
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    std::vector<AllInOneAction> performed;
    // Read at the click, so a controller that wires the model late is still heard.
    model.perform = [&](AllInOneAction action) { performed.push_back(action); };
    click(bar.startButton(), bar.startButton()->rect().center());
    EXPECT_EQ(performed, std::vector<AllInOneAction>{AllInOneAction::scrolling});
    EXPECT_FALSE(bar.showHelp());
}

TEST(ScrollStartBar, IsThirtyHighAndAtLeast280WideWithHelpAtTheRightEnd)
{
    AllInOneModel model;
    ScrollStartBar bar(model);
    EXPECT_EQ(bar.sizeHint(), QSize(280, 30));
    bar.resize(400, 30);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(bar.helpButton()->geometry(), QRect(400 - 22, 4, 22, 22));
    EXPECT_EQ(bar.startButton()->geometry().center().x(), 200 - 1) << "centred (a whole-pixel box)";
    EXPECT_EQ(bar.startButton()->height(), 26);
}

// A bar inside a larger window, as the overlay holds it, with room around it to click elsewhere.
class ScrollStartBarInAWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(800, 300);
        bar = new ScrollStartBar(model, &host);
        bar->setGeometry(200, 20, 400, 30);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    AllInOneModel model;
    QWidget host;
    ScrollStartBar* bar = nullptr;
};

TEST_F(ScrollStartBarInAWindow, HelpButtonTogglesTheTipsAndAClickElsewhereClosesThem)
{
    QWidget* help = bar->helpButton();

    click(help, help->rect().center());
    ASSERT_TRUE(bar->showHelp());
    ASSERT_TRUE(bar->tipsWindow() && bar->tipsWindow()->isVisible());
    EXPECT_GE(bar->tipsWindow()->geometry().top(), help->mapToGlobal(QPoint(0, help->height())).y())
        << "opens below the button";

    click(help, help->rect().center());
    EXPECT_FALSE(bar->showHelp()) << "a second click closes";
    EXPECT_FALSE(bar->tipsWindow()->isVisible());

    click(help, help->rect().center());
    ASSERT_TRUE(bar->showHelp());
    click(&host, QPoint(20, 250));
    EXPECT_FALSE(bar->showHelp()) << "a click elsewhere closes";
    EXPECT_FALSE(bar->tipsWindow()->isVisible());

    click(help, help->rect().center());
    EXPECT_TRUE(bar->showHelp()) << "and the next click opens again";
    EXPECT_TRUE(bar->tipsWindow()->isVisible());
}

// Without a compositing manager the tips are cut to their plate, and the screen shows each pixel
// the cut keeps as it is painted, see-through or not. The plate's edge line must stay the light
// line it is over the plate at every scale, not the near-black of a pixel mostly see-through.
TEST_F(ScrollStartBarInAWindow, TheTipsEdgeIsAnOpaqueLightLineAtEveryScale)
{
    click(bar->helpButton(), bar->helpButton()->rect().center());
    QWidget* tips = bar->tipsWindow();
    ASSERT_TRUE(tips && tips->isVisible());
    for (const double scale : {1.0, 1.5, 2.0}) {
        QImage image((QSizeF(tips->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        tips->render(&image);
        // The left edge halfway down, which the line covers whole at any of these scales.
        const QRgb edge = image.pixel(0, image.height() / 2);
        EXPECT_TRUE(qAlpha(edge) == 255 && qRed(edge) >= 150 && qGreen(edge) >= 150 && qBlue(edge) >= 150)
            << "at " << scale << ": #" << std::hex << edge;
    }
}

TEST(ScrollingTips, Are340WideInEitherLanguageAndGrowTaller)
{
    ScrollingTips english;
    const QSize englishSize(english.width(), english.heightForWidth(ScrollingTips::fixedWidth));
    L10n::setLanguage(AppLanguage::uk);
    ScrollingTips ukrainian;
    const QSize ukrainianSize(ukrainian.width(), ukrainian.heightForWidth(ScrollingTips::fixedWidth));
    L10n::setLanguage(AppLanguage::en);
    EXPECT_EQ(englishSize.width(), 340);
    EXPECT_EQ(ukrainianSize.width(), 340);
    EXPECT_GT(ukrainianSize.height(), englishSize.height());
}
