/*
 * Parses stored bytes into a JSON document, reads typed members out of it and writes it back as
 * text. The member readers go through `present` first, then check the JSON kind before converting,
 * so a bad record comes back as a `DecodingError` instead of an exception from the JSON library.
 */
#include "CaptureKit/RecordCoding.h"

#include "Platform/StoredJson.h"

#include <limits>

namespace pelmot::coding {

namespace {
// The member, or the error for a missing one.
Decoded<const Json*> present(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || value->is_null())
        return std::unexpected(missing(key));
    // Points into `object`, so it is valid only while that document lives unchanged.
    return value;
}

// A present member of the JSON kind `is` tells, as a `T`.
template <typename T>
Decoded<T> typed(const Json& object, const char* key, bool (Json::*is)() const noexcept, const char* kind)
{
    const auto value = present(object, key);
    if (!value)
        return std::unexpected(value.error());
    // Checked before `get`, which throws when the kind does not fit.
    if (!((*value)->*is)())
        return std::unexpected(mismatch(key, kind));
    return (*value)->get<T>();
}
} // namespace

std::optional<Json> parse(const QByteArray& bytes) { return platform::parseJson<Json>(bytes); }

QByteArray serialize(const Json& json)
{
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

DecodingError missing(const char* key) { return {std::string("No value associated with key \"") + key + "\""}; }

DecodingError mismatch(const char* key, const char* expected)
{
    return {std::string("Expected to decode ") + expected + " for key \"" + key + "\""};
}

std::string toStd(const QString& text) { return text.toStdString(); }
QString fromStd(const std::string& text) { return QString::fromStdString(text); }

std::string urlText(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

Decoded<bool> boolean(const Json& object, const char* key) { return typed<bool>(object, key, &Json::is_boolean, "Bool"); }

Decoded<std::int64_t> integer(const Json& object, const char* key)
{
    const auto value = present(object, key);
    if (!value)
        return std::unexpected(value.error());
    // Must come before the signed check, which also accepts unsigned values: converting
    // 9223372036854775808 straight to a signed integer would wrap to a negative number.
    if ((*value)->is_number_unsigned()) {
        const auto number = (*value)->get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(mismatch(key, "Int64 within range"));
        return std::int64_t(number);
    }
    // Refuses 1.0 as well, since the library stores a number written with a fraction as floating
    // point.
    if (!(*value)->is_number_integer())
        return std::unexpected(mismatch(key, "Int64"));
    return (*value)->get<std::int64_t>();
}

Decoded<double> number(const Json& object, const char* key)
{
    // Whole numbers pass too, so 5 reads as 5.0.
    return typed<double>(object, key, &Json::is_number, "Double");
}

Decoded<QString> string(const Json& object, const char* key)
{
    const auto text = typed<std::string>(object, key, &Json::is_string, "String");
    if (!text)
        return std::unexpected(text.error());
    return fromStd(*text);
}

Decoded<QUrl> url(const Json& object, const char* key)
{
    auto text = string(object, key);
    if (!text)
        return std::unexpected(text.error());
    // Strict parsing refuses a stray percent sign that the default tolerant mode would quietly
    // repair.
    const QUrl parsed(*text, QUrl::StrictMode);
    if (text->isEmpty() || !parsed.isValid())
        return std::unexpected(DecodingError{std::string("Invalid URL string for key \"") + key + "\""});
    return parsed;
}

} // namespace pelmot::coding
