#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
constexpr TextPair table[] = {
    {"Medium", "Середня"},
    {"%d fps", "%d кадр/с"},
};
} // namespace

std::span<const TextPair> ukRecording() { return table; }

} // namespace pelmot::uk
