// ctest-labels: gui
#include "AnnotateEditor/TextRecognizer.h"
#include "support/DrawnFace.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace pelmot;
using pelmot::TextRecognizer::RecognizedLine;

namespace {

// One line to draw and what should be found in it. The kind matters only when there is a part to
// find.
struct RenderedLine {
    QString text;
    QString secret; // the part expected to be found, empty for none
    SensitiveKind kind = SensitiveKind::email;
};

// All boxes are in image pixels, from top to bottom. Lines without a secret add no entry to the
// second list, so the indexes of the two lists do not correspond.
struct Rendering {
    QImage image;
    std::vector<Rect> lineBoxes;   // advance boxes of whole lines
    std::vector<SensitiveRect> secrets; // advance boxes of the expected parts
};

// Dark text on a light window background, as in a screenshot; the boxes the painter used are
// the truth the recognised boxes are held against.
Rendering rendered(const std::vector<RenderedLine>& lines, int pixelSize = 22)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    // The painter and the metrics use the same font object, so the boxes fit the drawn text even
    // if Qt has to substitute another font.
    const QFontMetricsF metrics(font);
    const int lineHeight = pixelSize * 2;
    Rendering result;
    result.image = QImage(pixelSize * 40, lineHeight * int(lines.size()) + pixelSize * 2, QImage::Format_RGB32);
    result.image.fill(QColor(246, 246, 246));
    QPainter painter(&result.image);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double left = pixelSize;
        // At 22 pixels the lines are 44 apart, with baselines at 55, 99 and so on.
        const double baseline = pixelSize + lineHeight * double(i + 1) - pixelSize / 2.0;
        painter.drawText(QPointF(left, baseline), lines[i].text);
        const double top = baseline - metrics.ascent();
        result.lineBoxes.push_back(Rect(left, top, metrics.horizontalAdvance(lines[i].text), metrics.height()));
        if (!lines[i].secret.isEmpty()) {
            // The first occurrence is measured, so the secret must appear in the text and not
            // occur earlier as part of something else.
            const qsizetype start = lines[i].text.indexOf(lines[i].secret);
            const double x = left + metrics.horizontalAdvance(lines[i].text.left(start));
            result.secrets.push_back(
                {lines[i].kind, Rect(x, top, metrics.horizontalAdvance(lines[i].secret), metrics.height())});
        }
    }
    return result;
}

// Ink lies inside the advance box, a little short of its ends and well inside its height.
void expectNear(const Rect& found, const Rect& truth, double tolerance)
{
    EXPECT_NEAR(found.minX(), truth.minX(), tolerance);
    EXPECT_NEAR(found.maxX(), truth.maxX(), tolerance);
    // Vertically the found box may only stick out by half the tolerance. It may be much shorter
    // than the font height, since ink rarely fills it, but the last check refuses a mere sliver.
    EXPECT_GE(found.minY(), truth.minY() - tolerance / 2);
    EXPECT_LE(found.maxY(), truth.maxY() + tolerance / 2);
    EXPECT_GT(found.height(), truth.height() / 3);
}

} // namespace

