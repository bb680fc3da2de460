// ctest-labels: gui
#include "Localization/L10n.h"
#include "Platform/Symbols.h"
#include "Quillmark/Selection/AutoScrollPill.h"
#include "Quillmark/Selection/Capsule.h"
#include "Quillmark/Selection/HoleView.h"
#include "Quillmark/Selection/LightPill.h"
#include "Quillmark/Selection/PausedHint.h"
#include "Quillmark/Selection/ScrollingBar.h"
#include "Quillmark/Selection/ScrollingModel.h"
#include "Quillmark/Selection/ScrollingPreview.h"
#include "support/EnglishTexts.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Draws a widget into a transparent image without showing it. A widget that has not been sized
// takes its size hint, and one the test has sized keeps its size.
QImage render(QWidget& widget)
{
    widget.resize(widget.size().isEmpty() ? widget.sizeHint() : widget.size());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With DrawChildren alone the window background is left out. Otherwise the pixels that a
    // widget does not paint would be opaque, and the checks for alpha 0 would fail.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Switches the interface language for one scope. The destructor goes back to English rather than
// to the earlier language, so nested scopes would not restore each other.
struct LanguageScope {
    explicit LanguageScope(AppLanguage language) { L10n::setLanguage(language); }
    ~LanguageScope() { L10n::setLanguage(AppLanguage::en); }
};

} // namespace

TEST(ScrollingModel, NotifiesOnlyRealChanges)
{
    ScrollingModel model;
    EXPECT_EQ(model.autoScrolling(), std::nullopt);
    EXPECT_EQ(model.preview(), std::nullopt);
    EXPECT_EQ(model.warning(), std::nullopt);
    // The callbacks can be called before anyone has assigned them; the test would crash or throw
    // here if they started out empty.
    model.done();
    model.cancel();
    model.autoScroll(true);

    QSignalSpy direction(&model, &ScrollingModel::autoScrollingChanged);
    // The first call is a real change although it sets false, because the value started as
    // nullopt: no direction and false are different states.
    model.setAutoScrolling(false);
    model.setAutoScrolling(false);
    model.setAutoScrolling(std::optional<bool>(true));
    EXPECT_EQ(direction.count(), 2) << "false, then true; the repeated false is silent";

    QSignalSpy warning(&model, &ScrollingModel::warningChanged);
    model.setWarning(QStringLiteral("Scrolling too fast"));
    model.setWarning(QStringLiteral("Scrolling") + QStringLiteral(" too fast"));
    // The sequence counted is none to text, text to an empty string, and empty to none. The
    // repeated text, built from two parts, and the second nullopt add nothing, which leaves 3.
    model.setWarning(QString());
    model.setWarning(std::nullopt);
    model.setWarning(std::nullopt);
    EXPECT_EQ(warning.count(), 3) << "equal characters are the same warning; empty differs from none";

    QSignalSpy preview(&model, &ScrollingModel::previewChanged);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    model.setPreview(image);
    model.setPreview(image);
    // copy() makes an image with its own data. QImage's == compares pixels and would call it
    // equal, so a count of 2 shows that the model tells images apart by identity.
    QImage samePixels = image.copy();
    model.setPreview(samePixels);
    EXPECT_EQ(preview.count(), 2) << "the same image is silent, a new one with equal pixels is not";
}

