/*
 * Holds the Ukrainian texts of two commands, capturing an area and quitting, as a span.
 */
#include "Localization/uk/UkrainianTables.h"

namespace pelmot::uk {

namespace {
constexpr TextPair table[] = {
    {"Capture Area", "Зробити скриншот області"},
    {"Quit Pelmot", "Вийти з Pelmot"},
};
} // namespace

std::span<const TextPair> ukApp() { return table; }

} // namespace pelmot::uk
