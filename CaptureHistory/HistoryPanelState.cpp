/*
 * Turns the state of a history panel into JSON and back, and decides whether a saved state is
 * still recent enough to reopen. Encoding refuses values that could not be read back, and decoding
 * stops at the first member that is missing or malformed, so a caller gets either a complete state
 * or an error with a message.
 */
#include "CaptureHistory/HistoryPanelState.h"

#include "CaptureHistory/CaptureMedia.h"

#include "CaptureKit/RecordCoding.h"

#include <cmath>

namespace pelmot {

namespace {
using coding::Json;

// The unexpected value converts to either result type, so encoding and decoding share this helper.
std::unexpected<HistoryPanelStateCodingError> codingError(const QString& message)
{
    return std::unexpected(HistoryPanelStateCodingError{message});
}
} // namespace

std::optional<HistoryPanelState> HistoryPanelState::restorable(const QDateTime& date, double seconds) const
{
    if (!date.isValid() || !timestamp.isValid())
        return std::nullopt;
    // The age is kept to the millisecond: 61500 ms gives 61.5, which passes a limit of 61.5 but
    // not one of 60. A date before the timestamp gives a negative age, which passes any limit of
    // zero or more.
    const double elapsed = double(timestamp.msecsTo(date)) / 1000.0;
    // Written so that a NaN limit gives nothing.
    if (!(elapsed <= seconds))
        return std::nullopt;
    return *this;
}

std::expected<QByteArray, HistoryPanelStateCodingError> encodeHistoryPanelState(const HistoryPanelState& state)
{
    if (!state.timestamp.isValid())
        return codingError(QStringLiteral("the panel state has no valid timestamp"));
    // JSON has no number for NaN or infinity, and decoding insists on two numbers.
    if (!std::isfinite(state.scrollOffset.x) || !std::isfinite(state.scrollOffset.y))
        return codingError(QStringLiteral("the panel state's scroll offset is not a number"));
    Json object = Json::object();
    object["scrollOffset"] = Json::array({state.scrollOffset.x, state.scrollOffset.y});
    object["selectedIndex"] = std::int64_t(state.selectedIndex);
    // Stored as text and not as the enumerator's number, so reordering the enumeration does not
    // change the meaning of saved states.
    object["filter"] = HistoryFilterInfo::rawValue(state.filter).toStdString();
    object["query"] = state.query.toStdString();
    object["timestamp"] = secondsSinceReferenceDate(state.timestamp);
    return coding::serialize(object);
}

std::expected<HistoryPanelState, HistoryPanelStateCodingError> decodeHistoryPanelState(const QByteArray& bytes)
{
    const auto json = coding::parse(bytes);
    if (!json || !json->is_object())
        return codingError(QStringLiteral("the panel state is not a JSON object"));
    HistoryPanelState state;

    const Json* offset = coding::member(*json, "scrollOffset");
    // The order matters: the elements are indexed only once the value is known to be an array of
    // exactly two.
    if (!offset || !offset->is_array() || offset->size() != 2 || !(*offset)[0].is_number()
        || !(*offset)[1].is_number())
        return codingError(QStringLiteral("the panel state's scrollOffset is missing or malformed"));
    state.scrollOffset = Point{(*offset)[0].get<double>(), (*offset)[1].get<double>()};

    const auto index = coding::integer(*json, "selectedIndex");
    if (!index)
        return codingError(QStringLiteral("the panel state's selectedIndex is missing or malformed"));
    state.selectedIndex = *index;

    const auto filterName = coding::string(*json, "filter");
    // A missing name and an unknown one both end as no filter, so the single check below covers
    // them. An unknown filter fails the whole state and does not fall back to showing all.
    const auto filter = filterName ? HistoryFilterInfo::fromRawValue(*filterName) : std::nullopt;
    if (!filter)
        return codingError(QStringLiteral("the panel state's filter is missing or unknown"));
    state.filter = *filter;

    const auto query = coding::string(*json, "query");
    if (!query)
        return codingError(QStringLiteral("the panel state's query is missing or malformed"));
    state.query = *query;

    const auto timestamp = coding::number(*json, "timestamp");
    if (!timestamp)
        return codingError(QStringLiteral("the panel state's timestamp is missing or malformed"));
    state.timestamp = dateFromSecondsSinceReferenceDate(*timestamp);
    // A number can be well formed and still lie outside what a date can hold.
    if (!state.timestamp.isValid())
        return codingError(QStringLiteral("the panel state's timestamp is out of range"));
    return state;
}

} // namespace pelmot
