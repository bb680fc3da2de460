/*
 * Converts three settings values to JSON objects and back, and reads an image format stored as
 * text. The encoders build their object directly and report no errors. The decoders first insist
 * on an object, then read field by field through the shared typed readers and return the first
 * error met, so a caller gets either a complete value or a DecodingError. Key names must agree
 * between the two directions.
 */
#include "CaptureKit/SettingsCoding.h"

namespace pelmot::coding {

namespace {
// Paired by position with actionFields below, so a new action needs an entry at the same place in
// both. The loops take their length from this table, and a shorter actionFields would be read past
// its end.
constexpr const char* actionKeys[] = {"showQuickAccess", "copyToClipboard", "save", "openEditor", "pin", "upload"};

// Pointers to members let one loop write the flags and another read them, without naming each
// field again.
bool AfterCaptureActions::* const actionFields[] = {
    &AfterCaptureActions::showQuickAccess, &AfterCaptureActions::copyToClipboard, &AfterCaptureActions::save,
    &AfterCaptureActions::openEditor,      &AfterCaptureActions::pin,             &AfterCaptureActions::upload,
};
} // namespace

Decoded<ImageFormat> imageFormat(const Json& object, const char* key)
{
    auto text = string(object, key);
    if (!text)
        return std::unexpected(text.error());
    // Text that was read correctly can still name no known format, which is a separate error from
    // a failed read.
    if (auto format = ImageFormats::fromRawValue(*text))
        return *format;
    return std::unexpected(DecodingError{std::string("Cannot initialize ImageFormat from invalid raw value ") +
                                         text->toStdString()});
}

Json encode(const AfterCaptureActions& actions)
{
    Json json = Json::object();
    for (std::size_t i = 0; i < std::size(actionKeys); ++i)
        json[actionKeys[i]] = actions.*actionFields[i];
    return json;
}

Decoded<AfterCaptureActions> decodeAfterCaptureActions(const Json& json)
{
    if (!json.is_object())
        return std::unexpected(DecodingError{"Expected to decode a dictionary for AfterCaptureActions"});
    AfterCaptureActions actions;
    for (std::size_t i = 0; i < std::size(actionKeys); ++i) {
        const auto flag = boolean(json, actionKeys[i]);
        if (!flag)
            return std::unexpected(flag.error());
        actions.*actionFields[i] = *flag;
    }
    return actions;
}

// The kind becomes the single key of the outer object and its data the object below it, for
// example {"color": {"hex": ...}}.
Json encode(const Wallpaper& wallpaper)
{
    Json json = Json::object();
    switch (wallpaper.kind()) {
    case Wallpaper::Kind::desktop:
        // An empty object rather than null, because decodeWallpaper refuses a payload that is not
        // an object.
        json["desktop"] = Json::object();
        break;
    case Wallpaper::Kind::color:
        json["color"] = Json{{"hex", toStd(wallpaper.hex())}};
        break;
    case Wallpaper::Kind::image:
        json["image"] = Json{{"_0", urlText(wallpaper.url())}};
        break;
    }
    return json;
}

Decoded<Wallpaper> decodeWallpaper(const Json& json)
{
    if (!json.is_object())
        return std::unexpected(DecodingError{"Expected to decode a dictionary for Wallpaper"});
    // Counts how many of the three kinds are present. {} gives 0 and {"desktop": {}, "color": {}}
    // gives 2, and both are refused; keys outside the three are not counted.
    const char* found = nullptr;
    int count = 0;
    for (const char* key : {"desktop", "color", "image"}) {
        if (json.contains(key)) {
            found = key;
            ++count;
        }
    }
    if (count != 1)
        return std::unexpected(DecodingError{"Invalid number of keys found, expected one."});
    // Exactly one key was counted, so found is not null and at() finds its entry.
    const Json& payload = json.at(found);
    if (!payload.is_object())
        return std::unexpected(mismatch(found, "a dictionary"));
    // Wrapped in a string_view so that == compares the characters; on plain pointers it would
    // compare addresses.
    const std::string_view kind(found);
    if (kind == "desktop")
        return Wallpaper::desktop();
    if (kind == "color") {
        auto hex = string(payload, "hex");
        if (!hex)
            return std::unexpected(hex.error());
        return Wallpaper::color(*hex);
    }
    // Only "image" is left here, since the search above accepts no fourth key. A new kind needs
    // its own branch before this point.
    auto location = url(payload, "_0");
    if (!location)
        return std::unexpected(location.error());
    return Wallpaper::image(*location);
}

Json encode(const FileNameTemplate& fileNameTemplate)
{
    Json json = Json::object();
    json["format"] = toStd(fileNameTemplate.format);
    json["useUTC"] = fileNameTemplate.useUTC;
    json["removeIllegalCharacters"] = fileNameTemplate.removeIllegalCharacters;
    json["nextCounter"] = fileNameTemplate.nextCounter;
    return json;
}

Decoded<FileNameTemplate> decodeFileNameTemplate(const Json& json)
{
    if (!json.is_object())
        return std::unexpected(DecodingError{"Expected to decode a dictionary for FileNameTemplate"});
    FileNameTemplate result;
    auto format = string(json, "format");
    if (!format)
        return std::unexpected(format.error());
    auto useUTC = boolean(json, "useUTC");
    if (!useUTC)
        return std::unexpected(useUTC.error());
    auto removeIllegal = boolean(json, "removeIllegalCharacters");
    if (!removeIllegal)
        return std::unexpected(removeIllegal.error());
    auto counter = integer(json, "nextCounter");
    if (!counter)
        return std::unexpected(counter.error());
    // Reached only when all four reads succeeded, so no partly filled template is returned.
    result.format = *format;
    result.useUTC = *useUTC;
    result.removeIllegalCharacters = *removeIllegal;
    result.nextCounter = *counter;
    return result;
}

} // namespace pelmot::coding
