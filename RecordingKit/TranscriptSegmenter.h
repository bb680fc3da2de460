#pragma once

#include "RecordingKit/Transcript.h"

#include <vector>

namespace pelmot::TranscriptSegmenter {

// One recognised word, timed from the start of the recording, punctuation kept.
struct Word {
    double start = 0;
    double duration = 0;
    QString text;
    bool operator==(const Word&) const = default;
};

// Groups words into readable lines: a line ends at a pause longer than `gap`, after a sentence
// once it is `soft` seconds long, and before it would grow past `hard` seconds.
std::vector<Transcript::Segment> segments(const std::vector<Word>& words, double gap, double soft, double hard);

} // namespace pelmot::TranscriptSegmenter
