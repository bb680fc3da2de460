// ctest-labels: unit
#include "CaptureHistoryUI/RelativeDate.h"
#include "Localization/L10n.h"

#include <gtest/gtest.h>

using namespace pelmot;

// Checks a table of dates against one fixed moment, in both languages. The rows climb from seconds
// to years, several sitting where the wording changes unit. The text follows the language set
// through L10n, so each expectation sets its own language first.
TEST(RelativeDate, SaysHowLongAgoInEnglishAndUkrainian)
{
    // With noon as the reference, two hours back is still today, while 23:30 the night before is
    // just 12.5 hours back yet a calendar day earlier.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0));
    const struct {
        QDateTime date;
        const char* english;
        // The noun form follows the number: 1 and 21 share one, 3 takes another, and 11 a third
        // despite ending in 1.
        const char* ukrainian;
    } cases[] = {
        {now.addSecs(30), "now", "зараз"},
        {now.addSecs(-59), "now", "зараз"},
        {now.addSecs(-60), "1 minute ago", "1 хвилину тому"},
        {now.addSecs(-3 * 60), "3 minutes ago", "3 хвилини тому"},
        {now.addSecs(-11 * 60), "11 minutes ago", "11 хвилин тому"},
        {now.addSecs(-21 * 60), "21 minutes ago", "21 хвилину тому"},
        {now.addSecs(-2 * 3600), "2 hours ago", "2 години тому"},
        // Calendar days, not 24-hour spans: late last night is yesterday.
        {QDateTime(QDate(2026, 3, 14), QTime(23, 30)), "yesterday", "учора"},
        {now.addDays(-5), "5 days ago", "5 днів тому"},
        {now.addDays(-7), "last week", "минулого тижня"},
        {now.addDays(-22), "3 weeks ago", "3 тижні тому"},
        {now.addMonths(-1), "last month", "минулого місяця"},
        {now.addMonths(-5), "5 months ago", "5 місяців тому"},
        {now.addYears(-1), "last year", "торік"},
        {now.addYears(-4), "4 years ago", "4 роки тому"},
    };
    for (const auto& c : cases) {
        L10n::setLanguage(AppLanguage::en);
        EXPECT_EQ(relativeDateText(c.date, now), QString::fromUtf8(c.english)) << c.english;
        L10n::setLanguage(AppLanguage::uk);
        EXPECT_EQ(relativeDateText(c.date, now), QString::fromUtf8(c.ukrainian)) << c.english;
    }
}
