/*
 * Converts a hot key to a JSON object and back, giving nothing when either number is missing or
 * unusable.
 */
#include "Quillmark/Shared/HotKeyCoding.h"

#include <cmath>

namespace pelmot::coding {

namespace {
std::optional<quint32> unsigned32(const Json& object, const char* key)
{
    const auto number = coding::number(object, key);
    // The range is checked before the cast, which could not represent other values: 21 passes,
    // while -1, 21.5 and 4294967296 are refused.
    if (!number || *number < 0 || *number > 4294967295.0 || std::floor(*number) != *number)
        return std::nullopt;
    return quint32(*number);
}
} // namespace

Json encode(const HotKey& hotKey)
{
    return Json{{"keyCode", hotKey.keyCode}, {"carbonModifiers", hotKey.carbonModifiers}};
}

std::optional<HotKey> decodeHotKey(const Json& json)
{
    const std::optional<quint32> keyCode = unsigned32(json, "keyCode");
    const std::optional<quint32> modifiers = unsigned32(json, "carbonModifiers");
    if (!keyCode || !modifiers)
        return std::nullopt;
    return HotKey{.keyCode = *keyCode, .carbonModifiers = *modifiers};
}

} // namespace pelmot::coding
