/*
 * Builds file names for captures and finds a free one in a folder. The dated overload of uniqueURL
 * gets its base from fileName and passes it to the general one, which cleans and shortens the base
 * with safeBaseName for each candidate and asks the exists test until one is free. duration stands
 * apart and only formats a length.
 */
#include "CaptureKit/CaptureNaming.h"

#include <QFile>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace pelmot::CaptureNaming {

namespace {
// The longest file name the Linux file systems accept, in bytes.
constexpr qsizetype nameLimit = 255;

QString stamp(const QDateTime& date, const QTimeZone& calendar)
{
    if (!date.isValid())
        return QStringLiteral("0000-00-00 at 00.00.00");
    const QDateTime local = calendar.isValid() ? date.toTimeZone(calendar) : date.toLocalTime();
    // The quotes around "at" keep Qt from reading its first letter as an AM/PM marker.
    return local.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

// The longest start of `text` made of whole characters that fits `budget` bytes of UTF-8.
QString cutToBytes(const QString& text, qsizetype budget)
{
    if (text.toUtf8().size() <= budget)
        return text;
    // Whole grapheme clusters are added while they fit: with a budget of 2, "aéb" becomes "a",
    // because é takes two bytes. A first cluster over the budget leaves an empty text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cut = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (QStringView(text).first(next).toUtf8().size() > budget)
            break;
        cut = next;
    }
    return text.first(cut);
}

bool isDotName(const QString& name) { return name == QLatin1String(".") || name == QLatin1String(".."); }

QUrl locationIn(const QUrl& folder, const QString& name)
{
    QString path = folder.toLocalFile();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path + name);
}

QString withExtension(const QString& base, const QString& ext) { return base + QLatin1Char('.') + ext; }
} // namespace

QString defaultPrefix() { return QStringLiteral("Pelmot"); }

QString fileName(const QString& prefix, const QDateTime& date, const QString& ext, const QTimeZone& calendar)
{
    return prefix + QLatin1Char(' ') + withExtension(stamp(date, calendar), ext);
}

bool entryExists(const QUrl& location)
{
    // lstat looks at the link itself, where stat would follow it and miss a dangling one.
    struct stat info {};
    return ::lstat(QFile::encodeName(location.toLocalFile()).constData(), &info) == 0;
}

QString safeBaseName(const QString& baseName, const QString& tail)
{
    QString name = baseName;
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('-');
    if (name.isEmpty() || isDotName(name))
        name = defaultPrefix();
    // A tail of " (2).png" takes 8 bytes and leaves 247 for the base.
    const qsizetype budget = std::max<qsizetype>(1, nameLimit - tail.toUtf8().size());
    name = cutToBytes(name, budget);
    // Cutting can leave nothing, or a bare dot or two, so the name is tested again.
    if (name.isEmpty() || isDotName(name))
        name = cutToBytes(defaultPrefix(), budget);
    return name;
}

QUrl uniqueURL(const QUrl& folder, const QString& baseName, const QString& ext, const ExistsTest& exists)
{
    const QString dotExt = QLatin1Char('.') + ext;
    const QUrl plain = locationIn(folder, safeBaseName(baseName, dotExt) + dotExt);
    if (!exists(plain))
        return plain;
    for (std::uint64_t n = 2;; ++n) {
        const QString tail = QStringLiteral(" (%1)").arg(n) + dotExt;
        // The base is shortened anew for each tail, since " (10)" needs a byte more than " (9)".
        const QUrl candidate = locationIn(folder, safeBaseName(baseName, tail) + tail);
        if (!exists(candidate))
            return candidate;
    }
}

QUrl uniqueURL(const QUrl& folder, const QString& prefix, const QDateTime& date, const QString& ext,
               const QTimeZone& calendar, const ExistsTest& exists)
{
    const QString name = fileName(prefix, date, ext, calendar);
    // The dot and the extension come off here because the other overload adds them again.
    return uniqueURL(folder, name.first(name.size() - ext.size() - 1), ext, exists);
}

QString duration(double seconds)
{
    // Rounding comes before the split so that it carries over: 59.6 becomes 60 and reads "1:00",
    // and 3599.5 reads "1:00:00".
    const double rounded = std::round(seconds);
    // 2^63 as a double; anything from there on does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(rounded) || rounded >= limit || rounded <= 0)
        return QStringLiteral("0:00");
    const auto total = static_cast<std::int64_t>(rounded);
    const std::int64_t h = total / 3600;
    const std::int64_t m = total % 3600 / 60;
    const std::int64_t s = total % 60;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (total < 3600)
        return QString::number(m) + QLatin1Char(':') + two(s);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

} // namespace pelmot::CaptureNaming
