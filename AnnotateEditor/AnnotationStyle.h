#pragma once

#include "AnnotateEditor/AnnotationColor.h"

#include <QString>

#include <array>
#include <optional>

namespace pelmot {

// The per-kind style choices. Raw values are the case positions; they are what the remembered
// preferences store, so the order is fixed.
enum class ArrowStyle { tapered, lineHead, openHead, doubleHeaded };
enum class TextStyle { outline, label, plain };
enum class SpotlightShape { rectangle, ellipse };
enum class CounterStyle { numeric, upperAlpha, lowerAlpha, roman };
enum class HighlighterShape { rectangle, freehand };
enum class ObscureStyle { blur, pixelate };

template <typename E>
struct StyleCases;
template <>
struct StyleCases<ArrowStyle> {
    static constexpr std::array allCases{ArrowStyle::tapered, ArrowStyle::lineHead, ArrowStyle::openHead,
                                         ArrowStyle::doubleHeaded};
};
template <>
struct StyleCases<TextStyle> {
    static constexpr std::array allCases{TextStyle::outline, TextStyle::label, TextStyle::plain};
};
template <>
struct StyleCases<SpotlightShape> {
    static constexpr std::array allCases{SpotlightShape::rectangle, SpotlightShape::ellipse};
};
template <>
struct StyleCases<CounterStyle> {
    static constexpr std::array allCases{CounterStyle::numeric, CounterStyle::upperAlpha,
                                         CounterStyle::lowerAlpha, CounterStyle::roman};
};
template <>
struct StyleCases<HighlighterShape> {
    static constexpr std::array allCases{HighlighterShape::rectangle, HighlighterShape::freehand};
};
template <>
struct StyleCases<ObscureStyle> {
    static constexpr std::array allCases{ObscureStyle::blur, ObscureStyle::pixelate};
};

template <typename E>
constexpr int rawValue(E value)
{
    return static_cast<int>(value);
}

template <typename E>
constexpr std::optional<E> styleFromRawValue(long long raw)
{
    if (raw < 0 || raw >= static_cast<long long>(StyleCases<E>::allCases.size()))
        return std::nullopt;
    return static_cast<E>(raw);
}

// Menu titles, looked up through L() except the counter formats, which read the same everywhere.
QString title(ArrowStyle style);
QString title(TextStyle style);
QString title(SpotlightShape shape);
QString title(CounterStyle style);
QString title(HighlighterShape shape);
QString title(ObscureStyle style);

namespace CounterStyles {

// The number as this style shows it; numbers below 1 show as 1.
QString label(CounterStyle style, long long number);
// The number a typed text stands for in this style: any 64-bit decimal of at least 1 in every
// style, letters in bijective base 26, canonical roman numerals for `roman`. Nothing for anything
// else.
std::optional<long long> number(CounterStyle style, const QString& text);

// Bijective base 26 in capitals: 1 is A, 27 is AA; empty below 1.
QString alpha(long long number);
// Upper-case roman numerals up to 3999, decimal digits above.
QString roman(long long number);
// The value of canonical upper-case roman numerals only ("IV" but not "IIII").
std::optional<int> parseRoman(const QString& upperText);
} // namespace CounterStyles

// How a mark looks. Every mark carries all nine fields whatever its kind; the unused ones still
// take part in equality, since the undo history compares whole marks.
struct AnnotationStyle {
    AnnotationColor color = AnnotationColor::redColor();
    // Points; the document's point scale turns them into image pixels.
    double lineWidth = 5;
    double fontSize = 16;
    ArrowStyle arrowStyle = ArrowStyle::tapered;
    TextStyle textStyle = TextStyle::outline;
    SpotlightShape spotlightShape = SpotlightShape::rectangle;
    CounterStyle counterStyle = CounterStyle::numeric;
    HighlighterShape highlighterShape = HighlighterShape::rectangle;
    ObscureStyle obscureStyle = ObscureStyle::pixelate;

    bool operator==(const AnnotationStyle&) const = default;
};

} // namespace pelmot
