// ctest-labels: gui
#include "AnnotateEditor/AnnotateOptions.h"
#include "AnnotateEditor/AnnotationRenderer.h"
#include "CaptureKit/ImageFilters.h"

#include "Platform/Defaults.h"
#include "support/AnnotationFixtures.h"
#include "support/PoolThreadLimit.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <set>
#include <thread>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

// Draws small annotated documents and checks single pixels, sizes and cache counters of the
// result. The helpers build images whose pixels are known beforehand, so the expected values can
// be worked out by hand. Documents go either through render, which returns a finished picture, or
// through draw and drawMarks, which paint on a canvas with a cache that can outlive one drawing.
// Cache subclasses override the filter hooks to fail or to block on demand. Object shadows depend
// on a shared setting, so the fixture switches it off around each test and tests that need shadows
// switch it on first.
QImage filled(int width, int height, QColor color)
{
    // RGB32 pixels read back with alpha 255, as qRgb values do, so whole QRgb values can be
    // compared without masking.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Every pixel a different colour, so that any averaging or shifting shows.
QImage distinctPixels(int width, int height)
{
    // Red counts columns and green counts rows, both in steps of two, so they wrap at 128. Beyond
    // 128 pixels on a side, colours repeat on even rows or columns; the largest image asked for
    // here is 120×95.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 2) % 256, (y * 2) % 256, (x * y) % 256));
    return image;
}

// Sets nothing but the colour; the rest of the style keeps its defaults. Tests that need a line
// width, points or an obscure style change the returned mark before putting it in a document.
Annotation mark(Kind kind, Rect rect, AnnotationColor color = AnnotationColor::redColor())
{
    AnnotationStyle style;
    style.color = color;
    return Annotation::make(kind, rect, style);
}

// Compares the three colour channels separately and leaves alpha out. A tolerance of 0 demands the
// exact colour; the larger ones leave room for rounding and antialiasing.
void expectColor(QRgb actual, QColor expected, int tolerance, const char* what)
{
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance) << what;
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance) << what;
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance) << what;
}

class AnnotationRendererTest : public ::testing::Test {
protected:
    // The setting is stored outside the fixture object, so a test that leaves it on would change
    // the pixels of the next one. Resetting it both before and after keeps the tests independent
    // of their order.
    void SetUp() override { setShadows(false); }
    void TearDown() override { setShadows(false); }
    static void setShadows(bool on)
    {
        platform::Defaults::standard().set(QString::fromLatin1(AnnotateOptions::objectShadowKey), on);
    }
};

// A cache whose filters fail a set number of times before they work.
class FlakyCache : public RenderCache {
public:
    // The failures are shared by both filters: with 1, the first call of either returns a null
    // image and later calls reach the real filter.
    explicit FlakyCache(int failures) : m_failures(failures) {}
    // Counts attempts, failed ones included. A request answered from a stored copy does not reach
    // the hooks and is not counted.
    int calls = 0;

protected:
    QImage makePixelated(const QImage& image, int block) override
    {
        ++calls;
        // The comparison uses the value before the decrement: a count of 1 fails once, and a count
        // of 0 works from the first call.
        return m_failures-- > 0 ? QImage() : RenderCache::makePixelated(image, block);
    }
    QImage makeBlurred(const QImage& image, double radius) override
    {
        ++calls;
        return m_failures-- > 0 ? QImage() : RenderCache::makeBlurred(image, radius);
    }

private:
    int m_failures;
};

// Padding and inset are given in points and multiplied by the document's scale, while the image
// rectangle stays in pixels. The expected numbers follow from that, with the slack around the card
// shared out by the alignment.
TEST_F(AnnotationRendererTest, LayoutPlacesTheCardByAlignment)
{
    BackgroundSettings card;
    card.isEnabled = true;
    const auto layoutFor = [&](BackgroundSettings settings, double scale, std::optional<Rect> crop = std::nullopt) {
        // The 1000×600 image is the same throughout, so differences between the layouts come from
        // the scale, the crop and the card settings.
        return AnnotationRenderer::layout(AnnotationDocument(filled(1000, 600, Qt::white), scale, {}, crop, settings));
    };

    // With the card off, the canvas is just the crop. Image point (100, 50), the crop's corner,
    // becomes canvas point (0, 0), and the conversion back adds the same offset.
    const RenderLayout off = layoutFor(BackgroundSettings{}, 2, Rect(100, 50, 300, 200));
    EXPECT_EQ(off.canvasSize, (Size{300, 200}));
    EXPECT_EQ(off.imageRect, Rect(0, 0, 300, 200));
    EXPECT_EQ(off.canvasPoint({100, 50}), (Point{0, 0}));
    EXPECT_EQ(off.imagePoint({0, 0}), (Point{100, 50}));

    const RenderLayout centred = layoutFor(card, 2);
    // 96 pixels on both sides make 1000 + 192 by 600 + 192. A mark at (10, 10) is therefore drawn
    // at (106, 106) with its size unchanged.
    EXPECT_EQ(centred.canvasSize, (Size{1192, 792}));
    EXPECT_EQ(centred.cardRect, Rect(96, 96, 1000, 600));
    EXPECT_EQ(centred.imageRect, centred.cardRect);
    EXPECT_EQ(centred.canvasRect(Rect(10, 10, 5, 5)), Rect(106, 106, 5, 5));

    // Alignment moves the card within the 192 pixels of slack on each axis and leaves the canvas
    // size alone: bottom right puts all of it before the card, top left none, and right centres
    // the other axis at 96.
    const struct {
        BackgroundAlignment alignment;
        Point origin;
    } corners[] = {{BackgroundAlignment::bottomRight, {192, 192}},
                   {BackgroundAlignment::topLeft, {0, 0}},
                   {BackgroundAlignment::right, {192, 96}}};
    for (const auto& c : corners) {
        BackgroundSettings placed = card;
        placed.alignment = c.alignment;
        EXPECT_EQ(layoutFor(placed, 2).cardRect.origin, c.origin) << int(c.alignment);
    }

    BackgroundSettings thin = card;
    // 0.25 points at scale 2 are 0.5 pixels, which become 1.
    thin.padding = 0.25;
    EXPECT_EQ(layoutFor(thin, 2).cardRect.origin, (Point{1, 1})) << "half a pixel rounds away from zero";
    // Negative padding counts as zero, so the canvas cannot become smaller than the card.
    thin.padding = -5;
    EXPECT_EQ(layoutFor(thin, 2).canvasSize, (Size{1000, 600}));

    BackgroundSettings inset = card;
    inset.padding = 0;
    // 10 points at scale 1.5 are 15 pixels. The inset enlarges the card by 15 on each side, to
    // 1030×630, and pushes the image in by 15; the image itself is not shrunk.
    inset.inset = 10;
    const RenderLayout withInset = layoutFor(inset, 1.5);
    EXPECT_EQ(withInset.cardRect, Rect(0, 0, 1030, 630));
    EXPECT_EQ(withInset.imageRect, Rect(15, 15, 1000, 600));
}

