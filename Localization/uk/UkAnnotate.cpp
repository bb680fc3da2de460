/*
 * Holds the Ukrainian row for blurred faces, handed out as a span.
 */
#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
constexpr TextPair table[] = {
    {"Blurred %d face", "Розмито %d обличчя"},
};
} // namespace

std::span<const TextPair> ukAnnotate() { return table; }

} // namespace pelmot::uk
