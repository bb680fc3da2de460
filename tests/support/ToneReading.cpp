/*
 * Measures recorded sound by comparing samples with sines and cosines of a known frequency and by
 * watching their level. The three functions share no state: one gives the strength of a single
 * tone within a mix, one lists the moments at which sound sets in, and one finds where a lone tone
 * begins and ends and then looks for damage inside it. That last one works in passes, each resting
 * on the bounds and amplitude found before it.
 */
#include "support/ToneReading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace pelmot::test {

double toneAmplitude(const std::vector<float>& samples, double frequency, int rate)
{
    if (samples.empty())
        return 0;
    double inPhase = 0;
    double quadrature = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double angle = 2 * std::numbers::pi * frequency * double(i) / rate;
        inPhase += samples[i] * std::cos(angle);
        quadrature += samples[i] * std::sin(angle);
    }
    // Against its own reference a sine of amplitude A sums to about A * n / 2, hence the factor 2;
    // the hypotenuse makes the result independent of the tone's phase.
    return 2 * std::hypot(inPhase, quadrature) / double(samples.size());
}

std::vector<double> soundOnsets(const std::vector<float>& samples, int rate)
{
    std::vector<double> onsets;
    // Starting with a full second of quiet lets a sound in the very first sample count as an
    // onset.
    int quiet = rate;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool loud = std::abs(samples[i]) > 0.003f;
        if (loud && quiet >= rate / 10)
            onsets.push_back(double(i) / rate);
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}

ToneReading readTone(const std::vector<float>& samples, double frequency, int rate)
{
    ToneReading reading;
    float peak = 0;
    for (const float x : samples)
        peak = std::max(peak, std::abs(x));
    const auto loud = [peak](float x) { return std::abs(x) > peak / 2; };
    const auto first = std::ranges::find_if(samples, loud);
    // In silence the peak is 0 and nothing exceeds half of it, so empty or silent samples give a
    // reading of zeros.
    if (first == samples.end())
        return reading;
    const std::size_t begin = std::size_t(first - samples.begin());
    const std::size_t end =
        samples.size() - std::size_t(std::ranges::find_if(samples.rbegin(), samples.rend(), loud) - samples.rbegin());
    reading.length = double(end - begin) / rate;

    double power = 0;
    for (std::size_t i = begin; i < end; ++i)
        power += double(samples[i]) * samples[i];
    // The mean square of a sine is half its squared amplitude.
    const double amplitude = std::sqrt(2 * power / double(end - begin));
    const double radiansPerSample = 2 * std::numbers::pi * frequency / rate;
    // Not the first and last 10 ms, where the tone sets in and stops.
    const std::size_t edge = std::size_t(rate / 100);
    std::size_t quiet = 0;
    for (std::size_t i = begin + edge; i + edge < end; ++i) {
        quiet = std::abs(samples[i]) < 0.1 * amplitude ? quiet + 1 : 0;
        // Equality counts a run once, at its 48th sample when the rate is 48000, however long it
        // goes on.
        reading.holes += quiet == std::size_t(rate / 1000);
        reading.steps += std::abs(samples[i] - samples[i - 1]) > 1.5 * amplitude * radiansPerSample;
    }

    // The tone's phase against a clock of its own frequency, block by block, skipping the first
    // and last block, where it swells and fades.
    const std::size_t block = std::size_t(rate / 20);
    std::vector<double> phases;
    for (std::size_t at = begin + block; at + 2 * block <= end; at += block) {
        double inPhase = 0, across = 0;
        for (std::size_t i = at; i < at + block; ++i) {
            inPhase += samples[i] * std::sin(radiansPerSample * double(i));
            across += samples[i] * std::cos(radiansPerSample * double(i));
        }
        phases.push_back(std::atan2(across, inPhase));
    }
    std::vector<double> moves;
    // The remainder wraps a difference to within half a turn, so passing from just under pi to
    // just above -pi is a small move.
    for (std::size_t k = 1; k < phases.size(); ++k)
        moves.push_back(std::remainder(phases[k] - phases[k - 1], 2 * std::numbers::pi));
    if (moves.empty())
        return reading;
    // A tone a hair off its frequency moves steadily; a shift moves once.
    std::vector<double> sorted = moves;
    std::ranges::nth_element(sorted, sorted.begin() + std::ptrdiff_t(sorted.size() / 2));
    // The median is hardly moved by a single shifted block.
    const double steady = sorted[sorted.size() / 2];
    for (const double move : moves)
        reading.offsetSteps += std::abs(move - steady) > radiansPerSample;
    return reading;
}

} // namespace pelmot::test
