#pragma once

// JSON forms of the settings' nested values. Only .cpp files include this: it brings in the JSON
// library, which the widely included record headers stay free of.

#include "CaptureKit/AfterCaptureActions.h"
#include "CaptureKit/FileNameTemplate.h"
#include "CaptureKit/ImageFormat.h"
#include "CaptureKit/OptionEnumerations.h"
#include "CaptureKit/Wallpaper.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace pelmot::coding {

// Insertion-ordered, so that what we write keeps the declaration order of the fields.
using Json = nlohmann::ordered_json;

struct DecodingError {
    std::string description;
};

template <typename T>
using Decoded = std::expected<T, DecodingError>;

Json encode(const AfterCaptureActions& actions);
Json encode(const Wallpaper& wallpaper);
Json encode(const FileNameTemplate& fileNameTemplate);

Decoded<AfterCaptureActions> decodeAfterCaptureActions(const Json& json);
Decoded<Wallpaper> decodeWallpaper(const Json& json);
Decoded<FileNameTemplate> decodeFileNameTemplate(const Json& json);

// Member readers: the member must be present and of exactly the right JSON kind.
Decoded<bool> boolean(const Json& object, const char* key);
// Integers only, and only those that fit 64 signed bits.
Decoded<std::int64_t> integer(const Json& object, const char* key);
Decoded<QString> string(const Json& object, const char* key);
// Missing or null is absent; anything else must be a string.
Decoded<std::optional<QString>> optionalString(const Json& object, const char* key);
// A string that reads as a URL.
Decoded<QUrl> url(const Json& object, const char* key);

template <OptionEnumeration E>
Decoded<E> option(const Json& object, const char* key)
{
    auto text = string(object, key);
    if (!text)
        return std::unexpected(text.error());
    if (auto value = fromRawValue<E>(*text))
        return *value;
    return std::unexpected(DecodingError{std::string("Cannot initialize value of \"") + key +
                                         "\" from invalid raw value " + text->toStdString()});
}

Decoded<ImageFormat> imageFormat(const Json& object, const char* key);

// The absolute text of a URL as it is stored: scheme, then the percent-encoded path.
std::string urlText(const QUrl& url);

std::string toStd(const QString& text);
QString fromStd(const std::string& text);

} // namespace pelmot::coding
