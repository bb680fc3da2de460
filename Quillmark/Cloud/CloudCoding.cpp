#include "Quillmark/Cloud/CloudCoding.h"

#include <cmath>

namespace pelmot::CloudCoding {

namespace {
using coding::Decoded;
using coding::DecodingError;
using coding::Json;

// Each record's members as the service names them, read by one generic decoder.
template <typename V>
void visitFields(CloudUser& r, V&& v)
{
    v("id", r.id);
    v("name", r.name);
    v("email", r.email);
    v("initials", r.initials);
    v("avatarUrl", r.avatarUrl);
    v("color", r.color);
}

template <typename V>
void visitFields(CloudUsage& r, V&& v)
{
    v("usedBytes", r.usedBytes);
    v("quotaBytes", r.quotaBytes);
    v("plan", r.plan);
}

template <typename V>
void visitFields(CloudMedia& r, V&& v)
{
    v("id", r.id);
    v("slug", r.slug);
    v("name", r.name);
    v("kind", r.kind);
    v("size", r.size);
    v("views", r.views);
    v("createdAt", r.createdAt);
    v("expiresAt", r.expiresAt);
    v("privacy", r.privacy);
    v("tags", r.tags);
    v("shareUrl", r.shareUrl);
    v("rawUrl", r.rawUrl);
    v("downloadUrl", r.downloadUrl);
    v("thumbnailUrl", r.thumbnailUrl);
}

template <typename V>
void visitFields(CloudMeResponse& r, V&& v)
{
    v("user", r.user);
    v("usage", r.usage);
    v("dashboardUrl", r.dashboardUrl);
    v("accountUrl", r.accountUrl);
    v("planUrl", r.planUrl);
    v("shareBaseUrl", r.shareBaseUrl);
}

template <typename V>
void visitFields(CloudAuthResponse& r, V&& v)
{
    v("token", r.token);
    v("user", r.user);
}

template <typename V>
void visitFields(CloudMediaResponse& r, V&& v)
{
    v("media", r.media);
}

template <typename V>
void visitFields(CloudListResponse& r, V&& v)
{
    v("items", r.items);
    v("total", r.total);
}

template <typename V>
void visitFields(CloudErrorResponse& r, V&& v)
{
    v("error", r.error);
    v("twoFactorRequired", r.twoFactorRequired);
}

// Servers differ in how they write a count: 3 and 3.0 are the same whole number, read alike;
// 3.5 is no integer. A float is trusted only below 2^53, where every whole number is a float of
// its own, so that an identifier is never taken in a rounded form.
coding::Decoded<qint64> integer(const Json& holder, const char* key)
{
    const Json& value = holder.at(key);
    if (!value.is_number_float())
        return coding::integer(holder, key);
    constexpr double exactLimit = 9007199254740992.0;
    const double number = value.get<double>();
    if (std::trunc(number) != number || std::fabs(number) >= exactLimit)
        return std::unexpected(coding::mismatch(key, "Int64"));
    return qint64(number);
}

template <typename T>
concept Record = requires(T& record) { visitFields(record, [](const char*, auto&) {}); };

template <Record R>
Decoded<R> decodeObject(const Json& json);

// A value that is present and not null, read as its field's type.
template <typename T>
std::optional<DecodingError> readValue(const Json& holder, const char* key, T& field)
{
    if constexpr (std::same_as<T, qint64>) {
        auto number = integer(holder, key);
        if (!number)
            return number.error();
        field = *number;
    } else if constexpr (std::same_as<T, QString>) {
        auto text = coding::string(holder, key);
        if (!text)
            return text.error();
        field = *text;
    } else if constexpr (std::same_as<T, bool>) {
        auto flag = coding::boolean(holder, key);
        if (!flag)
            return flag.error();
        field = *flag;
    } else if constexpr (std::same_as<T, QStringList>) {
        const Json& list = holder.at(key);
        if (!list.is_array())
            return coding::mismatch(key, "Array<String>");
        field.clear();
        for (const Json& element : list) {
            if (!element.is_string())
                return coding::mismatch(key, "Array<String>");
            field.push_back(coding::fromStd(element.get<std::string>()));
        }
    } else if constexpr (Record<T>) {
        auto nested = decodeObject<T>(holder.at(key));
        if (!nested)
            return nested.error();
        field = *nested;
    } else {
        const Json& list = holder.at(key);
        if (!list.is_array())
            return coding::mismatch(key, "Array");
        field.clear();
        for (const Json& element : list) {
            auto item = decodeObject<typename T::value_type>(element);
            if (!item)
                return item.error();
            field.push_back(*item);
        }
    }
    return std::nullopt;
}

template <Record R>
Decoded<R> decodeObject(const Json& json)
{
    if (!json.is_object())
        return std::unexpected(DecodingError{"Expected to decode a dictionary"});
    R record;
    std::optional<DecodingError> failure;
    visitFields(record, [&]<typename T>(const char* key, T& field) {
        if (failure)
            return;
        const auto found = json.find(key);
        const bool absent = found == json.end() || found->is_null();
        if constexpr (requires { typename T::value_type; field.has_value(); }) {
            if (absent) {
                field.reset();
                return;
            }
            typename T::value_type value{};
            failure = readValue(json, key, value);
            field = value;
        } else {
            if (absent) {
                failure = coding::missing(key);
                return;
            }
            failure = readValue(json, key, field);
        }
    });
    if (failure)
        return std::unexpected(*failure);
    return record;
}

} // namespace

template <typename R>
Decoded<R> decode(const QByteArray& body)
{
    const std::optional<Json> json = coding::parse(body);
    if (!json)
        return std::unexpected(DecodingError{"The given data was not valid JSON."});
    return decodeObject<R>(*json);
}

template Decoded<CloudUser> decode<CloudUser>(const QByteArray&);
template Decoded<CloudUsage> decode<CloudUsage>(const QByteArray&);
template Decoded<CloudMedia> decode<CloudMedia>(const QByteArray&);
template Decoded<CloudMeResponse> decode<CloudMeResponse>(const QByteArray&);
template Decoded<CloudAuthResponse> decode<CloudAuthResponse>(const QByteArray&);
template Decoded<CloudMediaResponse> decode<CloudMediaResponse>(const QByteArray&);
template Decoded<CloudListResponse> decode<CloudListResponse>(const QByteArray&);
template Decoded<CloudErrorResponse> decode<CloudErrorResponse>(const QByteArray&);

} // namespace pelmot::CloudCoding