TEST(ScrollingBar, ShowsTheWarningAboveTheButtonsWhileThereIsOne)
{
    ScrollingModel model;
    ScrollingBar bar(model);
    EXPECT_TRUE(bar.warningCapsule()->isHidden());
    const QSize plain = bar.sizeHint();
    EXPECT_EQ(plain.height(), 30 + 8) << "buttons 30 high and padding 4";

    model.setWarning(QString());
    EXPECT_FALSE(bar.warningCapsule()->isHidden()) << "an empty warning still shows";
    model.setWarning(QStringLiteral("Прокрутіть назад униз, щоб продовжити"));
    const QSize warned = bar.sizeHint();
    // The 6 is the gap between the capsule and the buttons, so the bar's padding is counted once
    // and the buttons' row keeps its height.
    EXPECT_EQ(warned.height(), plain.height() + bar.warningCapsule()->sizeHint().height() + 6);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // QRect::bottom() is the last row inside the rectangle, so being less than the button's top
    // means that the two do not share a row.
    EXPECT_LT(bar.warningCapsule()->geometry().bottom(), bar.cancelButton()->geometry().top());
    // A warning wider than both buttons leaves them at their own width, side by side in the middle.
    for (QWidget* button : {static_cast<QWidget*>(bar.cancelButton()), static_cast<QWidget*>(bar.doneButton())})
        EXPECT_EQ(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
    EXPECT_GT(bar.width(), plain.width());
    // QRect::right() is x + width - 1, hence the further 1 to get the free space right of Done. It
    // may differ by one from the space left of Cancel when the spare width is odd.
    EXPECT_NEAR(bar.cancelButton()->x(), bar.width() - bar.doneButton()->geometry().right() - 1, 1);

    model.setWarning(std::nullopt);
    EXPECT_TRUE(bar.warningCapsule()->isHidden());
    // The size hint has to shrink back as well, since a hidden capsule that still took up space
    // would keep the bar tall.
    EXPECT_EQ(bar.sizeHint(), plain);
}

TEST(ScrollingBar, ButtonsCallTheModelOncePerClickInsideTheirCapsule)
{
    ScrollingModel model;
    ScrollingBar bar(model);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    int cancelled = 0, done = 0;
    // Assigned after the bar is built: the buttons read the callbacks at the click.
    model.cancel = [&] { ++cancelled; };
    model.done = [&] { ++done; };

    QWidget* cancel = bar.cancelButton();
    QWidget* finish = bar.doneButton();
    EXPECT_EQ(cancel->height(), 30);
    EXPECT_EQ(finish->height(), 30);
    // Half way up, the capsule reaches the widget's left edge, so 4 points in is already inside
    // it.
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(4, cancel->height() / 2));
    EXPECT_EQ(cancelled, 1) << "padding inside the capsule";
    // With a height of 30 the round end has radius 15 about (15, 15). The point (1, 1) is about
    // 19.8 from that centre, so it is in the widget's rectangle but not in the capsule.
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(cancelled, 1) << "the corner outside the capsule";
    QTest::mouseClick(finish, Qt::LeftButton, {}, finish->rect().center());
    // The mirrored corner on the right of Done. The click before it counted, this one must not, so
    // done stays at 1.
    QTest::mouseClick(finish, Qt::LeftButton, {}, QPoint(finish->width() - 2, 1));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(cancelled, 1);
}

TEST(AutoScrollPill, EachPillAsksForItsDirection)
{
    ScrollingModel model;
    std::vector<bool> asked;
    // The flag is what the pill later hands to autoScroll: false for vertical and true for
    // horizontal.
    AutoScrollPill vertical(model, false);
    AutoScrollPill horizontal(model, true);
    model.autoScroll = [&](bool h) { asked.push_back(h); };
    // The horizontal pill is clicked first, so the expected list is true, then false. Two pills
    // that sent the same value, or sent it swapped, would fail.
    for (AutoScrollPill* pill : {&horizontal, &vertical}) {
        pill->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pill));
        QTest::mouseClick(pill->pill(), Qt::LeftButton, {}, pill->pill()->rect().center());
    }
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(vertical.pill()->toolTip(), QStringLiteral("Auto-scroll vertically (needs the XTest extension)"));
    EXPECT_EQ(horizontal.pill()->toolTip(), QStringLiteral("Auto-scroll horizontally"));
}

TEST(AutoScrollPill, TextMakesPillsWiderButNeverTaller)
{
    ScrollingModel model;
    // The widgets are built anew on each call, so their texts are in the language set at that
    // moment. The bar is shown because its buttons have their real size only once the layout has
    // run, while size hints need no window.
    const auto sizes = [&] {
        AutoScrollPill vertical(model, false);
        AutoScrollPill horizontal(model, true);
        ScrollingBar bar(model);
        bar.show();
        return std::tuple{vertical.pill()->sizeHint(), horizontal.pill()->sizeHint(), vertical.sizeHint(),
                          bar.cancelButton()->size(), bar.doneButton()->size()};
    };
    const auto [english, arrow, padded, cancel, done] = sizes();
    EXPECT_EQ(arrow, QSize(26, 40)) << "an upright capsule whatever the arrow's size";
    EXPECT_EQ(english.height(), 26);
    // The window is 4 larger than the capsule in each direction, which is the padding around it.
    EXPECT_EQ(padded, english + QSize(4, 4));
    EXPECT_EQ(cancel.height(), 30);
    EXPECT_EQ(done.height(), 30);

    // Lives to the end of the test, so the second call to sizes() runs in Ukrainian and later
    // tests are back in English even if an expectation fails.
    LanguageScope ukrainian(AppLanguage::uk);
    const auto [ukEnglish, ukArrow, ukPadded, ukCancel, ukDone] = sizes();
    EXPECT_GT(ukEnglish.width(), english.width());
    EXPECT_EQ(ukEnglish.height(), 26);
    EXPECT_EQ(ukArrow, QSize(26, 40));
    EXPECT_GT(ukCancel.width(), cancel.width());
    EXPECT_EQ(ukCancel.height(), 30);
    EXPECT_GT(ukDone.width(), done.width());
    EXPECT_EQ(ukDone.height(), 30);
}

