/*
 * Turns the time between two moments into a phrase, first by elapsed seconds, then by local
 * calendar days, months and years, each step relying on the earlier ones having returned.
 */
#include "CaptureHistoryUI/RelativeDate.h"

#include "Localization/L10n.h"

namespace pelmot {

namespace {
QString ago(qint64 count, const QString& one, const QString& few, const QString& many)
{
    return formatText(L10n::plural(count, one, few, many), {static_cast<long long>(count)});
}
} // namespace

QString relativeDateText(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    // Dates in the future give a negative count and end here too.
    if (seconds < 60)
        return L("now");
    if (seconds < 3600)
        return ago(seconds / 60, L("%d minute ago"), L("%d minutes ago [2-4]"), L("%d minutes ago"));
    // Calendar days, not spans of 24 hours: 23:00 seen at 01:00 is yesterday, though only two
    // hours passed.
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    const qint64 days = day.daysTo(today);
    if (days == 0)
        return ago(seconds / 3600, L("%d hour ago"), L("%d hours ago [2-4]"), L("%d hours ago"));
    if (days == 1)
        return L("yesterday");
    if (days < 7)
        return ago(days, L("%d day ago"), L("%d days ago [2-4]"), L("%d days ago"));
    // A month counts once its day is reached: 20 May to 10 June gives 1 - 1 = 0, so 21 days become
    // 3 weeks.
    const int months = (today.year() - day.year()) * 12 + today.month() - day.month() - (today.day() < day.day() ? 1 : 0);
    if (months < 1) {
        const qint64 weeks = days / 7;
        return weeks == 1 ? L("last week") : ago(weeks, L("%d week ago"), L("%d weeks ago [2-4]"), L("%d weeks ago"));
    }
    if (months < 12)
        return months == 1 ? L("last month") : ago(months, L("%d month ago"), L("%d months ago [2-4]"), L("%d months ago"));
    const int years = months / 12;
    return years == 1 ? L("last year") : ago(years, L("%d year ago"), L("%d years ago [2-4]"), L("%d years ago"));
}

} // namespace pelmot