TEST_F(AnnotationRendererTest, OutputSizeIsTheCropOrTheCardCanvas)
{
    const AnnotationDocument cropped(filled(300, 200, Qt::white), 1, {}, Rect(10, 20, 100, 50));
    EXPECT_EQ(AnnotationRenderer::render(cropped).size(), QSize(100, 50));

    BackgroundSettings card;
    card.isEnabled = true;
    const AnnotationDocument carded(filled(1000, 600, Qt::white), 2, {}, std::nullopt, card);
    EXPECT_EQ(AnnotationRenderer::render(carded).size(), QSize(1192, 792));
    // A document without an image gives a null picture, not an empty card or a failure.
    EXPECT_TRUE(AnnotationRenderer::render(AnnotationDocument(QImage(), 1)).isNull());
}

TEST_F(AnnotationRendererTest, RedactionIsOpaqueBlackAndCastsNoShadow)
{
    // Shadows are switched on so that the missing shadow below comes from the kind of mark and not
    // from the setting.
    setShadows(true);
    const AnnotationDocument document(filled(100, 100, Qt::white), 1, {mark(Kind::redact, Rect(20, 20, 40, 40))});
    const QImage out = AnnotationRenderer::render(document);
    EXPECT_EQ(out.pixel(40, 40), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(20, 20), qRgb(0, 0, 0));
    // The redaction ends after row 59, so row 62 is close enough below it to be darkened if a
    // shadow were cast.
    EXPECT_EQ(out.pixel(40, 62), qRgb(255, 255, 255)) << "nothing falls below a redaction";
}

TEST_F(AnnotationRendererTest, ShadowSwitchShadesBelowOrdinaryMarks)
{
    AnnotationStyle style;
    style.color = AnnotationColor::redColor();
    Annotation box = Annotation::make(Kind::filledRectangle, Rect(20, 20, 40, 20), style);
    const AnnotationDocument document(filled(100, 100, Qt::white), 2, {box});
    // The same document object is rendered before and after the switch, so this also shows that
    // the setting is read at drawing time and not stored when the document is built.
    const QImage plain = AnnotationRenderer::render(document);
    setShadows(true);
    const QImage shaded = AnnotationRenderer::render(document);
    // The box ends after row 39. Row 43 is a few pixels below it, where nothing but a shadow can
    // change the white.
    EXPECT_EQ(plain.pixel(40, 43), qRgb(255, 255, 255));
    EXPECT_LT(qRed(shaded.pixel(40, 43)), 235) << "the shadow falls below the box";
    EXPECT_EQ(shaded.pixel(40, 30), plain.pixel(40, 30)) << "the box itself is unchanged";
}

// Dimming has to be one layer with the union of all spotlights cut out. If each spotlight dimmed
// everything outside itself, the overlap alone would stay clear, and the far corner would drop to
// about 64 instead of 128.
TEST_F(AnnotationRendererTest, OverlappingSpotlightsDimOnceAndLeaveBothClear)
{
    Annotation oval = mark(Kind::spotlight, Rect(40, 10, 40, 40));
    oval.style.spotlightShape = SpotlightShape::ellipse;
    const AnnotationDocument document(filled(100, 60, Qt::white), 1, {mark(Kind::spotlight, Rect(10, 10, 40, 40)), oval});
    const QImage out = AnnotationRenderer::render(document);
    expectColor(out.pixel(25, 30), Qt::white, 0, "inside the first");
    expectColor(out.pixel(65, 30), Qt::white, 0, "inside the second");
    expectColor(out.pixel(45, 30), Qt::white, 0, "where they overlap");
    expectColor(out.pixel(95, 55), QColor(128, 128, 128), 1, "outside both, dimmed once");
    // The oval's centre is (60, 30) and its radius 20. This pixel lies about 18 away on both axes,
    // so it is inside the bounding rectangle but outside the curve.
    expectColor(out.pixel(78, 12), QColor(128, 128, 128), 1, "the ellipse's cut-off corner");
}

