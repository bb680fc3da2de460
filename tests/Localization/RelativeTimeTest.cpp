// ctest-labels: unit
#include "Localization/L10n.h"
#include "Localization/RelativeTime.h"
#include "Platform/Defaults.h"

#include <gtest/gtest.h>

using namespace pelmot;

namespace {

// Compares the phrase for a moment with the wording expected in English and in Ukrainian, seen
// from one fixed "now" so that the result does not depend on the clock.
TEST(RelativeTime, WholeWordsAndNamedFormsInBothLanguages)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 30));
    // Units are cut, not rounded: 359 seconds give 5 minutes, and 44 hours give one whole day
    // although the date is two days back. From 15 November 10:31 to now is one minute short of a
    // month, so its 29 whole days are told as 4 weeks.
    const struct {
        const char* what;
        QDateTime moment;
        const char* english;
        const char* ukrainian;
    } cases[] = {
        {"the same second", now, "now", "зараз"},
        {"seconds", now.addSecs(-42), "42 seconds ago", "42 секунди тому"},
        {"minutes", now.addSecs(-5 * 60 - 59), "5 minutes ago", "5 хвилин тому"},
        {"one hour", now.addSecs(-3600), "1 hour ago", "1 годину тому"},
        {"a day and hours", now.addSecs(-(24 + 20) * 3600), "yesterday", "учора"},
        {"days", now.addDays(-3), "3 days ago", "3 дні тому"},
        {"a week", now.addDays(-8), "last week", "минулого тижня"},
        {"months", now.addMonths(-3), "3 months ago", "3 місяці тому"},
        {"a short month", QDateTime(QDate(2026, 11, 15), QTime(10, 31)), "4 weeks ago", "4 тижні тому"},
        {"years", now.addYears(-2), "2 years ago", "2 роки тому"},
        {"ahead of the clock", now.addSecs(120), "in 2 minutes", "через 2 хвилини"},
    };
    for (const auto& c : cases) {
        L10n::setLanguage(AppLanguage::en);
        EXPECT_EQ(RelativeTime::phrase(c.moment, now), QString::fromUtf8(c.english)) << c.what;
        L10n::setLanguage(AppLanguage::uk);
        EXPECT_EQ(RelativeTime::phrase(c.moment, now), QString::fromUtf8(c.ukrainian)) << c.what;
    }
    // The language set in the loop would otherwise stay stored and decide the wording in later
    // tests.
    platform::Defaults::standard().remove(QString::fromLatin1(L10n::defaultsKey));
}

} // namespace
