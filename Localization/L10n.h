#pragma once

#include "Localization/TextFormat.h"

#include <QHash>
#include <QString>

#include <array>
#include <concepts>
#include <optional>
#include <type_traits>

namespace pelmot {

enum class AppLanguage { uk, en };

struct AppLanguageInfo {
    static constexpr std::array<AppLanguage, 2> allCases{AppLanguage::uk, AppLanguage::en};
    static QString rawValue(AppLanguage language);
    static std::optional<AppLanguage> fromRawValue(const QString& raw);
    // Each language's own name; not looked up.
    static QString label(AppLanguage language);
};

namespace L10n {
inline constexpr auto defaultsKey = "appLanguage";

// Read from the standard defaults at every call: exactly "en" is English, everything else Ukrainian.
AppLanguage language();
void setLanguage(AppLanguage language);

// The five Ukrainian tables merged in order, later tables winning; built once, on first use.
const QHash<QString, QString>& uk();

// `one`, `few` or `many` for `count` by the current language's plural rule.
QString plural(long long count, const QString& one, const QString& few, const QString& many);

// A language tag such as "en-US" named in the interface language ("English (United States)",
// "англійська (Сполучені Штати)"); the tag itself when no name is known for its language.
QString languageName(const QString& tag);
} // namespace L10n

// The text to show for an English text: the text itself in English, its Ukrainian translation (or
// the text again when there is none) in Ukrainian.
QString L(const QString& english);
inline QString L(const char* english) { return L(QString::fromUtf8(english)); }

// A place in the interface whose word for a text may differ from the one the merged tables give
// elsewhere, such as a tab's title ("tab").
struct TextContext {
    const char* name;
};

// The text for `english` in `context`: the table's row for "name:english" where the place has a
// word of its own, else the plain lookup of `english`.
QString L(TextContext context, const QString& english);
inline QString L(TextContext context, const char* english) { return L(context, QString::fromUtf8(english)); }

namespace detail {
inline FormatArgument toFormatArgument(const QString& text) { return text; }
inline FormatArgument toFormatArgument(const char* text) { return QString::fromUtf8(text); }
template <std::integral T>
FormatArgument toFormatArgument(T number)
{
    return static_cast<long long>(number);
}
} // namespace detail

// Looks the format text up, then fills its placeholders with the arguments (never looked up).
template <typename... Args>
    requires(sizeof...(Args) > 0)
QString L(const QString& englishFormat, const Args&... arguments)
{
    return formatText(L(englishFormat), {detail::toFormatArgument(arguments)...});
}
template <typename... Args>
    requires(sizeof...(Args) > 0)
QString L(const char* englishFormat, const Args&... arguments)
{
    return L(QString::fromUtf8(englishFormat), arguments...);
}

} // namespace pelmot