TEST_F(AnnotationRendererTest, HighlighterMultipliesWithTheImage)
{
    const AnnotationColor yellow = *AnnotationColor::fromHex(QStringLiteral("#FFCC00"));
    Annotation marker = mark(Kind::highlighter, Rect(10, 10, 80, 30), yellow);
    // A freehand marker takes its shape from its points, so the rectangle passed here is a
    // placeholder.
    Annotation freehand = mark(Kind::highlighter, Rect(0, 0, 0, 0), yellow);
    freehand.style.lineWidth = 4;
    freehand.points = {{20, 70}, {80, 70}};
    const AnnotationDocument document(filled(100, 100, QColor(200, 100, 50)), 2, {marker, freehand});
    const QImage out = AnnotationRenderer::render(document);
    // d × (1 − 0.6) + 0.6 × s × d per channel.
    expectColor(out.pixel(50, 25), QColor(200, 88, 20), 2, "box highlighter");
    expectColor(out.pixel(50, 70), QColor(200, 88, 20), 2, "freehand highlighter");
    // 36 pixels wide with square ends: 18 either side of the stroke and past its ends.
    expectColor(out.pixel(50, 87), QColor(200, 88, 20), 2, "inside the stroke width");
    expectColor(out.pixel(50, 89), QColor(200, 100, 50), 0, "past the stroke width");
    expectColor(out.pixel(3, 70), QColor(200, 88, 20), 2, "square cap");
}

// Blocks are counted up from the bottom edge, so a height that is not a multiple of the block
// leaves the partial band at the top. Image rows count downwards, which is why the loop starts at
// the remainder and not at 0.
TEST_F(AnnotationRendererTest, PixelateBlocksStartAtTheBottomLeftCorner)
{
    const struct {
        double scale;
        int block;
    } cases[] = {{1, 10}, {0.4, 6}, {1.55, 16}};
    for (const auto& c : cases) {
        Annotation obscured = mark(Kind::pixelate, Rect(0, 0, 120, 95));
        obscured.style.obscureStyle = ObscureStyle::pixelate;
        const AnnotationDocument document(distinctPixels(120, 95), c.scale, {obscured});
        const QImage out = AnnotationRenderer::render(document);
        // For a block of 10, 95 % 10 = 5: rows 0 to 4 are the partial band and full blocks start
        // at rows 5, 15 and so on to 85. The other two sizes leave bands of 5 and 15 rows.
        const int top = 95 % c.block; // the partial band along the top edge
        for (int y = top; y + c.block <= 95; y += c.block) {
            // The strict comparison keeps x + block inside the image, because the second check
            // reads the first column of the next block.
            for (int x = 0; x + c.block < 120; x += c.block) {
                // Opposite corners of a block must be equal and the columns on either side of its
                // edge must differ. Together they pin both the size and the position of the grid:
                // a grid shifted by one pixel would break one of them.
                EXPECT_EQ(out.pixel(x, y), out.pixel(x + c.block - 1, y + c.block - 1)) << c.block << " " << x << "," << y;
                EXPECT_NE(out.pixel(x + c.block - 1, y), out.pixel(x + c.block, y)) << c.block << " " << x << "," << y;
            }
        }
        EXPECT_EQ(out.pixel(0, 0), out.pixel(c.block - 1, top - 1)) << "the partial top band is one block";
        EXPECT_NE(out.pixel(0, top - 1), out.pixel(0, top)) << c.block;
    }
}

TEST_F(AnnotationRendererTest, ObscuredRegionsAreClippedToTheirRectangle)
{
    Annotation obscured = mark(Kind::pixelate, Rect(20, 20, 30, 30));
    obscured.style.obscureStyle = ObscureStyle::blur;
    const QImage base = distinctPixels(100, 100);
    const QImage out = AnnotationRenderer::render(AnnotationDocument(base, 1, {obscured}));
    // The rectangle covers columns 20 to 49, so 19 and 50 are the nearest pixels outside. Blurring
    // mixes in pixels from beyond the edge, but its result must not be painted there.
    EXPECT_EQ(out.pixel(19, 30), base.pixel(19, 30));
    EXPECT_EQ(out.pixel(50, 30), base.pixel(50, 30));
    EXPECT_NE(out.pixel(30, 30), base.pixel(30, 30));
}

// An exported file and the screen treat a failed filter differently. The export cannot be redrawn,
// so it covers the region in black; the canvas shows the picture for now and tries again.
TEST_F(AnnotationRendererTest, ExportNeverShowsPixelsWhoseFilteredCopyFailed)
{
    for (ObscureStyle style : {ObscureStyle::pixelate, ObscureStyle::blur}) {
        Annotation obscured = mark(Kind::pixelate, Rect(20, 20, 30, 30));
        obscured.style.obscureStyle = style;
        const AnnotationDocument document(distinctPixels(100, 100), 1, {obscured});

        // The count is far above the number of filter calls one render makes here, so the filter
        // fails throughout.
        FlakyCache failing(1000);
        const QImage exported = AnnotationRenderer::render(document, failing);
        EXPECT_EQ(exported.pixel(30, 30), qRgb(0, 0, 0)) << "filled opaquely instead";
        EXPECT_EQ(exported.pixel(49, 49), qRgb(0, 0, 0));

        // On screen the region is skipped once and the copy asked for again on the next draw.
        FlakyCache flaky(1);
        QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
        {
            // The painter has its own block so that it has finished with the canvas before the
            // pixels are read.
            QPainter painter(&canvas);
            AnnotationRenderer::draw(document, painter, flaky);
        }
        // The canvas was not filled beforehand, so this also relies on draw having painted the
        // base image under the skipped region.
        EXPECT_EQ(canvas.pixel(30, 30), document.baseImage.pixel(30, 30));
        {
            QPainter painter(&canvas);
            AnnotationRenderer::draw(document, painter, flaky);
        }
        EXPECT_NE(canvas.pixel(30, 30), document.baseImage.pixel(30, 30));
        // One failed attempt and one that worked. A failed copy must not be stored as a result, or
        // the second draw would not have called the filter again.
        EXPECT_EQ(flaky.calls, 2);
    }
}

