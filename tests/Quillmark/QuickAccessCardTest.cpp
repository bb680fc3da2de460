// ctest-labels: gui media
#include "Localization/L10n.h"
#include "Quillmark/QuickAccess/HoverTrackingView.h"
#include "Quillmark/QuickAccess/QuickAccessCardModel.h"
#include "Quillmark/QuickAccess/QuickAccessCardView.h"
#include "Quillmark/QuickAccess/SaveCopy.h"
#include "Quillmark/Shared/Thumbnails.h"
#include "support/DeclaredPictures.h"
#include "support/EncodedPicture.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmot;
using namespace pelmot::test;
using Action = QuickAccessCardModel::Action;

namespace {

// Builds a capture without touching the file, so a path that doesn't exist will do. The duration
// matters only to tests that look at a video's badge.
CaptureMedia mediaAt(const QString& path, std::optional<QString> duration = std::nullopt)
{
    return CaptureMedia(QUrl::fromLocalFile(path), QDateTime::currentDateTime(), std::nullopt, std::move(duration));
}

// A file that can't be opened reads as empty, so compare against contents that are not empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Replaces whatever the file held. The file closes as the function returns, so the bytes can be
// read by the next statement.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Loads a preview as the card would and spins until it arrives. The outer optional says that the
// load has ended, the inner one whether it gave a picture. A timeout also answers null, but fails
// the test as well, so a null without a failure means the load ended with no preview.
std::optional<QImage> previewOf(const QString& path)
{
    // Shared with the load, which may outlive a timed-out wait.
    auto result = std::make_shared<std::optional<std::optional<QImage>>>();
    // The lambda captures nothing and takes both values as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would die with the temporary lambda at the end
    // of this statement, before the load resumes.
    [](QString path, std::shared_ptr<std::optional<std::optional<QImage>>> result) -> QCoro::Task<> {
        // 80 × 60 points come back as at most 160 × 120 pixels, since previews are made at scale
        // 2; the sizes expected below follow from that.
        auto loading = Thumbnails::image(QUrl::fromLocalFile(path), QSizeF(80, 60));
        *result = co_await loading;
    }(path, result);
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }));
    return result->value_or(std::nullopt);
}

TEST(QuickAccessCardTest, ModelNotifiesRealChangesAndReportsHoverOnce)
{
    QuickAccessCardModel model(mediaAt(QStringLiteral("/nowhere/x.png")), false);
    // Three of the six calls below change something: hover on, progress from none to 0.0, and
    // hover off. The repeated calls and the saved flag that is already false must stay silent.
    // Progress 0.0 is an upload that has begun, not the absence of one.
    int changes = 0;
    QList<bool> hovers;
    QObject::connect(&model, &QuickAccessCardModel::changed, [&] { ++changes; });
    model.hoverChanged = [&](bool hovering) { hovers << hovering; };
    model.setHovering(true);
    model.setHovering(true);
    model.setSaved(false);
    model.setUploadProgress(0.0);
    model.setUploadProgress(0.0);
    model.setHovering(false);
    EXPECT_EQ(hovers, (QList<bool>{true, false}));
    EXPECT_EQ(changes, 3);
    // Leaves the load of the nonexistent file time to end before its lack of a preview is checked.
    QTest::qWait(100);
    EXPECT_FALSE(model.thumbnail()) << "a file that cannot be read has no preview";
}

