// ctest-labels: gui
#include "AnnotateEditor/CanvasFrameCache.h"

#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "Platform/Defaults.h"
#include "support/AnnotationFixtures.h"
#include "support/DarkEdges.h"
#include "support/PoolThreadLimit.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

using test::darkLineAlong;
using test::largestDifference;

// A frame as the canvas paints it: magnified, scrolled, on a screen of some pixel ratio, and
// clipped to what it was asked to repaint (in the view's units).
struct View {
    QSize size{720, 500};
    double scale = 0.5;
    QPointF offset;
    double devicePixelRatio = 1;
    std::optional<QRect> repaint;
    // What the view stands on, as a window's opaque pixels hold it; nothing on its own.
    std::optional<QColor> under;
};

QImage viewFrame(const View& view, const std::function<void(QPainter&)>& paint)
{
    QImage out(view.size * view.devicePixelRatio, view.under ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(view.devicePixelRatio);
    out.fill(view.under.value_or(Qt::transparent));
    QPainter painter(&out);
    painter.setClipRect(view.repaint.value_or(QRect(QPoint(0, 0), view.size)));
    painter.translate(view.offset);
    painter.scale(view.scale, view.scale);
    paint(painter);
    return out;
}

QImage frame(const std::function<void(QPainter&)>& paint)
{
    View small;
    small.size = QSize(300, 200);
    return viewFrame(small, paint);
}

// Shadows are the costly part the kept pictures stand in for.
class ShadowsOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Defaults::standard().set(QString::fromLatin1(AnnotateOptions::objectShadowKey), true);
    }
    void TearDown() override
    {
        platform::Defaults::standard().remove(QString::fromLatin1(AnnotateOptions::objectShadowKey));
    }
};