TEST(EditorTextRecognizerTest, FindsLinesAndSensitiveTextWhereItWasDrawnOffTheMainThread)
{
    const Rendering page = rendered({
        {QStringLiteral("Meeting notes for Tuesday"), {}},
        {QStringLiteral("Write to jane.doe@example.com today"), QStringLiteral("jane.doe@example.com"),
         SensitiveKind::email},
        {QStringLiteral("Card 4111 1111 1111 1111 expires soon"), QStringLiteral("4111 1111 1111 1111"),
         SensitiveKind::card},
        {QStringLiteral("Reset at https://example.com/reset?token=k9Qx7"),
         QStringLiteral("https://example.com/reset?token=k9Qx7"), SensitiveKind::secretURL},
    });

    int ticks = 0;
    QTimer timer;
    // The timer fires on this thread and needs a turning event loop. If the analysis blocked the
    // thread, the count would stay near zero.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    const auto text = QCoro::waitFor(TextRecognizer::analyze(page.image));
    timer.stop();
    ASSERT_TRUE(text) << text.error().message.toStdString();
    EXPECT_GT(ticks, 2) << "the event loop kept turning";

    // The sizes are asserted before the loops because both lists are indexed together. The same
    // holds for the sensitive parts, three here because the first line has none.
    ASSERT_EQ(text->lines.size(), page.lineBoxes.size());
    for (std::size_t i = 0; i < page.lineBoxes.size(); ++i)
        expectNear(text->lines[i], page.lineBoxes[i], 4);

    ASSERT_EQ(text->sensitive.size(), page.secrets.size());
    for (std::size_t i = 0; i < page.secrets.size(); ++i) {
        SCOPED_TRACE(rawValue(page.secrets[i].kind).toStdString());
        EXPECT_EQ(text->sensitive[i].kind, page.secrets[i].kind);
        expectNear(text->sensitive[i].rect, page.secrets[i].rect, 4);
    }
}

TEST(EditorTextRecognizerTest, AnImageWithoutTextHasNoLinesAndThatIsNoFailure)
{
    QImage blank(640, 400, QImage::Format_RGB32);
    blank.fill(QColor(246, 246, 246));
    // An error would not compare equal to an empty result, so this also checks that the call
    // succeeded. A null image is treated like a blank one.
    EXPECT_EQ(TextRecognizer::recognize(blank), RecognizedText());
    EXPECT_EQ(TextRecognizer::recognize(QImage()), RecognizedText());
}

TEST(EditorTextRecognizerTest, LinesFollowTheColumnsOfTheScreen)
{
    // Two windows side by side, the right one with a photo: a redaction in one window must not
    // reach into the other, and the photo is no line of text.
    QImage image(1600, 260, QImage::Format_RGB32);
    const QRectF photo(1340, 30, 160, 208);
    image.fill(QColor(246, 246, 246));
    {
        QPainter painter(&image);
        // The band from x 760 to 840 stands for the gap between the windows, and the check at the
        // end uses its two edges.
        painter.fillRect(760, 0, 80, 260, QColor(58, 110, 165));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        for (int row = 0; row < 4; ++row) {
            painter.drawText(30, 50 + row * 50, QStringLiteral("Left window line number %1").arg(row + 1));
            painter.drawText(900, 50 + row * 50, QStringLiteral("Right window entry %1").arg(row + 1));
        }
        test::drawFace(painter, photo);
    }
    const auto text = TextRecognizer::recognize(image);
    ASSERT_TRUE(text);
    // Four rows in two windows give eight lines. Rows joined across the gap would give fewer, a
    // photo taken for text would give more.
    ASSERT_EQ(text->lines.size(), 8u);
    // Both ends of a line need checking: one that ran across the gap would start in the left
    // window and end in the right.
    for (const Rect& line : text->lines)
        EXPECT_TRUE(line.maxX() < 760 || (line.minX() > 840 && line.maxX() < photo.x()))
            << line.minX() << "–" << line.maxX();
}