TEST_F(AnnotationRendererTest, CacheKeepsOneCopyPerImageObjectAndSetting)
{
    FlakyCache cache(0);
    const QImage image = distinctPixels(64, 64);
    const QImage first = cache.pixelated(image, 12);
    // Equal cache keys mean that both images share the same pixel data, which is stricter than
    // equal pixels: a newly computed copy would have another key.
    EXPECT_EQ(cache.pixelated(image, 12).cacheKey(), first.cacheKey());
    EXPECT_EQ(cache.calls, 1);
    cache.pixelated(image, 20);
    cache.blurred(image, 24);
    cache.blurred(image, 24.7);
    // The two pixelations are separate entries, but radii 24 and 24.7 share one, so the fraction
    // of the radius does not count. That makes three entries from four different requests.
    EXPECT_EQ(cache.filteredCount(), 3);
    // copy() gives the same pixels a new cache key. Images are told apart by that key, which
    // avoids comparing pixels but means that callers must pass the same image object to get the
    // stored copy.
    cache.pixelated(image.copy(), 12);
    EXPECT_EQ(cache.filteredCount(), 4) << "equal pixels in another image object are another entry";
    EXPECT_EQ(cache.calls, 4);

    // Coordinates are cut down to whole pixels, so (3.9, 2.2) reads pixel (3, 2). A point outside
    // the 64×64 image gives black instead of reading out of range.
    EXPECT_EQ(cache.edgeColor(image, {3.9, 2.2}), QColor(image.pixel(3, 2)));
    EXPECT_EQ(cache.edgeColor(image, {500, 2}), QColor(Qt::black));
}

// A cache whose pixelation with one block size holds until the test lets it go.
class GatedCache : public RenderCache {
public:
    static constexpr int gatedBlock = 12;
    // Can be fulfilled once: a second run of the gated filter would throw from set_value, so one
    // object serves a single gated copy.
    std::promise<void> entered;
    std::promise<void> gate;
    // Atomic because it is incremented on whichever thread makes the copy and read by the test's
    // own thread.
    std::atomic<int> gatedCalls = 0;

protected:
    QImage makePixelated(const QImage& image, int block) override
    {
        if (block == gatedBlock) {
            ++gatedCalls;
            // Announced before waiting, so the test knows that the copy is in the making and not
            // merely that the thread has started.
            entered.set_value();
            m_open.wait();
        }
        return RenderCache::makePixelated(image, block);
    }

private:
    // Members are initialised in the order they are declared, so this has to stay below gate,
    // whose future it takes.
    std::shared_future<void> m_open = gate.get_future().share();
};

TEST_F(AnnotationRendererTest, CacheServesOtherCopiesWhileOneIsBeingMade)
{
    GatedCache cache;
    const QImage image = distinctPixels(64, 64);
    std::thread maker([&] { cache.pixelated(image, GatedCache::gatedBlock); });
    // From here on the maker is held inside the filter, so the requests below are certain to meet
    // an unfinished copy.
    cache.entered.get_future().wait();

    // The gate is still shut. If the cache held a lock for the whole cache while filtering, these
    // calls would wait for it and the test would hang.
    EXPECT_FALSE(cache.pixelated(image, 20).isNull());
    EXPECT_FALSE(cache.blurred(image, 4).isNull());
    EXPECT_EQ(cache.edgeColor(image, {3, 2}), QColor(image.pixel(3, 2)));

    QImage waited;
    std::thread asker([&] { waited = cache.pixelated(image, GatedCache::gatedBlock); });
    // Opened after the second request has been started, and before the joins, which would
    // otherwise wait for ever. Whether the asker arrives before or after the copy is finished, the
    // filter must have run once.
    cache.gate.set_value();
    maker.join();
    asker.join();
    EXPECT_FALSE(waited.isNull());
    EXPECT_EQ(cache.gatedCalls, 1) << "a thread asking for a copy being made waits for it";
}

TEST_F(AnnotationRendererTest, CanvasKeepsShadowsOfUnchangedMarksAndDropsStaleOnes)
{
    setShadows(true);
    AnnotationDocument document(filled(200, 100, Qt::white), 1,
                                {test::fixtureMark(Kind::rectangle, Rect(20, 20, 60, 40), AnnotationColor::redColor())});
    RenderCache cache;
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Captures the document by reference, so moves made between calls show up in the next drawing,
    // while the cache is carried over.
    const auto draw = [&] {
        QPainter painter(&canvas);
        AnnotationRenderer::draw(document, painter, cache);
    };
    draw();
    draw();
    EXPECT_EQ(cache.shadowMaskCount(), 1) << "an unchanged mark is blurred once";
    // 400 steps of 0.25 move the mark 100 pixels to the right, from 20–80 to 120–180, so it stays
    // on the canvas throughout. Without dropping old shadows, the cache could gain one at each new
    // position.
    for (int step = 0; step < 400; ++step) {
        document.items[0].move(Vector{0.25, 0});
        draw();
    }
    EXPECT_LT(cache.shadowMaskCount(), 400) << "shadows of places a mark has left do not pile up";

    RenderCache exportCache;
    AnnotationRenderer::render(document, exportCache);
    EXPECT_EQ(exportCache.shadowMaskCount(), 0) << "a file is drawn once";
}

