#pragma once

#include "AnnotateEditor/AnnotationGeometry.h"
#include "AnnotateEditor/AnnotationStyle.h"
#include "Platform/Geometry.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelmot {

// A picture shared by the copies of a mark (and by undo snapshots). Two are equal only when they
// are the same object, so comparing marks never compares pixels.
class AnnotationImage {
public:
    explicit AnnotationImage(QImage image) : m_image(std::move(image)) {}
    static std::shared_ptr<const AnnotationImage> make(QImage image)
    {
        return std::make_shared<const AnnotationImage>(std::move(image));
    }
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
};

using AnnotationImageRef = std::shared_ptr<const AnnotationImage>;

// One mark over the captured image, in image pixels with the origin at the top-left and y
// growing downwards. Sizes chosen in points (line width, font size) become pixels through the
// `scale` argument, the document's pixels per point.
struct Annotation {
    enum class Kind {
        rectangle,
        filledRectangle,
        ellipse,
        line,
        arrow,
        text,
        pixelate,
        spotlight,
        counter,
        pencil,
        redact,
        image,
        highlighter,
    };
    static constexpr std::array allKinds{
        Kind::rectangle, Kind::filledRectangle, Kind::ellipse, Kind::line,   Kind::arrow,
        Kind::text,      Kind::pixelate,        Kind::spotlight, Kind::counter, Kind::pencil,
        Kind::redact,    Kind::image,           Kind::highlighter,
    };
    static QString rawValue(Kind kind);
    // Case-sensitive: "Rectangle" is no kind.
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    QUuid id;
    Kind kind = Kind::rectangle;
    Point start;
    // Unused by text and counter marks.
    Point end;
    // The freehand stroke in drawing order; empty for other marks.
    std::vector<Point> points;
    QString text;
    AnnotationStyle style;
    AnnotationImageRef image;
    // A number the user set on a counter; the following counters continue from it.
    std::optional<long long> counterValue;
    // The tip of a counter's pointer arrow.
    std::optional<Point> pointer;

    // Pictures compare by identity (shared_ptr equality), everything else by value.
    bool operator==(const Annotation&) const = default;

    // A new mark with a fresh id spanning `rect`.
    static Annotation make(Kind kind, const Rect& rect, const AnnotationStyle& style);

    static constexpr double highlighterOpacity = 0.6;

    // The box spanned by `start` and `end`, made standard.
    Rect rect() const;
    bool isLinear() const { return kind == Kind::line || kind == Kind::arrow; }
    // A pencil always; a highlighter exactly when it has points, whatever its style says.
    bool isFreehand() const;
    double counterRadius(double scale) const { return scale * (style.lineWidth + 10); }
    double highlighterWidth(double scale) const { return scale * (style.lineWidth * 3 + 6); }
    // The box of the drawn mark, without stroke widths or arrow heads.
    Rect bounds(double scale) const;

    bool hitTest(Point point, double scale) const;
    std::vector<std::pair<ResizeHandle, Point>> handles(double scale) const;
    // A reshaped copy with the same id; `constrain` snaps ends to 45° and boxes to their aspect.
    Annotation resized(ResizeHandle handle, Point point, bool constrain, double scale) const;
    void move(Vector by);
};

// The smallest rectangle holding the points; the zero rectangle for none.
Rect boundingRect(const std::vector<Point>& points);

} // namespace pelmot