TEST(QuickAccessCardTest, AStaleThumbnailNeverCoversTheNewerOne)
{
    QTemporaryDir folder;
    // Slow to decode, so that its load ends after the small file's.
    const QString big = folder.filePath(QStringLiteral("big.png"));
    QImage noise(5000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); x += 7)
            noise.setPixel(x, y, qRgb(x * 13 % 256, y * 7 % 256, (x ^ y) % 256));
    ASSERT_TRUE(noise.save(big, "PNG", 0));
    const QString small = folder.filePath(QStringLiteral("small.png"));
    QImage tiny(40, 20, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    ASSERT_TRUE(tiny.save(small));

    // The order matters: the constructor starts loading the big file, and the media is switched
    // while that load may still be running.
    QuickAccessCardModel model(mediaAt(big), false);
    model.setMedia(mediaAt(small));
    model.reloadThumbnail();
    // The small file's preview is twice as wide as high, the big one's 5:4.
    const auto showsSmall = [&] { return model.thumbnail() && model.thumbnail()->width() == 2 * model.thumbnail()->height(); };
    // Waits for a preview of either file, not for the right one, so that a big picture arriving
    // first is caught by the next check.
    ASSERT_TRUE(waitUntil([&] { return model.thumbnail().has_value(); }));
    EXPECT_TRUE(showsSmall());
    // Long enough for the big file's load to end; its late result must be dropped, so the same
    // check has to hold again.
    QTest::qWait(3000);
    EXPECT_TRUE(showsSmall());
}

// Each is decoded at the preview's size where its decoder can, and fits it upright, in its colour.
TEST(QuickAccessCardTest, APicturesPreviewFitsItsBoundsUprightWhateverItsTurnDepthOrShape)
{
    QTemporaryDir folder;
    // The bounds are 160 × 120 pixels. The turned picture, 200 × 400 as shown, is limited by
    // height: 120 / 400 = 0.3 gives 60 × 120. The 600 × 300 one is limited by width and gives 160
    // × 80. The strip shrinks by 120 / 5000, which would leave its single column far below one
    // pixel, so its width is held at 1.
    const struct {
        const char* name;
        QByteArray bytes;
        // Within the 80 × 60 points asked for, at scale 2.
        QSize preview;
        QRgb colour;
    } cases[] = {
        // Stored 400 × 200 and turned a quarter: 200 × 400 as shown.
        {"turned.jpg", test::withOrientation(test::encodedPicture(QSize(400, 200), Qt::red, "JPEG"), 6), QSize(60, 120),
         qRgb(255, 0, 0)},
        {"deep.png", test::plainPNG(600, 300, 16), QSize(160, 80), qRgb(128, 128, 128)},
        {"strip.png", test::encodedPicture(QSize(1, 5000), Qt::blue), QSize(1, 120), qRgb(0, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        write(path, c.bytes);
        const std::optional<QImage> preview = previewOf(path);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->size(), c.preview);
        // For the strip, one pixel wide, this is column 0, which is still inside the picture.
        const QRgb centre = preview->pixel(preview->width() / 2, preview->height() / 2);
        // The small tolerance is for JPEG, which doesn't keep colours exactly.
        EXPECT_NEAR(qRed(centre), qRed(c.colour), 3);
        EXPECT_NEAR(qGreen(centre), qGreen(c.colour), 3);
        EXPECT_NEAR(qBlue(centre), qBlue(c.colour), 3);
    }
}

// Half a second, red on the left and blue on the right.
void writeClip(const QString& path)
{
    // Returns void because ASSERT_TRUE needs it. A failure leaves only this helper, and the
    // calling test goes on to its next line.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=red:s=320x180:d=0.5,drawbox=x=160:w=160:h=180:c=blue:t=fill"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), path});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
}

// The 320 × 180 clip fits as 160 × 90, so the colours meet at x = 80 and the two samples lie well
// inside their halves. A missing preview counts as not decoded, and so does an all-green one,
// whose red is 0.
bool isDecodedClip(const std::optional<QImage>& preview)
{
    return preview && preview->pixelColor(20, 45).red() > 200 && preview->pixelColor(140, 45).blue() > 200;
}

TEST(QuickAccessCardTest, AVideosPreviewIsItsFirstFrame)
{
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("clip.mp4"));
    writeClip(video);

    std::optional<QImage> preview = previewOf(video);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(160, 90)) << "fitted into 80 × 60 points at scale 2";
    const QColor left = preview->pixelColor(20, 45);
    const QColor right = preview->pixelColor(140, 45);
    // Wide limits instead of exact colours, because the clip is compressed and stored as yuv420p.
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);

    // Named as a video but holding text: the load must still end, and end without a picture, for
    // previewOf fails the test if it never finishes.
    QFile broken(folder.filePath(QStringLiteral("broken.mp4")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no video in here");
    broken.close();
    EXPECT_FALSE(previewOf(broken.fileName()));
}

// Qt reads WebP only through its image-formats plugin; the file is made as another program
// makes it.
TEST(QuickAccessCardTest, AWebPCapturesPreviewIsItsPicture)
{
    QTemporaryDir folder;
    const QString shot = folder.filePath(QStringLiteral("shot.webp"));
    // A program that can't be started gives a negative code, so a missing converter fails here and
    // not at the preview.
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("300x200"),
                                                            QStringLiteral("xc:#0080ff"), QStringLiteral("-define"),
                                                            QStringLiteral("webp:lossless=true"), shot}),
              0);

    std::optional<QImage> preview = previewOf(shot);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 160) << "fitted into 80 × 60 points at scale 2";
    // The file is lossless and of one colour, so the match can be exact: #0080ff is 0, 128, 255.
    EXPECT_EQ(preview->pixelColor(80, 50), QColor(0, 128, 255));
}

