#pragma once

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

namespace pelmot::platform {

// The deepest nesting of arrays and objects read from a stored or received document. Our own
// records nest a few levels; the limit keeps every later walk over a document (conversions,
// comparisons) far from exhausting the stack, whatever a file holds.
inline constexpr int jsonDepthLimit = 64;

// Parses a JSON text that came from a file or from outside. Nothing when it is not valid JSON or
// nests deeper than `jsonDepthLimit`; the parser itself never recurses, so neither case can
// overflow the stack.
template <typename Json = nlohmann::json>
std::optional<Json> parseJson(QByteArrayView bytes)
{
    bool tooDeep = false;
    const auto limitDepth = [&tooDeep](int depth, typename Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= jsonDepthLimit)
            tooDeep = true;
        // Once too deep nothing more is kept: the result is thrown away in any case.
        return !tooDeep;
    };
    Json parsed = Json::parse(bytes.begin(), bytes.end(), limitDepth, false);
    if (tooDeep || parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

} // namespace pelmot::platform
