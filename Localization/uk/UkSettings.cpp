/*
 * Hands out a static table of Ukrainian texts as a span, so the caller has nothing to free.
 */
#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
constexpr TextPair table[] = {
    {"Capture Area", "Знімок області"},
    {"%d second", "%d секунда"},
    {"%d seconds|few", "%d секунди"},
    {"%d seconds", "%d секунд"},
};
} // namespace

std::span<const TextPair> ukSettings() { return table; }

} // namespace pelmot::uk
