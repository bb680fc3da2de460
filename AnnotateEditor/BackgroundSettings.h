#pragma once

#include "AnnotateEditor/Annotation.h"
#include "AnnotateEditor/AnnotationColor.h"

#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace pelmot {

// Where the card sits in the padded canvas: a 3 × 3 grid in row-major order.
enum class BackgroundAlignment { topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight };

namespace BackgroundAlignments {
inline constexpr std::array allCases{
    BackgroundAlignment::topLeft,    BackgroundAlignment::top,    BackgroundAlignment::topRight,
    BackgroundAlignment::left,       BackgroundAlignment::center, BackgroundAlignment::right,
    BackgroundAlignment::bottomLeft, BackgroundAlignment::bottom, BackgroundAlignment::bottomRight,
};
inline constexpr int rawValue(BackgroundAlignment alignment) { return static_cast<int>(alignment); }
inline constexpr std::optional<BackgroundAlignment> fromRawValue(long long raw)
{
    if (raw < 0 || raw > 8)
        return std::nullopt;
    return static_cast<BackgroundAlignment>(raw);
}
inline constexpr int column(BackgroundAlignment alignment) { return rawValue(alignment) % 3; }
inline constexpr int row(BackgroundAlignment alignment) { return rawValue(alignment) / 3; }
} // namespace BackgroundAlignments

struct BackgroundGradient {
    QString name;
    // Evenly spaced from the start to the end.
    std::vector<AnnotationColor> colors;
    // Degrees on the y-down canvas: 0 runs left to right, 90 top to bottom.
    double angle = 0;

    bool operator==(const BackgroundGradient&) const = default;

    static const std::vector<BackgroundGradient>& builtIn();
};

// What is painted behind the card: a colour, a built-in gradient by index (clamped when drawn),
// or a picture drawn aspect-filled. Pictures compare by identity.
struct BackgroundFill {
    std::variant<AnnotationColor, int, AnnotationImageRef> value;

    static BackgroundFill color(AnnotationColor color) { return {color}; }
    static BackgroundFill gradient(int index) { return {index}; }
    static BackgroundFill image(AnnotationImageRef image) { return {std::move(image)}; }

    const AnnotationColor* asColor() const { return std::get_if<AnnotationColor>(&value); }
    const int* asGradient() const { return std::get_if<int>(&value); }
    const AnnotationImageRef* asImage() const { return std::get_if<AnnotationImageRef>(&value); }

    bool operator==(const BackgroundFill&) const = default;
};

// The decorative card around the image. Lengths are points. The defaults are the settings a new
// document starts with.
struct BackgroundSettings {
    bool isEnabled = false;
    double padding = 48;
    double cornerRadius = 10;
    // 0 is no shadow; above 1 the shadow grows wider but no darker.
    double shadow = 0.5;
    double inset = 0;
    BackgroundAlignment alignment = BackgroundAlignment::center;
    BackgroundFill fill = BackgroundFill::gradient(0);

    bool operator==(const BackgroundSettings&) const = default;
};

} // namespace pelmot
