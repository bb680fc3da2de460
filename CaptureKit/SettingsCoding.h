/*
 * Offers encoders as overloads chosen by the argument's type, and decoders that return either a
 * value or a DecodingError. Two further readers take an object and a key and turn the text found
 * there into an enumerated value.
 */
#pragma once

// JSON forms of the settings' nested values. Only .cpp files include this (see RecordCoding.h).

#include "CaptureKit/AfterCaptureActions.h"
#include "CaptureKit/FileNameTemplate.h"
#include "CaptureKit/ImageFormat.h"
#include "CaptureKit/OptionEnumerations.h"
#include "CaptureKit/RecordCoding.h"
#include "CaptureKit/Wallpaper.h"

namespace pelmot::coding {

Json encode(const AfterCaptureActions& actions);
Json encode(const Wallpaper& wallpaper);
Json encode(const FileNameTemplate& fileNameTemplate);

// Each decoder has its own name because overloads cannot differ in return type alone.
Decoded<AfterCaptureActions> decodeAfterCaptureActions(const Json& json);
Decoded<Wallpaper> decodeWallpaper(const Json& json);
Decoded<FileNameTemplate> decodeFileNameTemplate(const Json& json);

// E appears only in the return type, so callers must name it, as in option<E>(object, key).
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

} // namespace pelmot::coding
