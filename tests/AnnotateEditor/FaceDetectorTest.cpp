// ctest-labels: gui
#include "AnnotateEditor/FaceDetector.h"
#include "Localization/L10n.h"
#include "support/DrawnFace.h"

#include <QPainter>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace pelmot;
using pelmot::test::drawFace;

namespace {

// A flat fill leaves the detector nothing to find except what a test draws on it.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    return image;
}

// With whole origin and whole size, the far edges are whole as well.
bool isWholePixels(const Rect& r)
{
    return r.minX() == std::floor(r.minX()) && r.minY() == std::floor(r.minY()) && r.width() == std::floor(r.width())
           && r.height() == std::floor(r.height());
}

class FaceDetectorTest : public ::testing::Test {
protected:
    // The missing-model test compares an English message.
    void SetUp() override { L10n::setLanguage(AppLanguage::en); }
};

} // namespace

TEST_F(FaceDetectorTest, FindsADrawnFaceAndGrowsItsBoxOverTheHead)
{
    // The large picture is searched at a reduced size; its box must still land on the face.
    for (const double size : {1.0, 2.5}) {
        SCOPED_TRACE(size);
        QImage image = canvas(int(1280 * size), int(800 * size));
        // At size 1 the oval is 100 × 130 at (500, 300); at 2.5 it is 250 × 325 at (1250, 750) in
        // a 3200 × 2000 picture. The bounds below scale the same way.
        const QRectF oval(500 * size, 300 * size, 100 * size, 130 * size);
        {
            // The inner scope ends painting before the image is handed to the detector.
            QPainter painter(&image);
            drawFace(painter, oval);
        }
        // Blocks until the asynchronous search finishes; the other tests call detect() directly.
        const auto faces = QCoro::waitFor(FaceDetector::faces(image));
        ASSERT_TRUE(faces) << faces.error().message.toStdString();
        ASSERT_EQ(faces->size(), 1u);
        const Rect box = faces->front();
        EXPECT_TRUE(isWholePixels(box));
        // The grown box holds brows, eyes and mouth, and reaches well above the brows.
        EXPECT_TRUE(box.contains(Rect(oval.x() + 14 * size, oval.y() + 30 * size, 72 * size, 80 * size)));
        // At size 1 the top must lie above 310, while the outer limit spans 440 to 660 across and
        // 220 to 470 down.
        EXPECT_LT(box.minY(), oval.y() + 10 * size);
        // It stays near the head rather than covering the picture.
        EXPECT_TRUE(Rect(oval.x() - 60 * size, oval.y() - 80 * size, oval.width() + 120 * size, oval.height() + 120 * size)
                        .contains(box));
    }
}

TEST_F(FaceDetectorTest, ABoxOverTheTopEdgeIsClippedThere)
{
    QImage image = canvas(400, 300);
    {
        QPainter painter(&image);
        // The oval starts only 10 pixels below the edge, so growing the box over the head would
        // take it above zero.
        drawFace(painter, QRectF(150, 10, 100, 130));
    }
    const auto faces = FaceDetector::detect(image);
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->size(), 1u);
    EXPECT_EQ(faces->front().minY(), 0);
    EXPECT_TRUE(isWholePixels(faces->front()));
}

TEST_F(FaceDetectorTest, NoFacesInABlankImageOrInText)
{
    QImage blank(800, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(FaceDetector::detect(blank), std::vector<Rect>());
    // A null image counts as a successful search with no faces, not as an error.
    EXPECT_EQ(FaceDetector::detect(QImage()), std::vector<Rect>());

    // Rows of round letters and paired circles resemble eyes, which makes this page a harder
    // negative than a blank one.
    QImage page = canvas(800, 600);
    page.fill(QColor(246, 246, 246));
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        for (int line = 0; line < 25; ++line)
            painter.drawText(20, 30 + line * 22, QStringLiteral("Quarterly results: 0° 8 oo OO (o o) @@ %1").arg(line));
    }
    EXPECT_EQ(FaceDetector::detect(page), std::vector<Rect>());
}

TEST_F(FaceDetectorTest, AMissingModelIsAFailureNotAnEmptyResult)
{
    // The second argument replaces the model path. The result must hold an error, so a caller can
    // tell "could not search" from "found nothing".
    const auto faces = FaceDetector::detect(canvas(200, 200), QStringLiteral("/nonexistent/faces.xml"));
    ASSERT_FALSE(faces);
    EXPECT_EQ(faces.error().message, "Face detection isn’t available.");
}
