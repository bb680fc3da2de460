#include "AnnotateEditor/EditorPreferences.h"

#include "Platform/Defaults.h"

#include <cmath>

namespace pelmot {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }

// An integer, or a double holding a whole number (numbers are not told apart in the store's
// ancestry); texts and anything else are no integer.
std::optional<long long> storedInteger(const platform::Defaults& defaults, const char* name)
{
    if (const auto integer = defaults.integer(key(name)))
        return *integer;
    const auto number = defaults.number(key(name));
    if (number && std::isfinite(*number) && std::trunc(*number) == *number && std::abs(*number) < 1e15)
        return static_cast<long long>(*number);
    return std::nullopt;
}

// The store's integer reading: what is absent or not a number reads as 0.
long long integerReading(const platform::Defaults& defaults, const char* name)
{
    return storedInteger(defaults, name).value_or(0);
}

// A size in points, used only when it is a finite positive number: a zero, negative, infinite or
// not-a-number value would give marks no stroke or a text no size at all.
double positiveSize(const platform::Defaults& defaults, const char* name, double fallback)
{
    const double stored = defaults.number(key(name)).value_or(0);
    return std::isfinite(stored) && stored > 0 ? stored : fallback;
}

template <typename E>
E styleOrFirst(const platform::Defaults& defaults, const char* name)
{
    return styleFromRawValue<E>(integerReading(defaults, name)).value_or(StyleCases<E>::allCases.front());
}
} // namespace

EditorTool EditorPreferences::tool() const
{
    const auto raw = storedInteger(*m_defaults, toolKey);
    return raw ? EditorTools::fromRawValue(*raw).value_or(EditorTool::arrow) : EditorTool::arrow;
}

void EditorPreferences::setTool(EditorTool tool) const { m_defaults->set(key(toolKey), rawValue(tool)); }

AnnotationStyle EditorPreferences::style() const
{
    AnnotationStyle style;
    if (const auto hex = m_defaults->string(key(colorKey)))
        style.color = AnnotationColor::fromHex(*hex).value_or(AnnotationColor::redColor());
    style.lineWidth = positiveSize(*m_defaults, widthKey, 5);
    style.fontSize = positiveSize(*m_defaults, textSizeKey, 16);
    style.arrowStyle = styleOrFirst<ArrowStyle>(*m_defaults, arrowStyleKey);
    style.textStyle = styleOrFirst<TextStyle>(*m_defaults, textStyleKey);
    style.spotlightShape = styleOrFirst<SpotlightShape>(*m_defaults, spotlightShapeKey);
    style.counterStyle = styleOrFirst<CounterStyle>(*m_defaults, counterStyleKey);
    style.highlighterShape = styleOrFirst<HighlighterShape>(*m_defaults, highlighterShapeKey);
    // The one field whose absence differs from a stored 0: a user who never chose gets pixelate.
    const auto obscure = storedInteger(*m_defaults, obscureStyleKey);
    style.obscureStyle = obscure == 0 ? ObscureStyle::blur : ObscureStyle::pixelate;
    return style;
}

void EditorPreferences::setStyle(const AnnotationStyle& style) const
{
    m_defaults->set(key(colorKey), style.color.hex());
    m_defaults->set(key(widthKey), style.lineWidth);
    m_defaults->set(key(textSizeKey), style.fontSize);
    m_defaults->set(key(arrowStyleKey), rawValue(style.arrowStyle));
    m_defaults->set(key(textStyleKey), rawValue(style.textStyle));
    m_defaults->set(key(spotlightShapeKey), rawValue(style.spotlightShape));
    m_defaults->set(key(counterStyleKey), rawValue(style.counterStyle));
    m_defaults->set(key(highlighterShapeKey), rawValue(style.highlighterShape));
    m_defaults->set(key(obscureStyleKey), rawValue(style.obscureStyle));
}

} // namespace pelmot