// The canvas blurs the shadows of a new zoom on other threads, then draws its picture in bands of
// rows, each band a picture of its own shifted by whole pixels.
TEST_F(AnnotationRendererTest, ShadowsMadeAheadServeAPictureDrawnInBands)
{
    setShadows(true);
    const AnnotationDocument document(
        filled(200, 120, Qt::white), 1,
        {test::fixtureMark(Kind::rectangle, Rect(20, 30, 60, 50), AnnotationColor::redColor()),
         test::fixtureMark(Kind::ellipse, Rect(90, 40, 80, 60), AnnotationColor::blackColor())});
    // The scale comes first and the shift second, so 3.4 and 1.7 are canvas pixels. The fractions
    // put the marks between whole pixels, where a shadow rounded differently from band to band
    // would show.
    const QTransform world = QTransform::fromScale(0.83, 0.83) * QTransform::fromTranslate(3.4, 1.7);
    const QRect whole(0, 0, 170, 100);
    RenderCache cache;
    QImage ahead(whole.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&ahead);
        painter.setWorldTransform(world);
        // The scope ends both the shadows in progress and the painter. The count right after it
        // depends on the blurs being finished and stored once this object is gone.
        AnnotationRenderer::ShadowsInProgress shadows =
            AnnotationRenderer::startShadows(document, 0, 2, painter, cache, whole);
    }
    ASSERT_EQ(cache.shadowMaskCount(), 2);

    QImage inBands(whole.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents and drawMarks paints just the marks, so both pictures
    // need the same background before they can be compared.
    inBands.fill(Qt::white);
    for (const int top : {0, 37, 61}) {
        // The tops split the 100 rows into bands of 37, 24 and 39, sizes that follow no regular
        // grid.
        const int rows = (top == 0 ? 37 : top == 37 ? 24 : whole.height() - top);
        // Wraps the rows of inBands without copying them, so painting on the band fills the large
        // picture directly. The row stride must be that of the large picture, and inBands has to
        // outlive the band.
        QImage band(inBands.bits() + top * inBands.bytesPerLine(), whole.width(), rows, inBands.bytesPerLine(),
                    inBands.format());
        QPainter painter(&band);
        // The shift is appended after the world transform and so moves by whole device pixels.
        // Marks keep their fractional positions in each band, which is what lets the stored
        // shadows fit.
        painter.setWorldTransform(world * QTransform::fromTranslate(0, -top));
        // The whole picture's rectangle is passed in the band's own coordinates, not the band's
        // rectangle, so a shadow is the same one whichever band asks for it.
        AnnotationRenderer::drawMarks(document, 0, 2, painter, cache, whole.translated(0, -top));
    }
    EXPECT_EQ(cache.shadowMaskCount(), 2) << "every band finds the shadows made ahead";

    QImage inOne(whole.size(), QImage::Format_ARGB32_Premultiplied);
    inOne.fill(Qt::white);
    {
        QPainter painter(&inOne);
        painter.setWorldTransform(world);
        AnnotationRenderer::drawMarks(document, 0, 2, painter, cache, whole);
    }
    EXPECT_LE(test::largestDifference(inBands, inOne), 1) << "the bands meet without seams";
}

TEST_F(AnnotationRendererTest, BlurMatchesAGaussianAndKeepsEdges)
{
    // Black up to column 99 and white from column 100 on; the rows are all alike, so the result
    // depends on the horizontal blur.
    QImage step(200, 40, QImage::Format_RGB32);
    step.fill(Qt::black);
    for (int y = 0; y < 40; ++y)
        for (int x = 100; x < 200; ++x)
            step.setPixel(x, y, qRgb(255, 255, 255));
    const QImage blurred = ImageFilters::gaussianBlurred(step, 10);
    // A blurred step follows the normal distribution: half at the edge, 84 % one sigma in.
    EXPECT_NEAR(qRed(blurred.pixel(100, 20)), 140, 12);
    // One sigma is 10 pixels here: 84 % of 255 is about 214 on the white side, and the remaining
    // 16 % about 41 on the black side.
    EXPECT_NEAR(qRed(blurred.pixel(110, 20)), 214, 10);
    EXPECT_NEAR(qRed(blurred.pixel(90, 20)), 41, 10);
    // The corner is ten sigmas from the step, so only the image's border could darken it. Treating
    // the outside as black would leave roughly a quarter of the white there.
    EXPECT_EQ(qRed(blurred.pixel(199, 0)), 255) << "edges are extended, not darkened";
    EXPECT_EQ(qRed(blurred.pixel(0, 39)), 0);

    // At this radius the blur reaches further than the 50×30 image, so the extension must hold at
    // any distance, and the exact comparison shows that rounding does not shift the colour.
    const QImage uniform = ImageFilters::gaussianBlurred(filled(50, 30, QColor(10, 200, 90)), 24);
    EXPECT_EQ(uniform.pixel(0, 0), qRgb(10, 200, 90));
    EXPECT_EQ(uniform.pixel(49, 29), qRgb(10, 200, 90));
}

TEST_F(AnnotationRendererTest, CounterBadgeDrawsNoPointerFromInsideIt)
{
    Annotation plain = mark(Kind::counter, Rect(50, 50, 0, 0));
    Annotation pointing = plain;
    // 8 pixels from the badge's centre and still within it. The pointer is dropped completely, so
    // the two pictures must be identical and not merely similar.
    pointing.pointer = Point{58, 50};
    const QImage without = AnnotationRenderer::render(AnnotationDocument(filled(100, 100, Qt::white), 1, {plain}));
    const QImage with = AnnotationRenderer::render(AnnotationDocument(filled(100, 100, Qt::white), 1, {pointing}));
    EXPECT_EQ(with, without);

    pointing.pointer = Point{95, 50};
    const QImage arrow = AnnotationRenderer::render(AnnotationDocument(filled(100, 100, Qt::white), 1, {pointing}));
    expectColor(arrow.pixel(92, 50), QColor(255, 59, 48), 40, "the pointer's head");
    EXPECT_EQ(without.pixel(92, 50), qRgb(255, 255, 255));
}