class CanvasFrameCacheTest : public ShadowsOn {
protected:
    void SetUp() override
    {
        ShadowsOn::SetUp();
        document.items = {
            test::fixtureMark(Kind::rectangle, Rect(40, 40, 200, 120), AnnotationColor::redColor()),
            test::fixtureMark(Kind::arrow, Rect(300, 60, 200, 200), AnnotationColor::blackColor()),
            test::fixtureMark(Kind::ellipse, Rect(100, 200, 150, 120), AnnotationColor::redColor()),
        };
        document.background.isEnabled = true;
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

// At a pixel ratio of 1.5 the card's rounded corners end inside pixels wherever the view puts
// them; what shows there is what a screen of that many more pixels at ratio 1 shows, never the
// card under the picture.
TEST_F(CanvasFrameCacheTest, CardCornersAtAFractionalPixelRatioShowOnlyThePicture)
{
    document.baseImage.fill(QColor(235, 235, 235));
    document.items.clear();
    document.background.shadow = 0;
    const struct {
        double scale;
        QPointF offset;
    } views[] = {{1, {0, 0}}, {0.5, {1, 1}}, {0.7, {0, 3}}, {0.45, {1, 0}}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.scale);
        const View view{.size = QSize(350, 250), .scale = v.scale, .offset = v.offset, .devicePixelRatio = 1.5};
        const View finer{.size = QSize(525, 375), .scale = 1.5 * v.scale, .offset = 1.5 * v.offset};
        RenderCache fresh;
        const QImage shown = viewFrame(view, [&](QPainter& p) { frames.draw(document, std::nullopt, p, renderCache); });
        const QImage truth = viewFrame(finer, [&](QPainter& p) { AnnotationRenderer::draw(document, p, fresh); });
        EXPECT_LE(largestDifference(shown, truth), 2);
    }
}

// The card under the picture is opaque black, for its shadow's sake only: wherever the view puts its
// edges, at a pixel ratio of 1.5 and any zoom, no pixel along them is darker than the picture inside
// and what lies just outside.
TEST_F(CanvasFrameCacheTest, TheCardUnderThePictureNeverShowsAlongItsEdges)
{
    const QColor grey(128, 128, 128);
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(grey);
    document = AnnotationDocument(picture, 1.5);
    document.background.isEnabled = true;
    const RenderLayout layout = AnnotationRenderer::layout(document);
    constexpr double dpr = 1.5;
    for (const double percent : {100.0, 50.0, 200.0, 47.0, 133.0}) {
        for (const QPointF offset : {QPointF(0, 0), QPointF(1, 1), QPointF(1, 0)}) {
            SCOPED_TRACE(testing::Message() << percent << "% at " << offset.x() << "," << offset.y());
            const double scale = percent / 100 / document.pointScale;
            CanvasFrameCache canvas;
            const View view{
                .size = QSize(700, 500), .scale = scale, .offset = offset, .devicePixelRatio = dpr, .repaint = {}, .under = {}};
            const QImage shown = viewFrame(view, [&](QPainter& p) { canvas.draw(document, std::nullopt, p, renderCache); });
            const Rect& card = layout.cardRect;
            const QRectF edges((offset.x() + card.minX() * scale) * dpr, (offset.y() + card.minY() * scale) * dpr,
                               card.width() * scale * dpr, card.height() * scale * dpr);
            // Away from the rounded corners.
            const int radius = int(std::ceil(document.background.cornerRadius * document.pointScale * scale * dpr)) + 2;
            QString firstDark;
            const auto noDarker = [&](QPoint edge, QPoint outside, QPoint inside) {
                const QColor e = shown.pixelColor(edge), o = shown.pixelColor(outside), i = shown.pixelColor(inside);
                constexpr int tolerance = 4;
                const bool lighter = e.red() >= std::min(o.red(), i.red()) - tolerance
                    && e.green() >= std::min(o.green(), i.green()) - tolerance
                    && e.blue() >= std::min(o.blue(), i.blue()) - tolerance;
                if (!lighter && firstDark.isEmpty())
                    firstDark = QStringLiteral("(%1, %2) is %3 between %4 and %5")
                                    .arg(edge.x())
                                    .arg(edge.y())
                                    .arg(e.name(), o.name(), i.name());
                return lighter;
            };
            int dark = 0;
            const int top = int(std::floor(edges.top())), bottom = int(std::ceil(edges.bottom())) - 1;
            const int left = int(std::floor(edges.left())), right = int(std::ceil(edges.right())) - 1;
            for (int x = left + radius; x <= right - radius; ++x) {
                dark += !noDarker({x, top}, {x, top - 1}, {x, top + 2});
                dark += !noDarker({x, bottom}, {x, bottom + 1}, {x, bottom - 2});
            }
            for (int y = top + radius; y <= bottom - radius; ++y) {
                dark += !noDarker({left, y}, {left - 1, y}, {left + 2, y});
                dark += !noDarker({right, y}, {right + 1, y}, {right - 2, y});
            }
            EXPECT_EQ(dark, 0) << firstDark.toStdString();
        }
    }
}

// Where the canvas's edges fall inside the device's pixels, at a fractional pixel ratio or with
// the view at a fraction of a pixel, those pixels show the canvas in part and what lies around it
// through the rest: none is darker than its neighbours, with or without the card, at any zoom.
TEST_F(CanvasFrameCacheTest, TheCanvasBlendsAlongItsEdgesWithWhatLiesAroundIt)
{
    QImage picture(500, 300, QImage::Format_RGB32);
    picture.fill(QColor(128, 128, 128));
    const QColor around(31, 31, 31);
    for (const bool card : {false, true}) {
        document = AnnotationDocument(picture, 1.5);
        document.background.isEnabled = card;
        document.background.fill = BackgroundFill::color(AnnotationColor::whiteColor());
        document.background.shadow = 0;
        const Size canvas = AnnotationRenderer::layout(document).canvasSize;
        for (const double dpr : {1.0, 1.5, 2.0}) {
            for (const double percent : {100.0, 50.0, 200.0, 47.0}) {
                for (const QPointF offset : {QPointF(0, 0), QPointF(1, 1)}) {
                    SCOPED_TRACE(testing::Message() << (card ? "card, " : "") << "ratio " << dpr << ", " << percent
                                                    << "% at " << offset.x() << "," << offset.y());
                    const double scale = percent / 100 / document.pointScale;
                    const View view{.size = QSize(int(std::ceil(canvas.width * scale)) + 4, int(std::ceil(canvas.height * scale)) + 4),
                                    .scale = scale,
                                    .offset = offset,
                                    .devicePixelRatio = dpr,
                                    .repaint = {},
                                    .under = around};
                    CanvasFrameCache frames;
                    const QImage shown = viewFrame(view, [&](QPainter& p) { frames.draw(document, std::nullopt, p, renderCache); });
                    const QRectF edges(offset * dpr, QSizeF(canvas.width, canvas.height) * scale * dpr);
                    const std::optional<std::string> dark = darkLineAlong(shown, edges);
                    EXPECT_FALSE(dark) << *dark;
                }
            }
        }
    }
}

// Every kind of mark on a card with rounded corners, one mark reaching into a corner, drawn with
// the pool's threads as the machine has them and as a machine with one or two cores has them, where
// the bands of a picture take every thread while they filter the picture and blur shadows.
class CanvasFrameCacheChangesTest : public ShadowsOn, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ShadowsOn::SetUp();
        if (GetParam() > 0)
            poolLimit.emplace(GetParam());
        document.items.push_back(test::fixtureMark(Kind::ellipse, Rect(-10, -10, 90, 70), AnnotationColor::whiteColor()));
    }

    // The frame drawn through the kept pictures, and the document drawn whole with nothing kept on
    // a view the size of the canvas, as the canvas's widget is. The repaint's clip is left out:
    // where a clip cuts a shadow, the whole shadow is the right one.
    QImage cached() { return viewFrame(view, [&](QPainter& p) { frames.draw(document, std::nullopt, p, cache); }); }
    QImage full()
    {
        RenderCache fresh;
        const Size canvas = AnnotationRenderer::layout(document).canvasSize;
        View whole = view;
        whole.repaint = QRectF(view.offset, QSizeF(canvas.width, canvas.height) * view.scale).toAlignedRect();
        return viewFrame(whole, [&](QPainter& p) { AnnotationRenderer::draw(document, p, fresh); });
    }
    QRect repaintPixels() const
    {
        const QRectF r = view.repaint.value_or(QRect(QPoint(0, 0), view.size));
        return QRectF(r.topLeft() * view.devicePixelRatio, r.size() * view.devicePixelRatio).toRect();
    }

    std::optional<test::PoolThreadLimit> poolLimit;
    AnnotationDocument document = test::allKindsDocument();
    View view;
    CanvasFrameCache frames;
    RenderCache cache;
};

