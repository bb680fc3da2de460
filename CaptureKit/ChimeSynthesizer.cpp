/*
 * Adds decaying sine notes into one buffer of doubles, then writes that buffer as 16-bit samples
 * behind a 44-byte header. Mixing has to finish first, because every sample is divided by the
 * loudest one. Sample counts and positions are rounded down, so a fraction of a sample at the end
 * is dropped.
 */
#include "CaptureKit/ChimeSynthesizer.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace pelmot::ChimeSynth {

namespace {

constexpr double attackSeconds = 0.008;
constexpr double decayRate = 18;
constexpr double secondHarmonicLevel = 0.1;
// Keeps the division by the peak defined when the whole mix is zero: 0 / 0.000000001 is still 0.
constexpr double silenceFloor = 0.000000001;

template <typename T>
void appendLittleEndian(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

std::vector<double> mix(const std::vector<Note>& notes, double sampleRate)
{
    double duration = 0;
    for (const Note& note : notes)
        duration = std::max(duration, note.start + note.length);
    // For example, notes ending at 0.25 s at 44100 samples a second give 11025 samples.
    const auto total = static_cast<std::int64_t>(std::floor(duration * sampleRate));
    std::vector<double> buffer(static_cast<std::size_t>(std::max<std::int64_t>(total, 0)), 0.0);

    for (const Note& note : notes) {
        const auto first = static_cast<std::int64_t>(std::floor(note.start * sampleRate));
        const auto count = static_cast<std::int64_t>(std::floor(note.length * sampleRate));
        const double omega = 2 * std::numbers::pi * note.frequency;
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t index = first + i;
            // A note may begin before zero only through a negative start; such samples have no
            // place in the file, just like those past its end.
            if (index >= total || index < 0)
                continue;
            const double t = double(i) / sampleRate;
            // The ramp starts each note at zero, so it does not click: 0.004 s in, the factor is
            // 0.5, and from 0.008 s on it is 1.
            const double attack = std::min(t / attackSeconds, 1.0);
            const double decay = std::exp(-decayRate * t);
            buffer[std::size_t(index)] +=
                (std::sin(omega * t) + secondHarmonicLevel * std::sin(2 * omega * t)) * decay * attack;
        }
    }
    return buffer;
}

} // namespace

QByteArray wav(const std::vector<Note>& notes, double volume, double sampleRate)
{
    const std::vector<double> buffer = mix(notes, sampleRate);

    double peak = 1;
    if (!buffer.empty()) {
        peak = 0;
        for (double sample : buffer)
            peak = std::max(peak, std::abs(sample));
    }
    peak = std::max(peak, silenceFloor);

    const auto dataSize = static_cast<std::uint32_t>(buffer.size() * 2);
    const auto rate = static_cast<std::uint32_t>(sampleRate);

    QByteArray out;
    out.reserve(44 + qsizetype(dataSize));
    out.append("RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 44 - 8 = 36. With 11025 samples the data
    // takes 22050 bytes and this field holds 22086.
    appendLittleEndian<std::uint32_t>(out, dataSize + 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    appendLittleEndian<std::uint32_t>(out, 16);
    appendLittleEndian<std::uint16_t>(out, 1);
    appendLittleEndian<std::uint16_t>(out, 1);
    appendLittleEndian<std::uint32_t>(out, rate);
    appendLittleEndian<std::uint32_t>(out, rate * 2);
    appendLittleEndian<std::uint16_t>(out, 2);
    appendLittleEndian<std::uint16_t>(out, 16);
    out.append("data", 4);
    appendLittleEndian<std::uint32_t>(out, dataSize);

    for (double sample : buffer) {
        const double v = sample / peak * volume;
        // Scaling both ends by 32767 keeps the range symmetric, and the cast cuts towards zero:
        // 0.5 becomes 16383.
        const double scaled = v >= 1 ? 32767.0 : std::max(v, -1.0) * 32767.0;
        appendLittleEndian<std::int16_t>(out, static_cast<std::int16_t>(scaled));
    }
    return out;
}

} // namespace pelmot::ChimeSynth
