/*
 * Does rectangle arithmetic in doubles and turns rectangles into text and back. The operations
 * settle the null rectangle first, since its infinite origin would turn differences of edges into
 * NaN, then work on standardized edges and build a new rectangle from them; the one they are
 * called on stays as it was. Containment and overlap tests rest on the same union and
 * intersection.
 */
#include "Platform/Geometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace pelmot {

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();

QString formatNumber(double value)
{
    // Whole numbers print without a fraction, as the platform's text form does.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    // 17 significant digits let any finite double be read back exactly, so 0.1 is written as
    // 0.10000000000000001.
    return QString::number(value, 'g', 17);
}
} // namespace

Rect Rect::null() { return Rect(infinity, infinity, 0, 0); }

// The origin alone decides; the size of a null rectangle is not looked at.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

// A negative size is not empty: it describes a real area from its opposite corner.
bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

Rect Rect::standardized() const
{
    if (isNull())
        return *this;
    Rect result = *this;
    if (result.size.width < 0) {
        // The origin moves while the width is still negative: x 10 with width -4 becomes x 6 with
        // width 4.
        result.origin.x += result.size.width;
        result.size.width = -result.size.width;
    }
    if (result.size.height < 0) {
        result.origin.y += result.size.height;
        result.size.height = -result.size.height;
    }
    return result;
}

double Rect::minX() const { return standardized().origin.x; }
double Rect::midX() const { const Rect r = standardized(); return r.origin.x + r.size.width / 2; }
double Rect::maxX() const { const Rect r = standardized(); return r.origin.x + r.size.width; }
double Rect::minY() const { return standardized().origin.y; }
double Rect::midY() const { const Rect r = standardized(); return r.origin.y + r.size.height / 2; }
double Rect::maxY() const { const Rect r = standardized(); return r.origin.y + r.size.height; }

Rect Rect::integral() const
{
    if (isNull())
        return *this;
    // Pixels taken through points at a scale of 1.5 come back a hair off the whole pixel they were
    // (a drag's edge at pixel 502 as 502.0000000000001): an edge that close to one is taken as on it.
    const auto whole = [](double edge) {
        // Without this, the upper edge 502.0000000000001 would be rounded up to 503 and add a
        // column of pixels.
        const double nearest = std::round(edge);
        return std::abs(edge - nearest) < 1e-6 ? nearest : edge;
    };
    const Rect r = standardized();
    const double x = std::floor(whole(r.minX()));
    const double y = std::floor(whole(r.minY()));
    // The size comes from the rounded edges, not from rounding the size: x 0.5 with width 1 covers
    // 0 to 2, so the width becomes 2.
    return Rect(x, y, std::ceil(whole(r.maxX())) - x, std::ceil(whole(r.maxY())) - y);
}

Rect Rect::intersection(const Rect& other) const
{
    if (isNull() || other.isNull())
        return null();
    const double x0 = std::max(minX(), other.minX());
    const double y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX());
    const double y1 = std::min(maxY(), other.maxY());
    // Touching rectangles share an edge of zero area: CoreGraphics keeps that as an empty, non-null
    // rectangle, and only truly disjoint ones give the null rectangle.
    if (x1 < x0 || y1 < y0)
        return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::united(const Rect& other) const
{
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    // Only null adds nothing. An empty rectangle still counts by its position: the zero rectangle
    // united with {{5, 5}, {5, 5}} gives {{0, 0}, {10, 10}}.
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    return Rect(x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0);
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // Width 10 inset by 5 leaves an empty rectangle that keeps its place; inset by 6 it would be
    // -2, which gives null. Negative insets grow the rectangle.
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

bool Rect::intersects(const Rect& other) const
{
    const Rect common = intersection(other);
    // Rectangles that only touch share an empty strip, so they do not intersect.
    return !common.isEmpty();
}

bool Rect::contains(Point point) const
{
    if (isNull())
        return false;
    // With the maximum edges left out, a point on the border of two adjoining rectangles belongs
    // to one of them, and an empty rectangle contains no point.
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    if (isNull() || other.isNull())
        return false;
    // The other lies inside when uniting it adds nothing. Maximum edges count here, unlike for a
    // point: {{0, 0}, {10, 10}} contains {{5, 5}, {5, 5}}.
    return united(other) == standardized();
}

QString rectToString(const Rect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(formatNumber(rect.origin.x), formatNumber(rect.origin.y),
             formatNumber(rect.size.width), formatNumber(rect.size.height));
}

Rect rectFromString(const QString& text)
{
    // The pattern checks only the braces and commas and takes any unbroken run between them as a
    // number; the conversion below judges each.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*,\s*\{\s*([^,{}\s]+)\s*,\s*([^,{}\s]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return Rect::zero();
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = match.captured(i + 1).toDouble(&ok);
        // "inf" converts without error, so it needs the finite check; a null rectangle written as
        // text therefore comes back as zero.
        if (!ok || !std::isfinite(values[i]))
            return Rect::zero();
    }
    return Rect(values[0], values[1], values[2], values[3]);
}

} // namespace pelmot
