// ctest-labels: gui
#include "AnnotateEditor/CanvasFrameCache.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "Platform/Defaults.h"
#include "support/AnnotationFixtures.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

// The largest difference of any channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

QImage frame(const std::function<void(QPainter&)>& paint)
{
    QImage view(300, 200, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::transparent);
    QPainter painter(&view);
    painter.setClipRect(view.rect());
    painter.scale(0.5, 0.5);
    paint(painter);
    return view;
}

class CanvasFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Defaults::standard().set(QString::fromLatin1(AnnotateOptions::objectShadowKey), true);
        document.items = {
            test::fixtureMark(Kind::rectangle, Rect(40, 40, 200, 120), AnnotationColor::redColor()),
            test::fixtureMark(Kind::arrow, Rect(300, 60, 200, 200), AnnotationColor::blackColor()),
            test::fixtureMark(Kind::ellipse, Rect(100, 200, 150, 120), AnnotationColor::redColor()),
        };
        document.background.isEnabled = true;
    }
    void TearDown() override
    {
        platform::Defaults::standard().remove(QString::fromLatin1(AnnotateOptions::objectShadowKey));
    }

    QImage full()
    {
        RenderCache cache;
        return frame([&](QPainter& p) { AnnotationRenderer::draw(document, p, cache); });
    }
    QImage cached(const QUuid& live)
    {
        return frame([&](QPainter& p) { frames.draw(document, live, p, renderCache); });
    }

    AnnotationDocument document{test::screenshotLikeImage(600, 400), 1};
    CanvasFrameCache frames;
    RenderCache renderCache;
};

TEST_F(CanvasFrameCacheTest, FramesOfADragLookLikeTheWholeDocumentDrawn)
{
    const QUuid top = document.items.back().id;
    EXPECT_LE(largestDifference(cached(top), full()), 2);
    document.items.back().end = Point{400, 380};
    EXPECT_LE(largestDifference(cached(top), full()), 2) << "the dragged mark is drawn afresh";

    // The moved mark lies under another: the marks above it are drawn over it again.
    const QUuid middle = document.items[1].id;
    document.items[1].end = Point{120, 300};
    EXPECT_LE(largestDifference(cached(middle), full()), 2);
}

TEST_F(CanvasFrameCacheTest, AChangeUnderTheDraggedMarkIsNotServedFromTheKeptPicture)
{
    const QUuid top = document.items.back().id;
    cached(top);
    document.items.front().style.color = AnnotationColor::blackColor();
    EXPECT_LE(largestDifference(cached(top), full()), 2);
    document.background.padding = 10;
    EXPECT_LE(largestDifference(cached(top), full()), 2);
}

TEST_F(CanvasFrameCacheTest, ObscuringAndSpotlightMarksAreDrawnWhole)
{
    Annotation spotlight = test::fixtureMark(Kind::spotlight, Rect(50, 50, 100, 100), AnnotationColor::redColor());
    document.items.push_back(spotlight);
    cached(spotlight.id);
    document.items.back().end = Point{300, 300};
    EXPECT_LE(largestDifference(cached(spotlight.id), full()), 2);
}

} // namespace