TEST_P(CanvasFrameCacheChangesTest, EveryChangeShowsInTheNextFrame)
{
    const std::vector<Annotation> original = document.items;
    const std::size_t rectangle = 4, ellipse = 6;
    ASSERT_EQ(document.items[rectangle].kind, Kind::rectangle);
    ASSERT_EQ(document.items[ellipse].kind, Kind::ellipse);
    const auto setShadows = [](bool on) {
        platform::Defaults::standard().set(QString::fromLatin1(AnnotateOptions::objectShadowKey), on);
    };
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"first frame", [] {}},
        {"nothing changed", [] {}},
        {"mark recoloured", [&] { document.items[rectangle].style.color = AnnotationColor::blackColor(); }},
        {"mark moved", [&] { document.items[ellipse].move(Vector{40, 30}); }},
        {"mark deleted", [&] { document.items.erase(document.items.begin() + std::ptrdiff_t(rectangle)); }},
        {"mark added", [&] { document.items.push_back(test::fixtureMark(Kind::arrow, Rect(500, 500, 200, 100), AnnotationColor::redColor())); }},
        {"undone to the start", [&] { document.items = original; }},
        {"first counter removed, renumbering the second", [&] {
            const auto counter = std::find_if(document.items.begin(), document.items.end(),
                                              [](const Annotation& mark) { return mark.kind == Kind::counter; });
            document.items.erase(counter);
        }},
        {"mark raised to the top", [&] {
            document.items.push_back(document.items[ellipse]);
            document.items.erase(document.items.begin() + std::ptrdiff_t(ellipse));
        }},
        {"part repainted", [&] { view.repaint = QRect(30, 20, 200, 150); }},
        {"zoomed", [&] { view = View{}; view.scale = 0.7; }},
        {"scrolled by a wheel step", [&] { view.offset = QPointF(-60, -40); }},
        {"scrolled back one way and on the other", [&] { view.offset = QPointF(-30, -90); }},
        {"scrolled", [&] { view.offset = QPointF(-250, -130); }},
        {"obscured region added", [&] {
            Annotation blur = test::fixtureMark(Kind::pixelate, Rect(300, 200, 300, 200), AnnotationColor::redColor());
            document.items.insert(document.items.begin(), blur);
        }},
        {"spotlight moved", [&] { document.items[1].move(Vector{-30, 60}); }},
        {"padding changed", [&] { document.background.padding = 16; }},
        {"corners rounder", [&] { document.background.cornerRadius = 40; }},
        {"cropped", [&] { document.cropRect = Rect(20, 10, 900, 600); }},
        {"card off", [&] { document.background.isEnabled = false; }},
        {"image replaced", [&] { document.baseImage = document.baseImage.mirrored(true, false); }},
        {"shadows off", [&] { setShadows(false); }},
        {"pixel ratio 2", [&] { view.devicePixelRatio = 2; }},
        {"shadows on at pixel ratio 2", [&] { setShadows(true); }},
        {"zoomed in at pixel ratio 2", [&] { view.scale = 1; view.offset = QPointF(-100, -60); }},
        {"scrolled at pixel ratio 2", [&] { view.offset = QPointF(-140, -20); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // A few levels where a partial repaint's clip cuts the shadows in the card's corners, which
        // are drawn afresh; anything kept too long differs by far more.
        EXPECT_LE(largestDifference(cached(), full(), repaintPixels()), 4);
    }
}

