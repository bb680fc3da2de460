#pragma once

// Reading and writing the JSON records the application stores. Only .cpp files include this: it
// brings in the JSON library, which the widely included record headers stay free of.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace pelmot::coding {

// Insertion-ordered, so that what we write keeps the declaration order of the fields.
using Json = nlohmann::ordered_json;

struct DecodingError {
    std::string description;
};

template <typename T>
using Decoded = std::expected<T, DecodingError>;

// The document in `bytes`; nothing when it is not JSON or nests deeper than
// `platform::jsonDepthLimit`.
std::optional<Json> parse(const QByteArray& bytes);
// Compact text. Texts come from other programs (window titles), so invalid UTF-8 is replaced,
// never fatal.
QByteArray serialize(const Json& json);

// The member `key` of `object`; nothing when `object` is no object or has no such member.
const Json* member(const Json& object, const char* key);

// Member readers: the member must be present, not null, and of exactly the right JSON kind.
Decoded<bool> boolean(const Json& object, const char* key);
// Integers only, and only those that fit 64 signed bits: an identifier must never be rounded.
Decoded<std::int64_t> integer(const Json& object, const char* key);
// Any JSON number.
Decoded<double> number(const Json& object, const char* key);
Decoded<QString> string(const Json& object, const char* key);
// A string that reads as a URL.
Decoded<QUrl> url(const Json& object, const char* key);

// A member that may be missing: missing or null is absent, anything else is read by `read`.
template <typename T>
Decoded<std::optional<T>> optional(const Json& object, const char* key, Decoded<T> (*read)(const Json&, const char*))
{
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return std::optional<T>();
    auto decoded = read(object, key);
    if (!decoded)
        return std::unexpected(decoded.error());
    return std::optional<T>(std::move(*decoded));
}

// The errors the readers give, for decoders that check more than the kind.
DecodingError missing(const char* key);
DecodingError mismatch(const char* key, const char* expected);

// The absolute text of a URL as it is stored: scheme, then the percent-encoded path.
std::string urlText(const QUrl& url);

std::string toStd(const QString& text);
QString fromStd(const std::string& text);

} // namespace pelmot::coding