// The recorder's own first picture stands in for decoding the file it just wrote, wherever that
// file is moved; never for another file, nor for the file once it has changed.
TEST(QuickAccessCardTest, AJustRecordedVideosPreviewIsItsRememberedFirstPicture)
{
    QTemporaryDir folder;
    const QString recorded = folder.filePath(QStringLiteral("recorded.mp4"));
    writeClip(recorded);
    // The clip has the same 16:9 shape but no green in it, so the colour alone tells whether a
    // preview was remembered or decoded.
    QImage green(1600, 900, QImage::Format_RGB32);
    green.fill(Qt::green);
    Thumbnails::remember(recorded, green);

    const QString moved = folder.filePath(QStringLiteral("moved.mp4"));
    // A rename within the folder keeps the same file under a new name, so the remembered picture
    // must follow it.
    ASSERT_TRUE(QFile::rename(recorded, moved));
    const auto preview = previewOf(moved);
    ASSERT_TRUE(preview);
    // The 1600 × 900 picture is fitted like any other preview, not handed back at its full size.
    EXPECT_EQ(preview->size(), QSize(160, 90));
    EXPECT_EQ(preview->pixelColor(80, 45), QColor(Qt::green));

    const QString copy = folder.filePath(QStringLiteral("copy.mp4"));
    // The copy has the same bytes, so equal contents must not be enough to be given the remembered
    // picture.
    ASSERT_TRUE(QFile::copy(moved, copy));
    EXPECT_TRUE(isDecodedClip(previewOf(copy))) << "another file";
    QFile changed(moved);
    // The added bytes change the file while leaving the clip decodable, so the preview has to come
    // from the video again.
    ASSERT_TRUE(changed.open(QIODevice::Append));
    changed.write(QByteArray(16, '\0'));
    changed.close();
    EXPECT_TRUE(isDecodedClip(previewOf(moved))) << "the file changed";
}

TEST(QuickAccessCardTest, BadgesFollowTheKindOfCapture)
{
    // A still picture has no badge, a video shows its duration, and a video whose duration is
    // unknown falls back to a translated word.
    EXPECT_EQ(QuickAccessCardView::badgeText(mediaAt(QStringLiteral("/a.png"))), std::nullopt);
    EXPECT_EQ(QuickAccessCardView::badgeText(mediaAt(QStringLiteral("/a.mp4"), QStringLiteral("1:05"))), QStringLiteral("1:05"));
    EXPECT_EQ(QuickAccessCardView::badgeText(mediaAt(QStringLiteral("/a.mov"))), L("VIDEO"));
    L10n::setLanguage(AppLanguage::uk);
    // Asked in Ukrainian to show that this badge is the same in every language, unlike the one for
    // videos.
    EXPECT_EQ(QuickAccessCardView::badgeText(mediaAt(QStringLiteral("/a.gif"))), QStringLiteral("GIF"));
}

