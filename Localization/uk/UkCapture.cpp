#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
constexpr TextPair table[] = {
    {"Medium", "Середній"},
};
} // namespace

std::span<const TextPair> ukCapture() { return table; }

} // namespace pelmot::uk
