#pragma once

#include <vector>

namespace pelmot::test {

// What a recorded steady tone shows of the way its sound took into the file.
struct ToneReading {
    // Seconds from the tone's first swing to its last.
    double length = 0;
    // Runs of near silence inside it longer than a millisecond.
    int holes = 0;
    // Changes from one sample to the next steeper than the tone can make.
    int steps = 0;
    // Places where the tone's phase, read in blocks of 50 ms, leaves its steady course by more
    // than a sample: the sound was shifted there.
    int offsetSteps = 0;
};

// Reads the tone of `frequency` Hz in `samples`, one channel at `rate` samples a second.
ToneReading readTone(const std::vector<float>& samples, double frequency, int rate);

// The amplitude (0 to 1) of the tone of `frequency` Hz in `samples`, one channel at `rate` samples a
// second: what of a mix of sounds is that one.
double toneAmplitude(const std::vector<float>& samples, double frequency, int rate = 48000);

// Seconds at which a sound starts in `samples` after a tenth of a second or more of silence.
std::vector<double> soundOnsets(const std::vector<float>& samples, int rate = 48000);

} // namespace pelmot::test
