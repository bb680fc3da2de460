#pragma once

#include <array>
#include <span>

namespace pelmot {

// One row of a translation table: the English text the code passes to L(), and its Ukrainian text.
struct TextPair {
    const char* english;
    const char* ukrainian;
};

namespace uk {
std::span<const TextPair> ukApp();
std::span<const TextPair> ukSettings();
std::span<const TextPair> ukCapture();
std::span<const TextPair> ukAnnotate();
std::span<const TextPair> ukRecording();
// Messages that only this desktop's implementation shows.
std::span<const TextPair> ukPlatform();

// The order in which the tables are merged; a later table's text wins.
inline std::array<std::span<const TextPair>, 6> allTablesInMergeOrder()
{
    return {ukApp(), ukSettings(), ukCapture(), ukAnnotate(), ukRecording(), ukPlatform()};
}
} // namespace uk

} // namespace pelmot
