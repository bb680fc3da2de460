/*
 * Builds pictures and annotation documents in code, so tests need no image files, and compares
 * rendered results. The drawn screenshot is the base of both documents: one covers the kinds of
 * mark and their variants, the other repeats six kinds for load. Marks start from a shared style
 * helper and then get the fields their kind needs. Nothing here is random, so the same arguments
 * give the same marks.
 */
#pragma once

// Documents for the annotation tests and benchmarks. Header-only on purpose: the support library
// does not link the annotation module, so these are compiled into the programs that use them.

#include "AnnotateEditor/AnnotationDocument.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace pelmot::test {

// Something that looks like a desktop: a wallpaper gradient, two windows with title bars and
// lines of text, and a few coloured tiles, so that filters and blending have detail to act on.
inline QImage screenshotLikeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient wallpaper(0, 0, width, height);
    wallpaper.setColorAt(0, QColor(40, 70, 130));
    wallpaper.setColorAt(1, QColor(150, 90, 160));
    p.fillRect(image.rect(), wallpaper);
    // Sizes are fractions of the window, with the font held to at least 8 pixels so that small
    // pictures still get text. The last of the nine lines has its baseline at 0.18 + 8 * 0.085 =
    // 0.86 of the height, inside the window.
    const auto window = [&](QRectF r, const QColor& bar) {
        p.fillRect(r, QColor(245, 245, 240));
        p.fillRect(QRectF(r.x(), r.y(), r.width(), r.height() * 0.08), bar);
        QFont font;
        font.setPixelSize(std::max(8, int(r.height() * 0.045)));
        p.setFont(font);
        p.setPen(QColor(30, 30, 30));
        for (int line = 0; line < 9; ++line) {
            p.drawText(QPointF(r.x() + r.width() * 0.05, r.y() + r.height() * (0.18 + line * 0.085)),
                       QStringLiteral("Invoice %1 — account 4921 7788 %2, due 2024-0%3-1%4")
                           .arg(1000 + line * 37)
                           .arg(line * 1111)
                           .arg(1 + line % 9)
                           .arg(line));
        }
    };
    window(QRectF(width * 0.05, height * 0.08, width * 0.5, height * 0.6), QColor(70, 130, 220));
    // Drawn second, so it covers the first window where they overlap, from 45% to 55% of the
    // width.
    window(QRectF(width * 0.45, height * 0.35, width * 0.5, height * 0.55), QColor(60, 170, 100));
    const QColor tiles[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::magenta, Qt::white};
    // The tiles run from 6% to 35% of the width at 75% of the height, clear of both windows: the
    // first ends at 68% of the height and the second starts at 45% of the width.
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(width * (0.06 + i * 0.05), height * 0.75, width * 0.04, height * 0.08), tiles[i]);
    // Ends painting before the return, as the painter would otherwise still be active on the image
    // being handed out.
    p.end();
    return image;
}

// Sets colour, line width and font size only; callers change other style fields on the returned
// mark before adding it.
inline Annotation fixtureMark(Annotation::Kind kind, Rect rect, AnnotationColor color, double lineWidth = 4)
{
    AnnotationStyle style;
    style.color = color;
    style.lineWidth = lineWidth;
    style.fontSize = 18;
    return Annotation::make(kind, rect, style);
}