TEST(LightPill, ALabelsOwnFontWins)
{
    // One label sets its own size before the pill takes it and the other sets none, so only the
    // second may take the pill's 12 pixels and weight.
    auto* own = new QWidget;
    QFont big = own->font();
    big.setPixelSize(20);
    own->setFont(big);
    auto* inherited = new QWidget;
    LightPill withOwn([] {}, own);
    LightPill plain([] {}, inherited);
    // fontInfo() tells which font is really used, so this also covers a size resolved through
    // inheritance, not just the one asked for.
    EXPECT_EQ(own->fontInfo().pixelSize(), 20);
    EXPECT_EQ(inherited->fontInfo().pixelSize(), 12);
    EXPECT_EQ(inherited->font().weight(), QFont::DemiBold);
}

TEST(HoleView, DarkensEverythingButTheHole)
{
    // Each case gets a new view of 200 by 100, so no hole is carried over from the case before.
    const auto alphaAt = [](const Rect& hole, QPoint at) {
        HoleView view;
        view.resize(200, 100);
        view.hole = hole;
        return render(view).pixelColor(at).alpha();
    };
    const int dark = qRound(0.4 * 255);
    // The hole counts y upwards from the view's bottom: y 20..60 in a height of 100 covers the
    // rows 40..79 of the image. Row 60 is therefore inside, row 10 above and row 90 below. A hole
    // of -500..100 ends between the columns 99 and 100, which checks its edge to the pixel.
    const struct {
        const char* name;
        Rect hole;
        QPoint at;
        int alpha;
    } cases[] = {
        {"no hole yet", Rect::zero(), QPoint(0, 99), dark},
        {"inside the hole", Rect(50, 20, 100, 40), QPoint(100, 60), 0},
        {"above the hole (y up)", Rect(50, 20, 100, 40), QPoint(100, 10), dark},
        {"below the hole", Rect(50, 20, 100, 40), QPoint(100, 90), dark},
        {"hole covering the view", Rect(-10, -10, 400, 400), QPoint(0, 0), 0},
        {"hole reaching past the left edge", Rect(-500, 0, 600, 100), QPoint(99, 50), 0},
        {"right of such a hole", Rect(-500, 0, 600, 100), QPoint(100, 50), dark},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(alphaAt(c.hole, c.at), c.alpha, 1) << c.name;
}

// Without a compositing manager the dim is drawn over the screen's picture: each pixel around the
// hole is the picture's own pixel darkened, and the hole is left for the live screen.
TEST(HoleView, DarkensTheFrozenPictureAroundTheHole)
{
    // Left half and right half in two colours, so that a picture drawn shifted or scaled shows.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 160, 120));
    // The temporary painter is destroyed at the end of the statement, which finishes the painting
    // before the picture is used.
    QPainter(&picture).fillRect(100, 0, 100, 100, QColor(40, 220, 100));
    HoleView view;
    view.resize(200, 100);
    view.hole = Rect(50, 20, 100, 40);
    view.frozen = Backdrop{Rect(0, 0, 200, 100), picture};
    const QImage drawn = render(view);
    // A dim of 0.4 leaves 6 tenths of each channel: (200, 160, 120) becomes (120, 96, 72) on the
    // left and (40, 220, 100) becomes (24, 132, 60) on the right.
    const auto darkened = [](QColor c) { return QColor(c.red() * 6 / 10, c.green() * 6 / 10, c.blue() * 6 / 10); };
    // Besides two far corners these are the pixels just outside the hole, which covers columns
    // 50..149 and rows 40..79. Columns 99 and 100 are on either side of the seam between the
    // colours, so a shift by one pixel shows.
    for (const QPoint at : {QPoint(0, 0), QPoint(99, 39), QPoint(100, 39), QPoint(199, 99), QPoint(49, 50), QPoint(150, 50)}) {
        const QColor expected = darkened(picture.pixelColor(at));
        const QColor actual = drawn.pixelColor(at);
        // The result must be opaque, because without compositing nothing would blend a half
        // transparent dim with the screen. The colours may be off by one from rounding.
        EXPECT_TRUE(actual.alpha() == 255 && std::abs(actual.red() - expected.red()) <= 1
                    && std::abs(actual.green() - expected.green()) <= 1 && std::abs(actual.blue() - expected.blue()) <= 1)
            << at.x() << "," << at.y() << ": " << actual.name(QColor::HexArgb).toStdString();
    }
    for (const QPoint at : {QPoint(50, 40), QPoint(149, 79), QPoint(100, 60)})
        EXPECT_EQ(drawn.pixelColor(at).alpha(), 0) << at.x() << "," << at.y() << " is in the hole";
    EXPECT_EQ(view.dimmed(), QRegion(0, 0, 200, 100) - QRegion(50, 40, 100, 40));
}

TEST(ScrollingPreview, KeepsTheNewestPartOnTheBottomEdge)
{
    // The image is scaled to the box's width and its bottom put on the box's bottom. 100 by 1000
    // doubles to 200 by 2000 and starts at 300 - 2000 = -1700. 400 by 200 halves to 200 by 100 and
    // starts at 200.
    const struct {
        const char* name;
        QSizeF box;
        QSizeF image;
        QRectF frame;
    } cases[] = {
        {"ten times taller than wide: the top is cut", QSizeF(200, 300), QSizeF(100, 1000), QRectF(0, -1700, 200, 2000)},
        {"the box's own aspect fills it", QSizeF(200, 300), QSizeF(400, 600), QRectF(0, 0, 200, 300)},
        {"a short image leaves room at the top", QSizeF(200, 300), QSizeF(400, 200), QRectF(0, 200, 200, 100)},
        {"no width, no division", QSizeF(200, 300), QSizeF(0, 600), QRectF()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollingPreview::imageFrame(c.box, c.image), c.frame) << c.name;
}

TEST(ScrollingPreview, DrawsEachNewImageWithinItsBorder)
{
    ScrollingModel model;
    ScrollingPreview preview(model);
    preview.resize(200, 300);
    QImage empty = render(preview);
    EXPECT_EQ(empty.pixelColor(100, 150).alpha(), 0) << "nothing inside an empty box";
    EXPECT_GT(empty.pixelColor(100, 0).alpha(), 0) << "but the border is drawn";

    // Red on top, blue at the bottom: only the blue bottom fits into the box.
    QImage stitched(100, 1000, QImage::Format_RGB32);
    stitched.fill(Qt::red);
    // At a scale of 2 the box of 300 rows holds 150 rows of the image, just the rows 850..999
    // painted blue. Red at either point below would mean that the top was kept or the scale was
    // wrong.
    QPainter(&stitched).fillRect(0, 850, 100, 150, Qt::blue);
    model.setPreview(stitched);
    QImage shown = render(preview);
    EXPECT_EQ(shown.pixelColor(100, 150), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(100, 10), QColor(Qt::blue));

    // 100 by 150 doubles to exactly 200 by 300, so no part of the earlier image could be covered
    // by chance and the box has no empty rows.
    QImage green(100, 150, QImage::Format_RGB32);
    green.fill(Qt::green);
    model.setPreview(green);
    shown = render(preview);
    EXPECT_EQ(shown.pixelColor(100, 290), QColor(Qt::green)) << "the new image replaced the old";
    EXPECT_EQ(shown.pixelColor(100, 150), QColor(Qt::green)) << "exactly as tall as the box";
}

TEST(PausedHint, IsOneCapsuleWithThePaddingAround)
{
    PausedHint hint;
    const QImage image = render(hint);
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).alpha(), 0) << "the outer padding";
    // Read near the capsule's top edge, away from the text in its middle, so the alpha is that of
    // the fill alone.
    EXPECT_NEAR(image.pixelColor(image.width() / 2, 3).alpha(), qRound(0.7 * 255), 1) << "the capsule";
    EXPECT_GE(hint.sizeHint().height(), 13 + 18 + 4);
}

TEST(ScrollingControls, EverySymbolTheyShowIsDrawn)
{
    // A name that the symbol table does not know would otherwise go unnoticed until someone looked
    // at the control, since the names are plain strings.
    for (const char* name : {"xmark", "checkmark", "arrow.down.circle.fill", "arrow.right.circle.fill",
                             "cursorarrow.motionlines", "arrow.down", "questionmark"})
        EXPECT_TRUE(platform::Symbols::isKnown(QString::fromLatin1(name))) << name;
}
