/*
 * Maps the history filters to their stored text and their titles, and decides which captures each
 * one lets through. The stored text is kept apart from the English title, so wording can change
 * without making saved values unreadable.
 */
#include "CaptureHistory/HistoryFilter.h"

#include "Localization/L10n.h"

namespace pelmot {

QString HistoryFilterInfo::rawValue(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::all:
        return QStringLiteral("all");
    case HistoryFilter::screenshots:
        return QStringLiteral("screenshots");
    case HistoryFilter::videos:
        return QStringLiteral("videos");
    case HistoryFilter::gifs:
        return QStringLiteral("gifs");
    }
    // Reached only by a value outside the enumeration, which gives a null text.
    return {};
}

std::optional<HistoryFilter> HistoryFilterInfo::fromRawValue(const QString& raw)
{
    // Searching through rawValue keeps the stored texts in one place, so reading and writing
    // cannot drift apart. A filter missing from allCases could be written but not read back.
    // "gifs" is found, while "GIFs" is not.
    for (const HistoryFilter filter : allCases) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

QString HistoryFilterInfo::title(HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::all:
        return QStringLiteral("All");
    case HistoryFilter::screenshots:
        return QStringLiteral("Screenshots");
    case HistoryFilter::videos:
        return QStringLiteral("Videos");
    case HistoryFilter::gifs:
        return QStringLiteral("GIFs");
    }
    return {};
}

QString HistoryFilterInfo::localizedTitle(HistoryFilter filter) { return L(title(filter)); }

bool HistoryFilterInfo::includes(HistoryFilter filter, const CaptureMedia& media)
{
    // Each filter but the first accepts exactly one kind.
    switch (filter) {
    case HistoryFilter::all:
        return true;
    case HistoryFilter::screenshots:
        return media.kind() == CaptureMedia::Kind::screenshot;
    case HistoryFilter::videos:
        return media.kind() == CaptureMedia::Kind::video;
    case HistoryFilter::gifs:
        return media.kind() == CaptureMedia::Kind::gif;
    }
    return false;
}

} // namespace pelmot
