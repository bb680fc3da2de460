#include "CaptureHistory/HistoryPanelState.h"

#include "CaptureHistory/CaptureMedia.h"
#include "Platform/StoredJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace pelmot {

namespace {
using Json = nlohmann::ordered_json;

std::unexpected<HistoryPanelStateCodingError> codingError(const QString& message)
{
    return std::unexpected(HistoryPanelStateCodingError{message});
}
} // namespace

std::optional<HistoryPanelState> HistoryPanelState::restorable(const QDateTime& date, double seconds) const
{
    if (!date.isValid() || !timestamp.isValid())
        return std::nullopt;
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
    if (!std::isfinite(state.scrollOffset.x) || !std::isfinite(state.scrollOffset.y))
        return codingError(QStringLiteral("the panel state's scroll offset is not a number"));
    Json object = Json::object();
    object["scrollOffset"] = Json::array({state.scrollOffset.x, state.scrollOffset.y});
    object["selectedIndex"] = std::int64_t(state.selectedIndex);
    object["filter"] = HistoryFilterInfo::rawValue(state.filter).toStdString();
    object["query"] = state.query.toStdString();
    object["timestamp"] = secondsSinceReferenceDate(state.timestamp);
    return QByteArray::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::expected<HistoryPanelState, HistoryPanelStateCodingError> decodeHistoryPanelState(const QByteArray& bytes)
{
    const auto parsed = platform::parseJson<Json>(bytes);
    if (!parsed || !parsed->is_object())
        return codingError(QStringLiteral("the panel state is not a JSON object"));
    const Json& json = *parsed;
    const auto member = [&json](const char* key) -> const Json* {
        const auto it = json.find(key);
        return it == json.end() ? nullptr : &*it;
    };
    HistoryPanelState state;

    const Json* offset = member("scrollOffset");
    if (!offset || !offset->is_array() || offset->size() != 2 || !(*offset)[0].is_number()
        || !(*offset)[1].is_number())
        return codingError(QStringLiteral("the panel state's scrollOffset is missing or malformed"));
    state.scrollOffset = Point{(*offset)[0].get<double>(), (*offset)[1].get<double>()};

    const Json* index = member("selectedIndex");
    if (!index || !(index->is_number_integer() || index->is_number_unsigned()))
        return codingError(QStringLiteral("the panel state's selectedIndex is missing or malformed"));
    if (index->is_number_unsigned() && index->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return codingError(QStringLiteral("the panel state's selectedIndex is out of range"));
    state.selectedIndex = index->is_number_unsigned() ? qint64(index->get<std::uint64_t>())
                                                      : qint64(index->get<std::int64_t>());

    const Json* filter = member("filter");
    const auto decodedFilter = filter && filter->is_string()
        ? HistoryFilterInfo::fromRawValue(QString::fromStdString(filter->get<std::string>()))
        : std::nullopt;
    if (!decodedFilter)
        return codingError(QStringLiteral("the panel state's filter is missing or unknown"));
    state.filter = *decodedFilter;

    const Json* query = member("query");
    if (!query || !query->is_string())
        return codingError(QStringLiteral("the panel state's query is missing or malformed"));
    state.query = QString::fromStdString(query->get<std::string>());

    const Json* timestamp = member("timestamp");
    if (!timestamp || !timestamp->is_number())
        return codingError(QStringLiteral("the panel state's timestamp is missing or malformed"));
    state.timestamp = dateFromSecondsSinceReferenceDate(timestamp->get<double>());
    if (!state.timestamp.isValid())
        return codingError(QStringLiteral("the panel state's timestamp is out of range"));
    return state;
}

} // namespace pelmot
