#pragma once

#include <QDateTime>
#include <QString>

namespace pelmot {

// How long ago `date` was, as words in the interface language: "now", "5 minutes ago",
// "yesterday", "last week". Calendar steps (yesterday, last month) count in local time. A date
// later than `now` reads as now: a capture cannot come from the future, only a clock can.
QString relativeDateText(const QDateTime& date, const QDateTime& now);

} // namespace pelmot
