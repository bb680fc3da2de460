#pragma once

#include <QDateTime>
#include <QString>

namespace pelmot::RelativeTime {

// `moment` as a phrase relative to `now` in the interface language, in whole words and with the
// named forms where a language has them: "now", "5 minutes ago", "yesterday", "last week",
// "3 months ago"; "за 2 хвилини" for a moment ahead. The largest unit that is at least one whole
// step wins, counted on the calendar for months and years.
QString phrase(const QDateTime& moment, const QDateTime& now);

} // namespace pelmot::RelativeTime
