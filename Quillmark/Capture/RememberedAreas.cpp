/*
 * Keeps two rectangles in the defaults as text, each under its own key; both getters go through
 * read(), and the setters write the text that rectFromString() parses back.
 */
#include "Quillmark/Capture/RememberedAreas.h"

#include "Platform/Defaults.h"

namespace pelmot::RememberedAreas {

namespace {

std::optional<Rect> read(const platform::Defaults& defaults, const char* key)
{
    const auto text = defaults.string(QString::fromLatin1(key));
    // A missing entry stays distinct from a stored rectangle, so callers can tell "nothing
    // remembered" from an area.
    if (!text)
        return std::nullopt;
    return rectFromString(*text);
}

} // namespace

std::optional<Rect> lastArea(const platform::Defaults& defaults) { return read(defaults, lastAreaKey); }

std::optional<Rect> lastRecordingArea(const platform::Defaults& defaults)
{
    return read(defaults, lastRecordingAreaKey);
}

void setLastArea(platform::Defaults& defaults, const Rect& area)
{
    defaults.set(QString::fromLatin1(lastAreaKey), rectToString(area));
}

void setLastRecordingArea(platform::Defaults& defaults, const Rect& area)
{
    defaults.set(QString::fromLatin1(lastRecordingAreaKey), rectToString(area));
}

} // namespace pelmot::RememberedAreas