// Without a compositing manager nothing shows through a card: the see-through sides of a window
// captured with its shadow lie on the card's own plate, under its tint, never on black.
TEST(QuickAccessCardTest, WithoutACompositorThePicturesSeeThroughPartsLieOnTheCardsPlate)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.png"));
    // Twice the card's 210 × 149, so it fills the card exactly and its 20 transparent pixels
    // become a border 10 points wide.
    QImage picture(420, 298, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the picture is saved.
    QPainter(&picture).fillRect(picture.rect().adjusted(20, 20, -20, -20), Qt::darkCyan);
    ASSERT_TRUE(picture.save(path));
    auto model = std::make_shared<QuickAccessCardModel>(mediaAt(path), false);
    // The preview has to be there before the card is grabbed, or the grab would show a card
    // without its picture.
    ASSERT_TRUE(waitUntil([&] { return model->thumbnail().has_value(); }));
    HoverTrackingView panel(model);
    panel.resize(210, 149);
    panel.show();
    QuickAccessCardView& card = panel.cardView();
    const QImage shown = card.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixelColor(105, 75), QColor(Qt::darkCyan));
    // The card's tint over the theme's window colour.
    const QColor theme = card.palette().color(QPalette::Window);
    // The tint leaves 65% of each channel, as black at 35% over the theme's colour would: 200
    // becomes 130.
    const QColor plate(qRound(theme.red() * 0.65), qRound(theme.green() * 0.65), qRound(theme.blue() * 0.65));
    // Counts the bad pixels among 110 rows of six columns. The columns lie within the 10-point
    // borders at the left and right, and the rows keep clear of the card's top and bottom. A pixel
    // is bad if its lightness is off by more than 2 or if it isn't fully opaque.
    int unlike = 0;
    for (int y = 20; y < 130; ++y)
        for (const int x : {3, 5, 7, 202, 204, 206})
            unlike += std::abs(shown.pixelColor(x, y).lightness() - plate.lightness()) > 2 || shown.pixelColor(x, y).alpha() != 255;
    EXPECT_EQ(unlike, 0) << shown.pixelColor(5, 75).name(QColor::HexArgb).toStdString() << " where the plate is "
                         << plate.name().toStdString();
}

