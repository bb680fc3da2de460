#pragma once

#include "CaptureHistory/HistoryFilter.h"
#include "Platform/Geometry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>

namespace pelmot {

// How a history panel was left, so that it can be reopened the same way.
struct HistoryPanelState {
    Point scrollOffset;
    qint64 selectedIndex = 0;
    HistoryFilter filter = HistoryFilter::all;
    QString query;
    QDateTime timestamp;

    bool operator==(const HistoryPanelState&) const = default;

    // The state itself while `date` is at most `seconds` after it was taken.
    std::optional<HistoryPanelState> restorable(const QDateTime& date, double seconds) const;
};

struct HistoryPanelStateCodingError {
    QString message;
};

// A JSON object with all five members, every one required when reading.
std::expected<QByteArray, HistoryPanelStateCodingError> encodeHistoryPanelState(const HistoryPanelState& state);
std::expected<HistoryPanelState, HistoryPanelStateCodingError> decodeHistoryPanelState(const QByteArray& json);

} // namespace pelmot
