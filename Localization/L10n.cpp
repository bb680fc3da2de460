#include "Localization/L10n.h"

#include "Localization/uk/UkrainianTables.h"
#include "Platform/Defaults.h"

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
        for (const auto& source : uk::allTablesInMergeOrder())
            for (const TextPair& pair : source)
                table.insert(QString::fromUtf8(pair.english), QString::fromUtf8(pair.ukrainian));
        return table;
    }();
    return merged;
}

QString plural(long long count, const QString& one, const QString& few, const QString& many)
{
    if (language() == AppLanguage::en)
        return count == 1 ? one : many;
    const long long r10 = count % 10;
    const long long r100 = count % 100;
    if (r10 == 1 && r100 != 11)
        return one;
    if (r10 >= 2 && r10 <= 4 && !(r100 >= 12 && r100 <= 14))
        return few;
    return many;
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

} // namespace pelmot
