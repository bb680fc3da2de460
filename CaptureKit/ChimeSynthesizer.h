#pragma once

#include <QByteArray>

#include <vector>

namespace pelmot {

// Makes short tones as a complete 16-bit mono WAVE file in memory, so the application ships no
// sound file of its own.
namespace ChimeSynth {

struct Note {
    double frequency = 0; // Hz
    double start = 0;     // seconds
    double length = 0;    // seconds
    bool operator==(const Note&) const = default;
};

// `volume` is the peak amplitude as a fraction of full scale; the loudest point of the mix is
// normalised to it. `sampleRate` must lie in the range of an unsigned 32-bit number.
QByteArray wav(const std::vector<Note>& notes, double volume, double sampleRate);

} // namespace ChimeSynth

} // namespace pelmot