TEST(EditorTextRecognizerTest, AMatchCoversItsCharactersOrElseItsWholeLine)
{
    // "a@b.io x": one box per character, none for the space.
    RecognizedLine line{QStringLiteral("a@b.io x"), Rect(10, 20, 200, 30), {}};
    // Each box is 10 further right and 1 lower than the last, so the union has to take in all six:
    // x 12…71 and y 22…47, which is the 59 × 25 expected below.
    for (int i = 0; i < 6; ++i)
        line.characterBoxes.push_back(Rect(12 + 10 * i, 22 + i, 9, 20));
    // The null box keeps the list in step with the text, one entry per character, so the index of
    // a character is also the index of its box.
    line.characterBoxes.push_back(Rect::null());
    line.characterBoxes.push_back(Rect(90, 22, 9, 20));

    RecognizedLine unboxed = line;
    // Without character boxes the match cannot be placed within the line, so the whole line box is
    // expected.
    unboxed.characterBoxes.clear();
    RecognizedLine plain{QStringLiteral("nothing here"), Rect(10, 60, 120, 30), {}};

    // "(a@b.io). x": the "o" has a box that stops short of its strokes, which lie in the box of the
    // bracket beside it, so the address takes the whole word, brackets and full stop included.
    RecognizedLine punctuated{QStringLiteral("(a@b.io). x"), Rect(10, 60, 200, 30), {}};
    // Index 6 is the "o", whose box is 4 wide instead of 9. The nine boxes before the space run
    // from x 12 to 101, which gives the expected width of 89.
    for (int i = 0; i < 9; ++i)
        punctuated.characterBoxes.push_back(Rect(12 + 10 * i, 62, i == 6 ? 4 : 9, 20));
    punctuated.characterBoxes.push_back(Rect::null());
    punctuated.characterBoxes.push_back(Rect(120, 62, 9, 20));

    const RecognizedText text = TextRecognizer::recognizedText({line, plain, unboxed, punctuated});
    EXPECT_EQ(text.lines, (std::vector<Rect>{line.box, plain.box, unboxed.box, punctuated.box}));
    // The results follow the order of the input lines, and the line without a match appears only
    // among the lines.
    EXPECT_EQ(text.sensitive, (std::vector<SensitiveRect>{{SensitiveKind::email, Rect(12, 22, 59, 25)},
                                                          {SensitiveKind::email, unboxed.box},
                                                          {SensitiveKind::email, Rect(12, 62, 89, 20)}}));
}

// An address that ends a sentence: the recogniser's word holds the full stop, and the box it gives
// the last letter alone leaves that letter's right strokes out.
TEST(EditorTextRecognizerTest, AnAddressEndingASentenceIsCoveredToItsLastStroke)
{
    for (int pixelSize : {22, 33}) {
        SCOPED_TRACE(pixelSize);
        const Rendering page = rendered({{QStringLiteral("Write to olena.kovalenko@example.com. (section 2)"),
                                          QStringLiteral("olena.kovalenko@example.com"), SensitiveKind::email}},
                                        pixelSize);
        const auto text = TextRecognizer::recognize(page.image);
        ASSERT_TRUE(text);
        ASSERT_EQ(text->sensitive.size(), 1u);
        const Rect& truth = page.secrets.front().rect;
        // The left edge may lie up to 2 pixels inside the advance box, as ink starts a little
        // after it. The right edge gets no such allowance, because falling short there would leave
        // part of the last letter uncovered.
        EXPECT_LE(text->sensitive.front().rect.minX(), truth.minX() + 2);
        EXPECT_GE(text->sensitive.front().rect.maxX(), truth.maxX());
    }
}

