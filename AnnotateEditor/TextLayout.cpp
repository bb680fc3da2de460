#include "AnnotateEditor/TextLayout.h"

#include <QCache>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace pelmot::TextLayout {

namespace {

// Fonts are resolved against a 72 dpi device, where a point is a pixel, so fractional pixel
// sizes survive (QFont's own pixel size is whole).
const QPaintDevice& pointIsPixelDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

QStringList lines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return (text.isEmpty() ? QStringLiteral(" ") : text).split(breaks);
}

struct LaidOutLine {
    std::unique_ptr<QTextLayout> layout;
    double top = 0;
    double height = 0;
};

std::vector<LaidOutLine> layOut(const QString& text, double pixelSize)
{
    const QFont resolved(font(pixelSize), &pointIsPixelDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    std::vector<LaidOutLine> result;
    double top = 0;
    for (const QString& paragraph : lines(text)) {
        auto layout = std::make_unique<QTextLayout>(paragraph, resolved, &pointIsPixelDevice());
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        double height = 0;
        if (line.isValid()) {
            // Metrics exist only once the line has taken its text.
            line.setNumColumns(std::numeric_limits<int>::max());
            line.setPosition(QPointF(0, 0));
            height = line.ascent() + line.descent() + line.leading();
        }
        layout->endLayout();
        result.push_back({std::move(layout), top, height});
        top += height;
    }
    return result;
}

double fontPixels(const AnnotationStyle& style, double scale) { return style.fontSize * scale; }

} // namespace

QFont font(double pixelSize)
{
    // The application's font is the desktop's unless the program sets another, as the tests do
    // to measure the same glyphs on every machine.
    QFont f = QGuiApplication::font();
    f.setWeight(QFont::Bold);
    f.setPointSizeF(std::max(pixelSize, 0.01));
    // Unhinted advances keep measures independent of the device the text lands on.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont font(double pixelSize, const QPaintDevice& device)
{
    return font(pixelSize * 72 / device.logicalDpiY());
}

Size padding(const AnnotationStyle& style, double scale)
{
    const double fs = fontPixels(style, scale);
    if (style.textStyle == TextStyle::label)
        return {0.45 * fs, 0.25 * fs};
    return {0.15 * fs, 0.1 * fs};
}

namespace {

struct Shaped {
    Size textSize;
    QPainterPath glyphs;
};

// The canvas measures and draws every text mark several times per frame; shaping is the costly
// part, so the last few hundred results are kept.
const Shaped& shaped(const QString& text, double pixelSize)
{
    thread_local QCache<QString, Shaped> cache(256);
    const QString key = QString::number(pixelSize, 'g', 17) + QChar(u'\x1f') + text;
    if (const Shaped* found = cache.object(key))
        return *found;
    auto* result = new Shaped;
    double width = 0, height = 0;
    result->glyphs.setFillRule(Qt::WindingFill);
    for (const LaidOutLine& line : layOut(text, pixelSize)) {
        width = std::max(width, line.layout->lineAt(0).naturalTextWidth());
        height += line.height;
        for (const QGlyphRun& run : line.layout->glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size(); ++i)
                result->glyphs.addPath(raw.pathForGlyph(indexes[i]).translated(positions[i] + QPointF(0, line.top)));
        }
    }
    result->textSize = {std::ceil(width) + 1, std::ceil(height)};
    cache.insert(key, result);
    return *cache.object(key);
}

} // namespace

Size textSize(const QString& text, const AnnotationStyle& style, double scale)
{
    return shaped(text, fontPixels(style, scale)).textSize;
}

Size size(const QString& text, const AnnotationStyle& style, double scale)
{
    const Size text_ = textSize(text, style, scale);
    const Size pad = padding(style, scale);
    return {text_.width + 2 * pad.width, text_.height + 2 * pad.height};
}

QPainterPath glyphPath(const QString& text, double pixelSize, Point origin)
{
    return shaped(text, pixelSize).glyphs.translated(origin.x, origin.y);
}

void draw(const QString& text, const AnnotationStyle& style, double scale, Point at, QPainter& painter)
{
    const double fs = fontPixels(style, scale);
    const Size pad = padding(style, scale);
    const Size inner = textSize(text, style, scale);
    const QPainterPath glyphs = glyphPath(text, fs, Point{at.x + pad.width, at.y + pad.height});
    const QColor color = style.color.qColor();
    QColor textColor = color;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (style.textStyle) {
    case TextStyle::label: {
        const QRectF box(at.x, at.y, inner.width + 2 * pad.width, inner.height + 2 * pad.height);
        const double radius = std::min(8 * scale, box.height() * 0.25);
        QPainterPath rounded;
        rounded.addRoundedRect(box, radius, radius);
        painter.fillPath(rounded, color);
        textColor = style.color.contrasting().qColor();
        break;
    }
    case TextStyle::outline: {
        // The halo straddles the glyph outlines, so it reaches 0.11 of the font size outside them.
        QPen halo(style.color.contrasting().qColor(), 0.22 * fs, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(glyphs, halo);
        break;
    }
    case TextStyle::plain:
        break;
    }
    painter.fillPath(glyphs, textColor);
    painter.restore();
}

} // namespace pelmot::TextLayout
