#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace pelmot {

struct NamedColor;

// A mark's colour in sRGB. Components are kept as given (they may lie outside 0…1); only the hex
// text clamps them, since that is what the toolbar compares and the preferences store.
struct AnnotationColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const AnnotationColor&) const = default;

    // "#RRGGBB" or "#RRGGBBAA", with or without the "#"; nothing for any other text.
    static std::optional<AnnotationColor> fromHex(const QString& text);
    // Falls back to pure red when the colour has no sRGB form.
    static AnnotationColor fromQColor(const QColor& color);

    // "#RRGGBB", with two alpha digits only while alpha is below 1.
    QString hex() const;
    // The components clamped into 0…1, ready for painting.
    QColor qColor() const;

    double luminance() const;
    // Opaque black on light colours, opaque white on the rest: the text colour on a filled badge.
    AnnotationColor contrasting() const;

    static AnnotationColor blackColor() { return {0, 0, 0, 1}; }
    static AnnotationColor whiteColor() { return {1, 1, 1, 1}; }
    static AnnotationColor redColor() { return {1, 59.0 / 255, 48.0 / 255, 1}; }

    // The swatches of the colour menu, in menu order.
    static const std::array<NamedColor, 10>& palette();
};

struct NamedColor {
    // The English name; menus show it through L().
    const char* name;
    AnnotationColor color;
};

std::size_t qHash(const AnnotationColor& color, std::size_t seed = 0);

} // namespace pelmot
