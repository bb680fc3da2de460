#pragma once

#include "RecordingKit/SpeechRecognizer.h"

namespace pelmot {

// Feeds a long recording to the recogniser in chunks of 35 to 55 seconds, each cut in the
// middle of the quietest quarter second near its end, so words are seldom cut in two.
class SpeechChunker {
public:
    static constexpr std::size_t chunkTrigger = 880'000;
    static constexpr std::size_t firstWindowStart = 560'000;
    static constexpr std::size_t windowLength = 4'000;
    static constexpr std::size_t windowStep = 2'000;

    explicit SpeechChunker(SpeechRecognizer& recognizer) : m_recognizer(recognizer) {}

    // Recognises every chunk that the new samples complete.
    std::expected<void, RecordingError> append(std::span<const float> samples);
    // Recognises what is left, unless it is too short to hold a word; then all words so far.
    std::expected<std::vector<TranscriptSegmenter::Word>, RecordingError> finish();

    // Where the next chunk ends, for `pending` holding at least `chunkTrigger` samples.
    static std::size_t cutPoint(std::span<const float> pending);

private:
    std::expected<void, RecordingError> recognize(std::size_t count);

    SpeechRecognizer& m_recognizer;
    std::vector<float> m_pending;
    std::vector<TranscriptSegmenter::Word> m_words;
    std::size_t m_consumed = 0;
};

} // namespace pelmot
