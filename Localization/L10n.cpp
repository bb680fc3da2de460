/*
 * Chooses the interface language and turns English texts into the ones to show. The stored setting
 * is the one piece of state behind it: lookups, plural forms and language names all branch on it.
 * The merged Ukrainian table is built once and shared by both forms of L. The form with a context
 * tries its longer key first and hands a miss to the plain form, which falls back to the English
 * text.
 */
#include "Localization/L10n.h"

#include "Localization/uk/UkrainianTables.h"
#include "Platform/Defaults.h"

#include <unicode/uloc.h>

#include <array>

namespace pelmot {

QString AppLanguageInfo::rawValue(AppLanguage language)
{
    return language == AppLanguage::en ? QStringLiteral("en") : QStringLiteral("uk");
}

std::optional<AppLanguage> AppLanguageInfo::fromRawValue(const QString& raw)
{
    if (raw == QLatin1String("uk"))
        return AppLanguage::uk;
    if (raw == QLatin1String("en"))
        return AppLanguage::en;
    // The match is exact, so "EN" or "en-US" gives nothing.
    return std::nullopt;
}

QString AppLanguageInfo::label(AppLanguage language)
{
    return language == AppLanguage::en ? QStringLiteral("English") : QStringLiteral("Українська");
}

namespace L10n {

AppLanguage language()
{
    const auto stored = platform::Defaults::standard().string(QString::fromLatin1(defaultsKey));
    return stored && *stored == QLatin1String("en") ? AppLanguage::en : AppLanguage::uk;
}

void setLanguage(AppLanguage language)
{
    platform::Defaults::standard().set(QString::fromLatin1(defaultsKey), AppLanguageInfo::rawValue(language));
}

const QHash<QString, QString>& uk()
{
    // A function-local static gives the one-time, thread-safe build the lookup needs.
    static const QHash<QString, QString> merged = [] {
        QHash<QString, QString> table;
        // Insert overwrites an equal key, which is what lets a later table win, so the order of
        // this loop matters.
        for (const auto& source : uk::allTablesInMergeOrder())
            for (const TextPair& pair : source)
                table.insert(QString::fromUtf8(pair.english), QString::fromUtf8(pair.ukrainian));
        return table;
    }();
    return merged;
}

QString plural(long long count, const QString& one, const QString& few, const QString& many)
{
    // English drops `few`, so a key such as "%d bytes [2-4]" is not chosen there.
    if (language() == AppLanguage::en)
        return count == 1 ? one : many;
    const long long r10 = count % 10;
    const long long r100 = count % 100;
    // 21 takes `one`, but 11 has the remainders 1 and 11 and falls through to `many`.
    if (r10 == 1 && r100 != 11)
        return one;
    // 22 takes `few`; 12 is held back by its last two digits, and 0 and 5 also end at `many`.
    if (r10 >= 2 && r10 <= 4 && !(r100 >= 12 && r100 <= 14))
        return few;
    return many;
}

QString languageName(const QString& tag)
{
    const QByteArray bcp47 = tag.toLatin1();
    std::array<char, ULOC_FULLNAME_CAPACITY> locale{};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(bcp47.constData(), locale.data(), int32_t(locale.size()), &parsed, &status);
    // ICU can stop at a malformed subtag without an error, so the parsed length has to cover the
    // whole tag. An empty tag would pass that test as 0 == 0.
    if (U_FAILURE(status) || parsed != bcp47.size() || bcp47.isEmpty())
        return tag;
    const char* display = language() == AppLanguage::en ? "en" : "uk";
    std::array<UChar, 256> name{};
    // The library falls back to the bare code for a language it has no name for, and says so.
    status = U_ZERO_ERROR;
    uloc_getDisplayLanguage(locale.data(), display, name.data(), int32_t(name.size()), &status);
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
        return tag;
    status = U_ZERO_ERROR;
    // The first name served only as a test; this call overwrites it with the full one, region
    // included.
    const int32_t length = uloc_getDisplayName(locale.data(), display, name.data(), int32_t(name.size()), &status);
    if (U_FAILURE(status))
        return tag;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()), length);
}

} // namespace L10n

QString L(const QString& english)
{
    if (L10n::language() == AppLanguage::en)
        return english;
    const QHash<QString, QString>& table = L10n::uk();
    const auto found = table.constFind(english);
    return found == table.constEnd() ? english : *found;
}

QString L(TextContext context, const QString& english)
{
    if (L10n::language() == AppLanguage::en)
        return english;
    const QHash<QString, QString>& table = L10n::uk();
    // The context "action" with "Upload" looks for "action:Upload".
    const auto found = table.constFind(QString::fromLatin1(context.name) + QLatin1Char(':') + english);
    return found == table.constEnd() ? L(english) : *found;
}

} // namespace pelmot
