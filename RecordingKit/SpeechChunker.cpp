/*
 * Collects samples until a chunk's worth is pending, cuts it at a quiet place and has the
 * recogniser turn it into words. append() may cut several chunks and finish() takes the rest; both
 * go through recognize(), which keeps word times in step with the samples consumed.
 */
#include "RecordingKit/SpeechChunker.h"

#include <limits>

namespace pelmot {

std::size_t SpeechChunker::cutPoint(std::span<const float> pending)
{
    const std::size_t searchEnd = std::min<std::size_t>(pending.size(), chunkTrigger + windowLength);
    // With 884000 or more samples the last window starts at 880000; with exactly 880000, at
    // 876000. Fewer than `windowLength` would wrap around below zero.
    const std::size_t lastStart = searchEnd - windowLength;
    float best = std::numeric_limits<float>::infinity();
    std::size_t bestStart = lastStart;
    for (std::size_t start = firstWindowStart; start <= lastStart; start += windowStep) {
        float energy = 0;
        for (std::size_t i = start; i < start + windowLength; ++i)
            energy += pending[i] * pending[i];
        // Strictly smaller: the earliest of equal windows wins and a window that is not a
        // number never does.
        if (energy < best) {
            best = energy;
            bestStart = start;
        }
    }
    // A step is half a window, so this is its middle: a quietest window at 600000 cuts at 602000.
    return bestStart + windowStep;
}

std::expected<void, RecordingError> SpeechChunker::append(std::span<const float> samples)
{
    m_pending.insert(m_pending.end(), samples.begin(), samples.end());
    while (m_pending.size() >= chunkTrigger)
        if (auto done = recognize(cutPoint(m_pending)); !done)
            return done;
    return {};
}

std::expected<std::vector<TranscriptSegmenter::Word>, RecordingError> SpeechChunker::finish()
{
    // A quarter second or less cannot hold a word, only a click at the end.
    if (m_pending.size() > windowLength)
        if (auto done = recognize(m_pending.size()); !done)
            return std::unexpected(done.error());
    m_pending.clear();
    return std::move(m_words);
}

std::expected<void, RecordingError> SpeechChunker::recognize(std::size_t count)
{
    // The offset counts the samples already removed: after 602000 of them it is 37.625 s.
    auto words = m_recognizer.recognize(std::span(m_pending).first(count), double(m_consumed) / SpeechRecognizer::sampleRate);
    if (!words)
        return std::unexpected(words.error());
    // Reached only on success, so a failed chunk stays pending and uncounted.
    m_words.insert(m_words.end(), words->begin(), words->end());
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
    m_consumed += count;
    return {};
}

} // namespace pelmot