TEST_F(AnnotationRendererTest, LongCounterLabelsStayInsideTheirBadge)
{
    // A white badge has black text, which would show on the grey around it if it spilled over.
    const QColor grey(128, 128, 128);
    // One digit, eight digits and the nineteen digits of the largest value: the label has to
    // shrink to fit, since the badge's size comes from the line width.
    for (long long value : {7LL, 26'000'000LL, std::numeric_limits<long long>::max()}) {
        Annotation badge = mark(Kind::counter, Rect(100, 60, 0, 0), AnnotationColor::whiteColor());
        badge.style.lineWidth = 20; // a badge 60 pixels across at twice the point size
        badge.counterValue = value;
        const QImage out = AnnotationRenderer::render(AnnotationDocument(filled(200, 120, grey), 2, {badge}));
        const double r = badge.counterRadius(2);
        int darkInside = 0;
        double leftmost = 200, rightmost = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                // Adding 0.5 measures from the pixel's centre to the badge's centre at (100, 60).
                const double distance = std::hypot(x + 0.5 - 100, y + 0.5 - 60);
                // The grey around has a value of 128, far above 60, so a dark pixel means text.
                const bool dark = qGray(out.pixel(x, y)) < 60;
                // The extra pixel leaves room for the antialiased rim of the badge.
                if (distance > r + 1) {
                    ASSERT_FALSE(dark) << value << ": text outside the badge at " << x << "," << y;
                } else if (dark) {
                    ++darkInside;
                    leftmost = std::min(leftmost, double(x));
                    rightmost = std::max(rightmost, double(x));
                }
            }
        }
        EXPECT_GT(darkInside, 10) << value << ": the label is drawn";
        // The columns are indices, so 1 is added for the width of the last one: text in columns 90
        // to 109 covers 90 to 110, and its middle is 100.
        EXPECT_NEAR((leftmost + rightmost + 1) / 2, 100, 2) << value << ": and centred";
    }
}

TEST_F(AnnotationRendererTest, CardFillInsetColourAndRoundedCorners)
{
    QImage base = filled(200, 100, QColor(0, 0, 255));
    // One pixel in from the corner of the crop below, (10, 5), not of the image. If the margin
    // colour were taken from the uncropped image, it would be blue.
    base.setPixel(11, 6, qRgb(0, 255, 0));
    BackgroundSettings card;
    card.isEnabled = true;
    card.padding = 10;
    card.inset = 5;
    card.shadow = 0;
    card.cornerRadius = 0;
    card.fill = BackgroundFill::color({1, 0, 0, 1});
    const AnnotationDocument inset(base, 1, {}, Rect(10, 5, 100, 50), card);
    const QImage out = AnnotationRenderer::render(inset);
    // 100 + 2 × 5 + 2 × 10 = 130 and 50 + 10 + 20 = 80. The card starts at 10 and the picture at
    // 15, so pixel 12 lies in the margin and pixel 20 in the picture.
    ASSERT_EQ(out.size(), QSize(130, 80));
    EXPECT_EQ(out.pixel(2, 2), qRgb(255, 0, 0)) << "the fill";
    EXPECT_EQ(out.pixel(12, 12), qRgb(0, 255, 0)) << "the margin takes the pixel one in from the crop's corner";
    EXPECT_EQ(out.pixel(20, 20), qRgb(0, 0, 255));

    card.inset = 0;
    card.cornerRadius = 20;
    const QImage rounded = AnnotationRenderer::render(AnnotationDocument(base, 1, {}, std::nullopt, card));
    EXPECT_EQ(rounded.pixel(10, 10), qRgb(255, 0, 0)) << "the corner is cut off the image";
    EXPECT_EQ(rounded.pixel(209, 109), qRgb(255, 0, 0));
    EXPECT_EQ(rounded.pixel(100, 10), qRgb(0, 0, 255)) << "the top edge is not";
    EXPECT_EQ(rounded.pixel(25, 25), qRgb(0, 0, 255));
    // The corner's arc has its centre at (30, 30) and radius 20. This pixel's centre is about 20.5
    // away, so the curve passes through it and both colours must be present.
    const QRgb edge = rounded.pixel(15, 15);
    EXPECT_TRUE(qRed(edge) > 0 && qBlue(edge) > 0) << "antialiased along the curve";

    // The card is 200×100, so a radius of 200 is cut to 50 and gives round ends. (60, 60) is the
    // centre of the left one and must still show the picture.
    card.cornerRadius = 200;
    card.shadow = 2;
    const QImage shadowed = AnnotationRenderer::render(AnnotationDocument(base, 1, {}, std::nullopt, card));
    EXPECT_EQ(shadowed.pixel(60, 60), qRgb(0, 0, 255)) << "the radius is limited to half the card";
    // Row 5 is in the padding, above the card's top edge at row 10; red below the fill's 255 there
    // can come from nothing but the shadow.
    EXPECT_LT(qRed(shadowed.pixel(100, 5)), 230) << "the card's shadow shows around it";
}

TEST_F(AnnotationRendererTest, GradientIndexIsClamped)
{
    BackgroundSettings card;
    card.isEnabled = true;
    card.shadow = 0;
    const auto renderWith = [&](int index) {
        card.fill = BackgroundFill::gradient(index);
        return AnnotationRenderer::render(AnnotationDocument(filled(50, 50, Qt::white), 1, {}, std::nullopt, card));
    };
    // Indices past either end take the nearest gradient, here 7 or 0. The last check is needed as
    // well: if all gradients looked alike, the first two would prove nothing.
    EXPECT_EQ(renderWith(12), renderWith(7));
    EXPECT_EQ(renderWith(-3), renderWith(0));
    EXPECT_NE(renderWith(0), renderWith(7));
}

