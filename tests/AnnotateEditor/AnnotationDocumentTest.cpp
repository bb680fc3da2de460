// ctest-labels: unit
#include "AnnotateEditor/AnnotationDocument.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pelmot;
using Kind = Annotation::Kind;

namespace {

// Every call builds a separate image, so two results hold equal white pixels without being the
// same image. The equality test at the end depends on that.
QImage pixels(int width = 200, int height = 100)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Leaving the value empty makes the counter continue from the one before it in the list; giving a
// value pins its number.
Annotation counter(std::optional<long long> value = std::nullopt)
{
    Annotation a = Annotation::make(Kind::counter, Rect(10, 10, 0, 0), AnnotationStyle{});
    a.counterValue = value;
    return a;
}

// Zero, negative and NaN scales all end up at 0.1. NaN needs its own case because it compares
// false with everything, so a plain "less than 0.1" check would let it through.
TEST(AnnotationDocumentTest, PointScaleHasAFloor)
{
    EXPECT_DOUBLE_EQ(AnnotationDocument(pixels(), 0).pointScale, 0.1);
    EXPECT_DOUBLE_EQ(AnnotationDocument(pixels(), -3).pointScale, 0.1);
    EXPECT_DOUBLE_EQ(AnnotationDocument(pixels(), std::nan("")).pointScale, 0.1);
    EXPECT_DOUBLE_EQ(AnnotationDocument(pixels(), 2).pointScale, 2);
}

TEST(AnnotationDocumentTest, EffectiveCrop)
{
    // The crop is normalised, rounded outwards to whole pixels and clipped to the 200 by 100
    // image. The backwards drag spans x 40-30=10 to 40 and y 60-40=20 to 60; the fractional one
    // spans 10.2 to 10.6 and grows to 10 to 11; the overhanging one loses everything past x=200
    // and y=100. If no area is left, as when the crop only shares the edge x=200, the whole image
    // is used.
    const struct {
        const char* what;
        std::optional<Rect> crop;
        Rect effective;
    } cases[] = {
        {"none", std::nullopt, Rect(0, 0, 200, 100)},
        {"inside", Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
        {"dragged backwards", Rect(40, 60, -30, -40), Rect(10, 20, 30, 40)},
        {"fractional", Rect(10.2, 10.2, 0.4, 0.4), Rect(10, 10, 1, 1)},
        {"overhanging", Rect(150, 50, 100, 100), Rect(150, 50, 50, 50)},
        {"wholly outside", Rect(300, 300, 10, 10), Rect(0, 0, 200, 100)},
        {"zero width", Rect(10, 10, 0, 20), Rect(0, 0, 200, 100)},
        {"touching the edge only", Rect(200, 0, 10, 10), Rect(0, 0, 200, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnnotationDocument(pixels(), 1, {}, c.crop).effectiveCrop(), c.effective) << c.what;
}

TEST(AnnotationDocumentTest, CounterNumbering)
{
    const Annotation box = Annotation::make(Kind::rectangle, Rect(0, 0, 5, 5), AnnotationStyle{});
    // The rectangle neither takes a number nor breaks the run: the first counter gets 1, the
    // explicit 5 jumps ahead, and the last two follow with 6 and 7.
    const std::vector<Annotation> items{counter(), box, counter(5), counter(), counter()};
    const AnnotationDocument document(pixels(), 1, items);
    std::vector<long long> numbers;
    for (const Annotation& item : document.items) {
        if (const auto n = document.counterNumber(item.id))
            numbers.push_back(*n);
    }
    EXPECT_EQ(numbers, (std::vector<long long>{1, 5, 6, 7}));
    EXPECT_EQ(document.nextCounterNumber(), 8);
    // Items that are not counters and ids not in the document both give an empty result instead of
    // a default number.
    EXPECT_FALSE(document.counterNumber(box.id));
    EXPECT_FALSE(document.counterLabel(box.id));
    EXPECT_FALSE(document.counterLabel(QUuid::createUuid()));

    const AnnotationDocument empty(pixels(), 1);
    EXPECT_TRUE(empty.counterNumbers().isEmpty());
    EXPECT_EQ(empty.nextCounterNumber(), 1);

    // An explicit value restarts the run, also downwards.
    Annotation lettered = counter(3);
    // The style changes only the label. The value 3 reads as "C", while the counter after it still
    // continues numerically with 4.
    lettered.style.counterStyle = CounterStyle::upperAlpha;
    const AnnotationDocument restarted(pixels(), 1, {counter(10), counter(), lettered, counter()});
    EXPECT_EQ(restarted.counterNumber(restarted.items[1].id), 11);
    EXPECT_EQ(restarted.counterLabel(lettered.id), QStringLiteral("C"));
    EXPECT_EQ(restarted.counterNumber(restarted.items[3].id), 4);
}

TEST(AnnotationDocumentTest, ExplicitCounterValuesAreKeptAsTheyAre)
{
    constexpr long long top = std::numeric_limits<long long>::max();
    // Stored numbers and shown labels differ below 1: 0, -3 and -4 are kept for counting but
    // displayed as "1", so the next number after -3 is -2. At the other end, adding 1 to the
    // largest value would overflow, so the run stays there and the next number repeats it.
    const struct {
        const char* what;
        std::vector<std::optional<long long>> values;
        std::vector<long long> numbers;
        std::vector<const char*> labels;
        long long next;
    } cases[] = {
        {"zero and negatives recorded, shown as 1", {0, std::nullopt, -4, std::nullopt}, {0, 1, -4, -3},
         {"1", "1", "1", "1"}, -2},
        {"past a million", {26'000'000, std::nullopt}, {26'000'000, 26'000'001}, {"26000000", "26000001"},
         26'000'002},
        {"the running number saturates at the top", {top - 1, std::nullopt, std::nullopt}, {top - 1, top, top},
         {"9223372036854775806", "9223372036854775807", "9223372036854775807"}, top},
        {"the lowest value", {std::numeric_limits<long long>::min()}, {std::numeric_limits<long long>::min()}, {"1"},
         std::numeric_limits<long long>::min() + 1},
    };
    // The numbers and labels of a case are indexed in step with its values, so all three lists
    // must have the same length.
    for (const auto& c : cases) {
        std::vector<Annotation> items;
        for (const auto& value : c.values)
            items.push_back(counter(value));
        const AnnotationDocument document(pixels(), 1, items);
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(document.counterNumber(items[i].id), c.numbers[i]) << c.what << " #" << i;
            EXPECT_EQ(document.counterLabel(items[i].id), QString::fromLatin1(c.labels[i])) << c.what << " #" << i;
        }
        EXPECT_EQ(document.nextCounterNumber(), c.next) << c.what;
    }
}

TEST(AnnotationDocumentTest, ItemsByIdentifier)
{
    const Annotation a = Annotation::make(Kind::rectangle, Rect(0, 0, 5, 5), AnnotationStyle{});
    const Annotation b = Annotation::make(Kind::ellipse, Rect(0, 0, 5, 5), AnnotationStyle{});
    AnnotationDocument document(pixels(), 1, {a, b});

    Annotation replacement = Annotation::make(Kind::line, Rect(1, 1, 2, 2), AnnotationStyle{});
    // The replacement brings its own id, so a.id no longer finds anything afterwards and later
    // calls have to use replacement.id.
    document.setItem(a.id, replacement);
    EXPECT_EQ(document.items[0], replacement) << "replaced in place, carrying its own id";
    EXPECT_EQ(document.index(b.id), 1u);

    document.setItem(QUuid::createUuid(), a);
    EXPECT_EQ(document.items.size(), 2u) << "an unknown id appends nothing";

    // The access reaches the stored item, not a copy, so the edit shows up in the list without a
    // setItem call.
    document.item(b.id)->text = QStringLiteral("changed in place");
    EXPECT_EQ(document.items[1].text, QStringLiteral("changed in place"));

    // Setting an item to an empty value deletes it, which is why the following remove for the same
    // id comes back empty.
    document.setItem(b.id, std::nullopt);
    EXPECT_EQ(document.items.size(), 1u);
    EXPECT_FALSE(document.remove(b.id));
    EXPECT_EQ(document.remove(replacement.id), replacement);
    EXPECT_TRUE(document.items.empty());
}

TEST(AnnotationDocumentTest, HitTestPrefersOrdinaryMarksOverAreaMarks)
{
    const Annotation box = Annotation::make(Kind::rectangle, Rect(10, 10, 50, 50), AnnotationStyle{});
    const Annotation spotlight = Annotation::make(Kind::spotlight, Rect(0, 0, 100, 100), AnnotationStyle{});
    const Annotation redaction = Annotation::make(Kind::redact, Rect(40, 40, 10, 10), AnnotationStyle{});
    // Later items lie on top, so the spotlight covers both other marks and would win everywhere if
    // only the stacking order counted.
    const AnnotationDocument document(pixels(), 1, {box, redaction, spotlight});
    EXPECT_EQ(document.hitTest({10, 30}), box.id) << "the outline under a spotlight on top";
    EXPECT_EQ(document.hitTest({45, 45}), redaction.id);
    // This point is inside the box but away from its outline, and the unfilled interior does not
    // count as a hit, so the spotlight gets it.
    EXPECT_EQ(document.hitTest({35, 35}), spotlight.id);
    EXPECT_FALSE(document.hitTest({150, 90}));
}

TEST(AnnotationDocumentTest, EqualityComparesTheImageByIdentity)
{
    const QImage image = pixels();
    const Annotation box = Annotation::make(Kind::rectangle, Rect(10, 10, 50, 50), AnnotationStyle{});
    const AnnotationDocument a(image, 2, {box}, Rect(0, 0, 5, 5));
    // Copies of a QImage share their pixel data, so passing the same image twice keeps its
    // identity, while a fresh pixels() call does not.
    EXPECT_EQ(a, AnnotationDocument(image, 2, {box}, Rect(0, 0, 5, 5)));
    EXPECT_NE(a, AnnotationDocument(pixels(), 2, {box}, Rect(0, 0, 5, 5)));
    EXPECT_NE(a, AnnotationDocument(image, 2, {box}));

    const AnnotationImageRef picture = AnnotationImage::make(pixels(4, 4));
    // Wrapping identical pixels a second time gives a different picture; only the same reference
    // compares equal.
    EXPECT_NE(BackgroundFill::image(picture), BackgroundFill::image(AnnotationImage::make(pixels(4, 4))));
    EXPECT_EQ(BackgroundFill::image(picture), BackgroundFill::image(picture));
    EXPECT_NE(BackgroundFill::gradient(1), BackgroundFill::gradient(2));
    EXPECT_FALSE(BackgroundAlignments::fromRawValue(9));
    EXPECT_FALSE(BackgroundAlignments::fromRawValue(-1));
    EXPECT_EQ(BackgroundGradient::builtIn().size(), 8u);
    EXPECT_EQ(BackgroundGradient::builtIn()[7].colors[1].hex(), QStringLiteral("#92FE9D"));
}

} // namespace