// 0: the pool as the machine has it.
INSTANTIATE_TEST_SUITE_P(PoolThreads, CanvasFrameCacheChangesTest, ::testing::Values(0, 1, 2));

// Zooms drawn ahead, as the canvas's widget draws them: a frame after a zoom shows the kept
// picture scaled while the exact pictures are made on another thread, whose jobs share their bands
// out to the pool.
class CanvasFrameCacheAheadTest : public CanvasFrameCacheChangesTest {
protected:
    void SetUp() override
    {
        CanvasFrameCacheChangesTest::SetUp();
        frames.drawZoomsAhead([this] { ++made; });
        cached();
    }

    // The frame drawn without drawing ahead, nothing kept.
    QImage exact()
    {
        RenderCache fresh;
        CanvasFrameCache whole;
        return viewFrame(view, [&](QPainter& p) { whole.draw(document, std::nullopt, p, fresh); });
    }
    // Waits until the other thread has handed over `count` pictures in all.
    bool madeInAll(int count)
    {
        return QTest::qWaitFor([&] { return made >= count; }, 20000);
    }
    // Whether any pixel of the canvas, as the view shows it, is left unpainted.
    bool anyUnpainted(const QImage& frame) const
    {
        const Size canvas = AnnotationRenderer::layout(document).canvasSize;
        const QRect shown = QRectF(view.offset, QSizeF(canvas.width, canvas.height) * view.scale)
                                .toAlignedRect()
                                .adjusted(1, 1, -1, -1)
                                .intersected(frame.rect());
        for (int y = shown.top(); y <= shown.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            if (std::any_of(line + shown.left(), line + shown.right() + 1, [](QRgb pixel) { return qAlpha(pixel) == 0; }))
                return true;
        }
        return false;
    }

    std::atomic<int> made = 0;
};

TEST_P(CanvasFrameCacheAheadTest, TheExactPictureFollowsEveryZoomPixelForPixel)
{
    document.background.isEnabled = true;
    cached();
    const struct {
        const char* name;
        double scale;
        QPointF offset;
    } zooms[] = {
        {"in", 0.7, {-40, -30}},
        {"out, past the kept picture's edge", 0.4, {0, 0}},
        {"by a fraction of a pixel", 0.4, {0.5, 0.25}},
    };
    // The exact pictures of the first zoom, then the coarse one of the whole canvas.
    int expected = 2;
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        view.scale = zoom.scale;
        view.offset = zoom.offset;
        const QImage first = cached();
        ASSERT_TRUE(madeInAll(expected));
        EXPECT_EQ(largestDifference(cached(), exact()), 0);
        EXPECT_FALSE(anyUnpainted(first)) << "a margin the kept picture leaves is filled";
        ++expected;
    }
}

TEST_P(CanvasFrameCacheAheadTest, PicturesOfContentChangedMeanwhileAreNeverShown)
{
    view.scale = 0.8;
    cached();
    // Changed while the pictures of the zoom are being made: the frame is drawn whole at once.
    document.items.front().style.color = AnnotationColor::blackColor();
    EXPECT_EQ(largestDifference(cached(), exact()), 0);
    ASSERT_TRUE(madeInAll(2));
    EXPECT_EQ(largestDifference(cached(), exact()), 0) << "the pictures made of the old content are dropped";

    // A zoom shows the new content in the end as well.
    view.scale = 0.6;
    cached();
    ASSERT_TRUE(madeInAll(4));
    EXPECT_EQ(largestDifference(cached(), exact()), 0);
}

INSTANTIATE_TEST_SUITE_P(PoolThreads, CanvasFrameCacheAheadTest, ::testing::Values(0, 1, 2));

} // namespace