TEST_F(AnnotationRendererTest, ZoomedCanvasMatchesTheExport)
{
    setShadows(true);
    const AnnotationDocument document = test::allKindsDocument();
    const QImage exported = AnnotationRenderer::render(document);
    const QSize half = exported.size() / 2;
    QImage canvas(half, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // The drawing is scaled by the painter, so strokes, text and shadows are laid out anew at
        // half size, whereas the reference shrinks finished pixels. The two can therefore agree
        // closely but not exactly.
        painter.scale(0.5, 0.5);
        RenderCache cache;
        AnnotationRenderer::draw(document, painter, cache);
    }
    const QImage reference = exported.scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differing = 0;
    for (int y = 0; y < half.height(); y += 7) {
        for (int x = 0; x < half.width(); x += 7) {
            const QRgb a = canvas.pixel(x, y), b = reference.pixel(x, y);
            // The sum over three channels must exceed 90, an average of 30 per channel, before a
            // sampled pixel counts as different.
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90)
                ++differing;
        }
    }
    // Only edges of thin strokes and glyphs may differ after the halving.
    EXPECT_LT(differing, (half.width() / 7) * (half.height() / 7) / 50);
}

// The document as the canvas draws it whole, with its shadows kept in a cache of its own.
QImage canvasPicture(const AnnotationDocument& document)
{
    const Size size = AnnotationRenderer::layout(document).canvasSize;
    QImage picture(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // A new cache per call forces the filters and shadow blurs to run on the calling thread's
    // behalf again. A shared one would hand out the reference's copies, and the pool test would no
    // longer exercise them.
    RenderCache cache;
    AnnotationRenderer::draw(document, painter, cache);
    return picture;
}

class AnnotationRendererPoolTest : public AnnotationRendererTest, public ::testing::WithParamInterface<int> {};

// The canvas draws parts of a picture on the pool's threads; there the filters and the shadows'
// blurs find every thread of a small pool taken, this one's included.
TEST_P(AnnotationRendererPoolTest, DrawsTheSameOnAnyThreadOfASmallPool)
{
    setShadows(true);
    const AnnotationDocument document = test::allKindsDocument();
    // Drawn before the limit is set, with the pool as it normally is, to serve as the standard for
    // both drawings below.
    const QImage reference = canvasPicture(document);

    const test::PoolThreadLimit limit(GetParam());
    EXPECT_LE(test::largestDifference(canvasPicture(document), reference), 1) << "on the main thread";
    std::promise<QImage> drawn;
    // With a limit of 1, this task takes the only thread. Work inside it that waited for another
    // pool thread would never finish, and get() below would block. That same wait keeps the
    // captured locals alive until the task has delivered its picture.
    QThreadPool::globalInstance()->start([&] { drawn.set_value(canvasPicture(document)); });
    EXPECT_LE(test::largestDifference(drawn.get_future().get(), reference), 1) << "on a thread of the pool";
}

INSTANTIATE_TEST_SUITE_P(PoolThreads, AnnotationRendererPoolTest, ::testing::Values(1, 2));

TEST_F(AnnotationRendererTest, FixtureWithEveryKindOnACard)
{
    setShadows(true);
    const AnnotationDocument document = test::allKindsDocument();
    std::set<Kind> kinds;
    for (const Annotation& item : document.items)
        kinds.insert(item.kind);
    // Fails when a kind exists that the fixture has no mark for, so a new kind has to be added to
    // the fixture too.
    EXPECT_EQ(kinds.size(), Annotation::allKinds.size());

    const QImage out = AnnotationRenderer::render(document);
    const RenderLayout layout = AnnotationRenderer::layout(document);
    ASSERT_EQ(out.size(), QSize(int(layout.canvasSize.width), int(layout.canvasSize.height)));
    const Annotation& redaction = *std::find_if(document.items.begin(), document.items.end(),
                                                [](const Annotation& a) { return a.kind == Kind::redact; });
    // The mark's position is in image coordinates, while the output includes the card around it;
    // the layout converts one to the other.
    const Point centre = layout.canvasPoint({redaction.rect().midX(), redaction.rect().midY()});
    EXPECT_EQ(out.pixel(int(centre.x), int(centre.y)), qRgb(0, 0, 0));
    const QString path = QDir(test::binaryDir()).filePath(QStringLiteral("annotation-fixture.png"));
    EXPECT_TRUE(out.save(path)) << path.toStdString();
}

// The same document without one mark; the other counters keep the numbers they had, so that only
// that mark's own pixels change.
AnnotationDocument without(const AnnotationDocument& document, std::size_t index)
{
    // Taken from the full document, before anything is removed. Writing the numbers into the
    // copies fixes them; otherwise, removing a counter could renumber those after it and change
    // pixels far from the missing mark.
    const QHash<QUuid, long long> numbers = document.counterNumbers();
    std::vector<Annotation> items;
    for (std::size_t i = 0; i < document.items.size(); ++i) {
        if (i == index)
            continue;
        Annotation item = document.items[i];
        if (numbers.contains(item.id))
            item.counterValue = numbers.value(item.id);
        items.push_back(item);
    }
    return AnnotationDocument(document.baseImage, document.pointScale, items, document.cropRect,
                              document.background);
}

// The smallest rectangle, in the picture's pixels, holding every pixel that differs between two
// renders of the card; empty when none does.
QRect changedArea(const QImage& a, const QImage& b, const RenderLayout& layout)
{
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The channel that differs most decides, and it must differ by more than 24, so slight
            // antialiasing changes do not widen the area. Both images must have the same size,
            // since b is read at a's coordinates.
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 24)
                area |= QRect(x, y, 1, 1);
        }
    }
    // Moves the area from canvas to picture coordinates, in which the table of expected places is
    // written.
    return area.translated(-int(layout.imageRect.minX()), -int(layout.imageRect.minY()));
}

