/*
 * Turns the distance between two moments into one ICU phrase. The two moments are put in time
 * order first, the largest fitting unit is counted between them, and the sign then tells ICU
 * whether it lies behind or ahead.
 */
#include "Localization/RelativeTime.h"

#include "Localization/L10n.h"

#include <unicode/reldatefmt.h>

#include <cmath>
#include <memory>

namespace pelmot::RelativeTime {

namespace {

// A signed whole number of units: negative for the past, so -1 day can become "yesterday".
struct Span {
    double count;
    URelativeDateTimeUnit unit;
};

// Whole calendar months from the earlier date to the later one.
int wholeMonths(const QDateTime& from, const QDateTime& to)
{
    int months = (to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month();
    // The month difference ignores the day and time. January 20 to March 10 gives 2, but two
    // months on is March 20, past the end, so 1 remains.
    if (months > 0 && from.addMonths(months) > to)
        --months;
    return std::max(months, 0);
}

Span largestUnit(const QDateTime& moment, const QDateTime& now)
{
    const bool past = moment <= now;
    const QDateTime& earlier = past ? moment : now;
    const QDateTime& later = past ? now : moment;
    const qint64 seconds = earlier.secsTo(later);
    const double sign = past ? -1 : 1;
    const int months = wholeMonths(earlier, later);
    // Integer division drops the rest: 25 months count as 2 years.
    if (months >= 12)
        return {sign * (months / 12), UDAT_REL_UNIT_YEAR};
    if (months >= 1)
        return {sign * months, UDAT_REL_UNIT_MONTH};
    constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour, week = 7 * day;
    // Reached only below one calendar month; 13 days give 1 week.
    if (seconds >= week)
        return {sign * double(seconds / week), UDAT_REL_UNIT_WEEK};
    if (seconds >= day)
        return {sign * double(seconds / day), UDAT_REL_UNIT_DAY};
    if (seconds >= hour)
        return {sign * double(seconds / hour), UDAT_REL_UNIT_HOUR};
    if (seconds >= minute)
        return {sign * double(seconds / minute), UDAT_REL_UNIT_MINUTE};
    return {sign * double(seconds), UDAT_REL_UNIT_SECOND};
}

} // namespace

QString phrase(const QDateTime& moment, const QDateTime& now)
{
    const char* locale = L10n::language() == AppLanguage::en ? "en_US" : "uk_UA";
    UErrorCode status = U_ZERO_ERROR;
    // Wide words; `format` (not `formatNumeric`) takes the named forms such as "yesterday".
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale), nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    const Span span = largestUnit(moment, now);
    icu::UnicodeString text;
    formatter.format(span.count, span.unit, text, status);
    // One check covers both ICU calls, since a status that has already failed passes through the
    // second unchanged. The short date stands in for the phrase.
    if (U_FAILURE(status))
        return QLocale(QString::fromLatin1(locale)).toString(moment, QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace pelmot::RelativeTime