// One mark of each of the thirteen kinds over a 1200 × 760 picture at two pixels per point, set
// on a background card. Geometry is proportional to the picture so that it reads at any size.
inline AnnotationDocument allKindsDocument(bool withCard = true)
{
    using Kind = Annotation::Kind;
    const QImage base = screenshotLikeImage(1200, 760);
    // The parsed colour is dereferenced unchecked, so every text passed in must be a valid colour.
    const auto hex = [](const char* text) { return *AnnotationColor::fromHex(QString::fromLatin1(text)); };
    // Twenty marks in all: a kind with several styles, or with more than one way to give its
    // geometry, appears more than once.
    std::vector<Annotation> items;

    items.push_back(fixtureMark(Kind::spotlight, Rect(60, 60, 560, 260), hex("#FFFFFF")));
    Annotation oval = fixtureMark(Kind::spotlight, Rect(700, 300, 420, 300), hex("#FFFFFF"));
    oval.style.spotlightShape = SpotlightShape::ellipse;
    items.push_back(oval);

    Annotation pixelate = fixtureMark(Kind::pixelate, Rect(90, 150, 260, 60), hex("#FF3B30"));
    pixelate.style.obscureStyle = ObscureStyle::pixelate;
    items.push_back(pixelate);
    Annotation blur = fixtureMark(Kind::pixelate, Rect(600, 420, 300, 60), hex("#FF3B30"));
    blur.style.obscureStyle = ObscureStyle::blur;
    items.push_back(blur);

    items.push_back(fixtureMark(Kind::rectangle, Rect(70, 70, 300, 60), hex("#FF3B30")));
    items.push_back(fixtureMark(Kind::filledRectangle, Rect(420, 80, 120, 40), hex("#34C759")));
    items.push_back(fixtureMark(Kind::ellipse, Rect(380, 230, 200, 90), hex("#007AFF")));
    items.push_back(fixtureMark(Kind::line, Rect(640, 80, 220, 60), hex("#AF52DE")));

    // An arrow is placed by its start and end points, so its rect stays empty.
    Annotation arrow = fixtureMark(Kind::arrow, Rect(0, 0, 0, 0), hex("#FF9500"), 5);
    arrow.start = {660, 240};
    arrow.end = {900, 160};
    items.push_back(arrow);
    Annotation doubleArrow = fixtureMark(Kind::arrow, Rect(0, 0, 0, 0), hex("#FF2D55"), 3);
    doubleArrow.style.arrowStyle = ArrowStyle::doubleHeaded;
    doubleArrow.start = {940, 90};
    doubleArrow.end = {1140, 250};
    items.push_back(doubleArrow);

    // Text and counters give only a position; their rects have no size.
    Annotation text = fixtureMark(Kind::text, Rect(80, 560, 0, 0), hex("#FF3B30"));
    text.text = QStringLiteral("Outline text\nsecond line");
    items.push_back(text);
    Annotation label = fixtureMark(Kind::text, Rect(420, 620, 0, 0), hex("#FFCC00"));
    label.text = QStringLiteral("Label");
    label.style.textStyle = TextStyle::label;
    items.push_back(label);

    // The pointer is set on this counter alone, aimed down and to the left of it. Only the roman
    // counter below sets its number; the other two keep the default.
    Annotation first = fixtureMark(Kind::counter, Rect(560, 360, 0, 0), hex("#FF3B30"));
    first.pointer = Point{470, 450};
    items.push_back(first);
    items.push_back(fixtureMark(Kind::counter, Rect(980, 330, 0, 0), hex("#007AFF")));
    Annotation roman = fixtureMark(Kind::counter, Rect(1060, 330, 0, 0), hex("#FFFFFF"));
    roman.counterValue = 12;
    roman.style.counterStyle = CounterStyle::roman;
    items.push_back(roman);

    Annotation pencil = fixtureMark(Kind::pencil, Rect(0, 0, 0, 0), hex("#30B0C7"), 3);
    // 41 points from x = 700 to 1060, swinging 35 either side of y = 650 for about one and a half
    // waves.
    for (int i = 0; i <= 40; ++i)
        pencil.points.push_back({700.0 + i * 9, 650 + 35 * std::sin(i / 4.0)});
    items.push_back(pencil);

    items.push_back(fixtureMark(Kind::redact, Rect(120, 420, 220, 34), hex("#000000")));

    QImage picture(160, 100, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is handed to AnnotationImage::make.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 204, 0));
        p.setPen(QPen(Qt::black, 4));
        // Inset by 4 so that the outer half of the 4-pixel pen, 2 pixels, stays inside the
        // picture.
        p.drawEllipse(QRectF(4, 4, 152, 92));
        p.drawText(QRectF(0, 0, 160, 100), Qt::AlignCenter, QStringLiteral("picture"));
    }
    // 200 by 125 is the 160 by 100 picture scaled by 1.25, so its proportions hold.
    Annotation image = fixtureMark(Kind::image, Rect(960, 420, 200, 125), hex("#000000"));
    image.image = AnnotationImage::make(picture);
    items.push_back(image);

    items.push_back(fixtureMark(Kind::highlighter, Rect(95, 360, 300, 26), hex("#FFCC00")));
    // The second highlighter is a freehand stroke given by points, where the first is a box.
    Annotation marker = fixtureMark(Kind::highlighter, Rect(0, 0, 0, 0), hex("#34C759"), 3);
    marker.points = {{600, 520}, {700, 530}, {800, 515}, {880, 540}};
    items.push_back(marker);

    BackgroundSettings background;
    // Only the switch depends on withCard; the other settings are filled in either way.
    background.isEnabled = withCard;
    background.padding = 24;
    background.cornerRadius = 12;
    background.shadow = 0.6;
    background.fill = BackgroundFill::gradient(1);
    return AnnotationDocument(base, 2, std::move(items), std::nullopt, background);
}

// A 5K screenshot with `count` ordinary marks spread over it (boxes, arrows, text, counters,
// pencil strokes), the load the editor's canvas redraws on every mouse move.
inline AnnotationDocument largeDocument(int count, int width = 5120, int height = 2880)
{
    using Kind = Annotation::Kind;
    std::vector<Annotation> items;
    const Kind kinds[] = {Kind::rectangle, Kind::arrow, Kind::text, Kind::counter, Kind::pencil, Kind::ellipse};
    for (int i = 0; i < count; ++i) {
        // Six columns, filled row by row. At the default size mark 8 falls in column 2 of row 1,
        // at about (1673, 513). Kind and column both follow i % 6, so each column holds a single
        // kind.
        const double x = 100 + (i % 6) * (width - 400) / 6.0;
        const double y = 100 + (i / 6) * (height - 400) / 6.0;
        Annotation mark = fixtureMark(kinds[i % 6], Rect(x, y, 500, 240), AnnotationColor::redColor());
        if (mark.kind == Kind::text)
            mark.text = QStringLiteral("Note %1").arg(i);
        if (mark.kind == Kind::pencil) {
            // 60 points 8 apart span 472, and the wave stays between y + 40 and y + 160, so the
            // stroke fits the 500 by 240 cell.
            for (int k = 0; k < 60; ++k)
                mark.points.push_back({x + k * 8, y + 100 + 60 * std::sin(k / 5.0)});
        }
        items.push_back(mark);
    }
    return AnnotationDocument(screenshotLikeImage(width, height), 2, std::move(items));
}

// The largest difference of any channel between two pictures of the same size, within `area`
// (in pixels) or all over.
inline int largestDifference(const QImage& a, const QImage& b, std::optional<QRect> area = std::nullopt)
{
    const QRect r = area.value_or(a.rect());
    int worst = 0;
    // QRect's bottom and right are the last row and column inside it, hence <= in both loops.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Takes the worst channel, not a sum: differences of 3, 0, 7 and 0 count as 7.
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

} // namespace pelmot::test