TEST_F(AnnotationRendererTest, EveryMarkOfTheFixtureIsDrawnWhereItBelongs)
{
    const AnnotationDocument document = test::allKindsDocument();
    const RenderLayout layout = AnnotationRenderer::layout(document);
    const QImage full = AnnotationRenderer::render(document);
    const auto at = [&](const QImage& image, QPoint picturePoint) {
        return image.pixel(picturePoint + QPoint(int(layout.imageRect.minX()), int(layout.imageRect.minY())));
    };
    // Its alpha of 0 sets it apart from the opaque black expected of the redaction, so the two are
    // not confused when compared.
    const QColor base = QColor::fromRgb(0, 0, 0, 0); // stands for "the picture's own pixel, undimmed"
    // Where each mark must change the picture (its extent at two pixels per point, strokes and
    // badge shadows included) and one pixel of its own colour.
    const struct {
        const char* what;
        std::size_t index;
        QRect extent;
        // An empty extent or probe skips that check. The spotlights have no extent because they
        // change the picture outside their shape; their probes lie inside it, where the picture
        // must stay undimmed.
        QPoint probe;
        QColor colour;
    } marks[] = {
        {"spotlight", 0, {}, {300, 290}, base},
        {"oval spotlight", 1, {}, {910, 330}, base},
        {"pixelated", 2, {90, 150, 260, 60}, {}, {}},
        {"blurred", 3, {600, 420, 300, 60}, {}, {}},
        {"rectangle", 4, {66, 66, 308, 68}, {220, 70}, QColor(0xFF, 0x3B, 0x30)},
        {"filled rectangle", 5, {420, 80, 120, 40}, {480, 100}, QColor(0x34, 0xC7, 0x59)},
        {"ellipse", 6, {376, 226, 208, 98}, {380, 275}, QColor(0x00, 0x7A, 0xFF)},
        {"line", 7, {636, 76, 228, 68}, {750, 110}, QColor(0xAF, 0x52, 0xDE)},
        {"arrow", 8, {656, 148, 246, 96}, {780, 200}, QColor(0xFF, 0x95, 0x00)},
        {"double arrow", 9, {940, 90, 200, 160}, {1040, 170}, QColor(0xFF, 0x2D, 0x55)},
        {"outline text", 10, {82, 564, 250, 80}, {}, {}},
        {"label text", 11, {420, 620, 144, 60}, {}, {}},
        {"counter with pointer", 12, {466, 326, 128, 128}, {545, 360}, QColor(0xFF, 0x3B, 0x30)},
        {"counter", 13, {946, 296, 68, 68}, {965, 330}, QColor(0x00, 0x7A, 0xFF)},
        {"roman counter", 14, {1026, 296, 68, 68}, {}, {}},
        {"pencil", 15, {696, 612, 368, 76}, {}, {}},
        {"redaction", 16, {120, 420, 220, 34}, {230, 437}, Qt::black},
        {"picture", 17, {960, 420, 200, 125}, {1000, 482}, QColor(255, 204, 0)},
        {"highlighter", 18, {95, 360, 300, 26}, {}, {}},
        {"freehand highlighter", 19, {582, 500, 316, 58}, {}, {}},
    };
    // Rows refer to marks by their position in the fixture's list, so adding or reordering marks
    // there means updating this table.
    ASSERT_EQ(std::size(marks), document.items.size());
    for (const auto& mark : marks) {
        const QImage missing = AnnotationRenderer::render(without(document, mark.index));
        if (!mark.extent.isNull()) {
            const QRect changed = changedArea(full, missing, layout);
            EXPECT_FALSE(changed.isEmpty()) << mark.what << " is drawn";
            // Within a few pixels of its place on every side: antialiasing and badge shadows. An
            // obscured region changes nothing where the picture is plain, as along a title bar.
            EXPECT_TRUE(mark.extent.adjusted(-8, -8, 8, 8).contains(changed)) << mark.what << " spills to "
                << changed.x() << "," << changed.y() << " " << changed.width() << "×" << changed.height();
            // The changed area may fall short of the expected one by this much on each side. For
            // the rectangle, whose left edge is at 66, the change may start anywhere from 58 to
            // 74.
            const int plain = mark.index == 2 || mark.index == 3 ? 16 : 8;
            EXPECT_TRUE(changed.adjusted(-plain, -plain, plain, plain).contains(mark.extent)) << mark.what << " covers only "
                << changed.x() << "," << changed.y() << " " << changed.width() << "×" << changed.height();
        }
        if (mark.probe.isNull())
            continue;
        const QColor expected = mark.colour == base ? QColor(document.baseImage.pixel(mark.probe)) : mark.colour;
        expectColor(at(full, mark.probe), expected, 12, mark.what);
        const QRgb before = at(missing, mark.probe);
        // 36 is three channels times the tolerance of 12. A pixel that would already pass the
        // colour check without the mark differs by 36 at most, so it is rejected here as proof of
        // nothing.
        EXPECT_GT(std::abs(qRed(before) - expected.red()) + std::abs(qGreen(before) - expected.green())
                      + std::abs(qBlue(before) - expected.blue()),
                  36)
            << mark.what << ": its probe shows the mark, not what lies under it";
    }
}

} // namespace