TEST(QuickAccessCardTest, ButtonsAppearOnHoverAndSendTheirActions)
{
    auto model = std::make_shared<QuickAccessCardModel>(mediaAt(QStringLiteral("/nowhere/shot.png")), false);
    QList<Action> sent;
    model->perform = [&](Action action) { sent << action; };
    HoverTrackingView panel(model);
    panel.resize(210, 149);
    panel.show();
    // Buttons are found by object name, since their texts and tooltips change with the state and
    // the language. A renamed button gives null, which the checks below would dereference.
    const auto button = [&](const char* name) { return panel.findChild<QAbstractButton*>(QString::fromLatin1(name)); };
    EXPECT_FALSE(button("copy")->isVisible());

    // Hover is set on the model, so the test doesn't depend on where the real pointer is.
    model->setHovering(true);
    for (const char* name : {"copy", "save", "close", "pin", "annotate", "upload"})
        QTest::mouseClick(button(name), Qt::LeftButton);
    EXPECT_EQ(sent, (QList<Action>{Action::copy, Action::save, Action::close, Action::pin, Action::annotate, Action::upload}));
    EXPECT_EQ(button("save")->text(), L("Save"));
    // Uploading hasn't been allowed yet, so the tooltip asks for a sign-in, though the click above
    // was still sent as an action.
    EXPECT_EQ(button("upload")->toolTip(), L("Sign in to Pelmot Cloud to upload"));
    EXPECT_EQ(button("annotate")->toolTip(), L("Annotate"));
    EXPECT_EQ(button("close")->geometry().topLeft(), QPoint(8, 8));
    // QRect's bottomRight lies one less than x + width, so a margin of 8 on a card 210 wide ends
    // at 201, which is 210 - 9.
    EXPECT_EQ(button("upload")->geometry().bottomRight(), QPoint(210 - 9, 149 - 9));

    sent.clear();
    // The point is at the left edge, halfway down, clear of the buttons. This double click opens
    // the capture; the same one during the upload must add nothing, so a single action is expected
    // for both.
    QTest::mouseDClick(&panel.cardView(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 75));
    model->setUploadProgress(0.0);
    EXPECT_FALSE(button("copy")->isVisible()) << "no buttons during an upload";
    QTest::mouseDClick(&panel.cardView(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 75));
    EXPECT_EQ(sent, QList<Action>{Action::open}) << "nothing opens through the upload overlay";

    // Only null ends the upload state. The model is still hovered from above, so the buttons come
    // back without another call.
    model->setUploadProgress(std::nullopt);
    model->setSaved(true);
    model->setCanUpload(true);
    model->setMedia(mediaAt(QStringLiteral("/nowhere/clip.mp4")));
    EXPECT_EQ(button("save")->text(), L("Show"));
    EXPECT_EQ(button("upload")->toolTip(), L("Upload to Pelmot Cloud"));
    EXPECT_EQ(button("annotate")->toolTip(), L("Edit video"));
    EXPECT_FALSE(button("pin")->isEnabled()) << "a video cannot be pinned";

    // Its corner holds an invisible button that takes the clicks, so nothing opens there either.
    sent.clear();
    const QPoint corner = button("pin")->geometry().center();
    EXPECT_TRUE(button("pin")->isVisible());
    EXPECT_EQ(button("close")->geometry().topLeft(), QPoint(8, 8));
    QWidget* atCorner = panel.cardView().childAt(corner);
    // Checks that the disabled button, and not the card beneath it, is what a pointer would meet
    // in the corner.
    ASSERT_EQ(atCorner, button("pin"));
    const QPoint inside = atCorner->mapFrom(&panel.cardView(), corner);
    QTest::mouseClick(atCorner, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseDClick(atCorner, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_TRUE(sent.isEmpty());
    const QImage drawn = panel.cardView().grab().toImage();
    // The file doesn't exist, so there is no preview to vary the background, and a pixel beside
    // the centre serves as the plain colour.
    EXPECT_EQ(drawn.pixelColor(corner), drawn.pixelColor(corner - QPoint(16, 0))) << "nothing drawn in the corner";
}

// The link is named only when the upload copied it, in either language, and a fading
// confirmation keeps its words.
TEST(QuickAccessCardTest, TheConfirmationSaysWhatTheUploadDid)
{
    using Confirmation = QuickAccessCardModel::Confirmation;
    // The texts are written out and not looked up through L(), so a missing translation fails here
    // instead of matching itself.
    const struct {
        AppLanguage language;
        Confirmation confirmation;
        QString text;
    } cases[] = {
        {AppLanguage::en, Confirmation::linkCopied, QStringLiteral("Link copied")},
        {AppLanguage::en, Confirmation::uploaded, QStringLiteral("Uploaded to Pelmot Cloud")},
        {AppLanguage::uk, Confirmation::linkCopied, QStringLiteral("Посилання скопійовано")},
        {AppLanguage::uk, Confirmation::uploaded, QStringLiteral("Завантажено в Pelmot Cloud")},
    };
    for (const auto& c : cases) {
        L10n::setLanguage(c.language);
        auto model = std::make_shared<QuickAccessCardModel>(mediaAt(QStringLiteral("/nowhere/shot.png")), false);
        QuickAccessCardView view(model);
        model->setConfirmation(c.confirmation);
        EXPECT_EQ(view.confirmationText(), c.text);
        // Null starts the fade, during which the words must remain; clearing them at once would
        // leave an empty confirmation on the card.
        model->setConfirmation(std::nullopt);
        EXPECT_EQ(view.confirmationText(), c.text) << "while it fades out";
    }
    L10n::setLanguage(AppLanguage::en);
}

// A drag carries the preview alone, also when the pointer over the card has brought out its buttons.
TEST(QuickAccessCardTest, TheDragImageIsThePreviewWithoutButtons)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("blue.png"));
    // A single flat colour, so that every part of the preview can be compared exactly and anything
    // drawn over it stands out.
    QImage blue(420, 298, QImage::Format_RGB32);
    blue.fill(QColor(20, 60, 200));
    ASSERT_TRUE(blue.save(path));
    auto model = std::make_shared<QuickAccessCardModel>(mediaAt(path), false);
    HoverTrackingView panel(model);
    panel.resize(210, 149);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return model->thumbnail().has_value(); }));
    model->setHovering(true);
    QuickAccessCardView& card = panel.cardView();
    // The buttons come in gradually; at 1 they are fully shown, the hardest case for an image that
    // must leave them out.
    ASSERT_TRUE(waitUntil([&] { return card.hoverFraction() == 1; }));
    const QImage image = card.dragImage().toImage();
    ASSERT_EQ(image.deviceIndependentSize().toSize(), card.size());
    const QPoint middle = card.rect().center();
    // Taken below the middle as the reference for the comparisons that follow. The picture's own
    // red is only 20, so the limit of 80 leaves room for the hover's effect.
    const QColor preview = image.pixelColor(middle + QPoint(0, 50));
    EXPECT_LT(preview.red(), 80) << "the hovered preview, darkened";
    for (const char* name : {"copy", "save", "close", "pin", "annotate", "upload"}) {
        const auto* button = card.findChild<QAbstractButton*>(QString::fromLatin1(name));
        // Without this the test would pass just as well with the buttons hidden, and would prove
        // nothing.
        ASSERT_TRUE(button->isVisible()) << name;
        // Widget geometry is in points and the image is read in pixels, so the centre is scaled by
        // the image's ratio.
        const QPoint centre = button->geometry().center() * image.devicePixelRatio();
        EXPECT_EQ(image.pixelColor(centre), preview) << name << " is drawn on the drag image";
    }
}

