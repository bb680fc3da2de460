#pragma once

#include <QString>

#include <cmath>

// Geometry in the model's coordinate space: global points, origin at the bottom-left of the
// primary screen, y growing upwards. Semantics follow CoreGraphics so that rectangle arithmetic
// reads the same as the behaviour it implements: `contains` includes the minimum edges and
// excludes the maximum ones, negative sizes are normalised before use, a null rectangle is the
// result of intersecting disjoint rectangles.
namespace pelmot {

// Rounds halves away from zero, the rounding every rectangle rule uses.
inline double roundHalfAwayFromZero(double value) { return std::round(value); }

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    static Rect null();
    static Rect zero() { return {}; }

    bool operator==(const Rect&) const = default;

    bool isNull() const;
    // True for null rectangles and for rectangles with zero width or height.
    bool isEmpty() const;

    Rect standardized() const;
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    double width() const { return std::abs(size.width); }
    double height() const { return std::abs(size.height); }

    // Smallest rectangle with whole-number edges that contains this one.
    Rect integral() const;
    Rect intersection(const Rect& other) const;
    Rect united(const Rect& other) const;
    Rect offsetBy(double dx, double dy) const;
    Rect insetBy(double dx, double dy) const;
    bool intersects(const Rect& other) const;
    bool contains(Point point) const;
    bool contains(const Rect& other) const;
};

// "{{x, y}, {w, h}}", the text form remembered rectangles are stored in.
QString rectToString(const Rect& rect);
// Parses the text form; anything that is not a rectangle gives the zero rectangle.
Rect rectFromString(const QString& text);

} // namespace pelmot