TEST(EditorTextRecognizerTest, HighlighterDragsSnapToTheLinesTheyCover)
{
    const std::vector<Rect> lines{Rect(100, 100, 400, 20), Rect(100, 140, 300, 20), Rect(100, 180, 200, 20)};
    // Two pixels per point: the 1.5 points of growth become 3 pixels and the 4 point minimum
    // becomes 8.
    const double scale = 2;
    struct Case {
        const char* what;
        Rect drag;
        std::optional<std::vector<Rect>> expected;
    };
    // Lines are 20 high, so 4 pixels of overlap are 20 % and 6 are 30 %. In the second case x
    // 150…250 grows to 147…253 and y 100…120 to 97…123. The 7 pixel drag is 3.5 points wide. In
    // the last case each line is clipped to x 120…450 before it grows, so the shorter lines still
    // end at their own right edge.
    const Case cases[] = {
        {"crossing 20 % of a line's height takes nothing", Rect(150, 116, 100, 4), std::nullopt},
        {"covering 30 % of it takes the line, clipped to the drag and grown by 1.5 points", Rect(150, 114, 100, 6),
         std::vector<Rect>{Rect(147, 97, 106, 26)}},
        {"a drag narrower than 4 points misses a wide line", Rect(150, 100, 7, 20), std::nullopt},
        {"three lines come from top to bottom", Rect(120, 105, 330, 90),
         std::vector<Rect>{Rect(117, 97, 336, 26), Rect(117, 137, 286, 26), Rect(117, 177, 186, 26)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextRecognizer::highlightRects(c.drag, lines, scale), c.expected) << c.what;

    // Three lines tall means 3 × 20 = 60 pixels, and 60 itself is allowed. The drag over three
    // lines above was 90 tall and still accepted, so the limit concerns a drag over a single line.
    const std::vector<Rect> oneLine{lines[0]};
    EXPECT_EQ(TextRecognizer::highlightRects(Rect(150, 70, 100, 60), oneLine, scale),
              (std::vector<Rect>{Rect(147, 97, 106, 26)}))
        << "a drag over one line may be three lines tall";
    EXPECT_EQ(TextRecognizer::highlightRects(Rect(150, 70, 100, 60.5), oneLine, scale), std::nullopt)
        << "but no taller";

    // The drag is 7 pixels wide, below the minimum of 8, but the line at x 150…155 fits inside it
    // and is taken.
    const std::vector<Rect> narrowLines{Rect(150, 300, 5, 20), Rect(100, 100, 400, 20)};
    EXPECT_EQ(TextRecognizer::highlightRects(Rect(149, 290, 7, 40), narrowLines, scale),
              (std::vector<Rect>{Rect(147, 297, 11, 26)}))
        << "a narrow drag takes a line that lies wholly within it";
    // Lines keep their input order when their tops are equal.
    const std::vector<Rect> sideBySide{Rect(300, 100, 100, 20), Rect(100, 100, 100, 20), Rect(100, 50, 50, 20)};
    // The line at y 50 moves to the front, while the two at y 100 stay as given, with x 300 before
    // x 100. The sort has to be stable and must not use x to break ties.
    EXPECT_EQ(TextRecognizer::highlightRects(Rect(0, 55, 500, 60), sideBySide, 1),
              (std::vector<Rect>{Rect(98.5, 48.5, 53, 23), Rect(298.5, 98.5, 103, 23), Rect(98.5, 98.5, 103, 23)}));
}

TEST(EditorTextRecognizerTest, RedactionCoversWholeLinesTouchedByADragOrAClick)
{
    const std::vector<Rect> lines{Rect(100, 100, 400, 20), Rect(100, 140, 300, 20), Rect(100, 180, 200, 20)};
    const double scale = 2;
    // Unlike a highlight, a redaction is not clipped to the drag: a single pixel takes the full
    // line, grown by 2 points, here 4 pixels, on each side.
    EXPECT_EQ(TextRecognizer::redactions(Rect(300, 110, 1, 1), lines, scale),
              (std::vector<Rect>{Rect(96, 96, 408, 28)}))
        << "a click takes its line";
    // The line ends at y 120, so the click lies 1.5 pixels below it. The click at 125 is 5 pixels
    // away and misses.
    EXPECT_EQ(TextRecognizer::redactions(Rect(300, 121.5, 1, 1), lines, scale),
              (std::vector<Rect>{Rect(96, 96, 408, 28)}))
        << "a click within 2 pixels of a line still takes it";
    EXPECT_TRUE(TextRecognizer::redactions(Rect(300, 125, 1, 1), lines, scale).empty())
        << "a click between lines takes nothing";
    // The drag spans y 150…190 and touches the second and third lines. Each gets its own rectangle
    // at its own width; they are not merged into one.
    EXPECT_EQ(TextRecognizer::redactions(Rect(110, 150, 10, 40), lines, scale),
              (std::vector<Rect>{Rect(96, 136, 308, 28), Rect(96, 176, 208, 28)}));
    // The drag starts at x 600, beyond the right end of the longest line at 500, so sharing its
    // rows is not enough.
    EXPECT_TRUE(TextRecognizer::redactions(Rect(600, 100, 50, 50), lines, scale).empty());
}