TEST(QuickAccessCardTest, SaveCopyReplacesWholeOrNotAtAll)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("source.png"));
    const QString target = folder.filePath(QStringLiteral("target.png"));
    write(source, "new bytes");
    write(target, "old bytes");
    ASSERT_TRUE(saveCopy(source, target));
    EXPECT_EQ(contents(target), "new bytes");
    // Copying a file onto itself counts as success and must not empty or remove it, which the next
    // line checks.
    EXPECT_TRUE(saveCopy(source, source)) << "its own file";
    EXPECT_EQ(contents(source), "new bytes");

    // Put back so that the end of the test can tell whether either failed copy touched the target.
    write(target, "old bytes");
    const auto gone = saveCopy(folder.filePath(QStringLiteral("gone.png")), target);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().title, L("Save failed")) << "nothing was being captured";
    // Why, in the interface language: the system's words are not.
    EXPECT_TRUE(gone.error().message.contains(L("the file is no longer there"))) << gone.error().message.toStdString();
    // The source is fine this time and the target's folder is missing, so the message must name
    // the folder, not the file.
    const auto nowhere = saveCopy(source, folder.filePath(QStringLiteral("missing/target.png")));
    ASSERT_FALSE(nowhere);
    EXPECT_TRUE(nowhere.error().message.contains(L("the folder doesn’t exist"))) << nowhere.error().message.toStdString();
    EXPECT_EQ(contents(target), "old bytes");
    // Just source.png and target.png: neither failed copy may leave anything beside them.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left behind";
}

} // namespace
