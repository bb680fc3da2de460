#pragma once

#include "RecordingKit/RecordingError.h"
#include "RecordingKit/TranscriptSegmenter.h"

#include <expected>
#include <span>
#include <vector>

namespace pelmot {

// Turns one stretch of 16 kHz mono sound into timed words, on this machine.
class SpeechRecognizer {
public:
    static constexpr int sampleRate = 16000;

    virtual ~SpeechRecognizer() = default;
    // The language code the words are in, such as "en".
    virtual QString language() const = 0;
    // Word times are shifted by `offset` seconds, the stretch's place in the recording.
    virtual std::expected<std::vector<TranscriptSegmenter::Word>, RecordingError>
    recognize(std::span<const float> samples, double offset) = 0;
};

} // namespace pelmot
