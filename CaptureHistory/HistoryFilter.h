#pragma once

#include "CaptureHistory/CaptureMedia.h"

#include <QString>

#include <array>
#include <optional>

namespace pelmot {

// The kind filter of the history views.
enum class HistoryFilter { all, screenshots, videos, gifs };

struct HistoryFilterInfo {
    static constexpr std::array<HistoryFilter, 4> allCases{
        HistoryFilter::all, HistoryFilter::screenshots, HistoryFilter::videos, HistoryFilter::gifs};
    static QString rawValue(HistoryFilter filter);
    // Exactly the four raw values, case included.
    static std::optional<HistoryFilter> fromRawValue(const QString& raw);
    // The English title; the views show `localizedTitle`.
    static QString title(HistoryFilter filter);
    static QString localizedTitle(HistoryFilter filter);
    static bool includes(HistoryFilter filter, const CaptureMedia& media);
};

inline size_t qHash(HistoryFilter filter, size_t seed = 0)
{
    return ::qHash(HistoryFilterInfo::rawValue(filter), seed);
}

} // namespace pelmot
