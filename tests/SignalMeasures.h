#pragma once

// Measurements on generated signals: the level of a steady sine and the pitch of a tone, so tests
// compare what comes out with what a listener would hear rather than with the code's own formulas.
#include "TakeFixtures.h"
#include "engine/render/SwellShaping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace measure
{
inline double rms (const float* samples, int count)
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];

    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// The RMS of the last whole periods of a sine of `hz` in a channel, skipping its first `settleSec`
// (where filters are still starting).
inline double steadySineRms (const juce::AudioBuffer<float>& audio, int channel, double hz, double sampleRate,
                             double settleSec)
{
    const int first = (int) std::lround (settleSec * sampleRate);
    const auto periods = std::floor ((audio.getNumSamples() - first) * hz / sampleRate);
    const int count = (int) std::lround (periods * sampleRate / hz);
    return rms (audio.getReadPointer (channel) + audio.getNumSamples() - count, count);
}

// What the swell's cut filters do to a steady sine of `hz`, in dB, per channel of a stereo swell.
inline std::array<double, 2> cutFilterGainDb (double hz, const RenderSettings& settings, double sampleRate)
{
    constexpr double seconds = 1.5, settleSec = 0.5;
    const auto sine = TakeBuilder (sampleRate, seconds, 2).tone (0.0, seconds, hz, 0.5f).buffer();
    auto filtered = sine;
    applyCutFilters (filtered, 2, filtered.getNumSamples(), sampleRate, settings);

    std::array<double, 2> gains {};

    for (int channel = 0; channel < 2; ++channel)
        gains[(size_t) channel] = 20.0
                                  * std::log10 (steadySineRms (filtered, channel, hz, sampleRate, settleSec)
                                                / steadySineRms (sine, channel, hz, sampleRate, settleSec));

    return gains;
}

// The pitch of a steady tone from its rising zero crossings (placed between samples by a straight
// line), over samples [first, first + count) of one channel; 0 without two crossings.
inline double zeroCrossingHz (const juce::AudioBuffer<float>& audio, int channel, int first, int count,
                              double sampleRate)
{
    const auto* x = audio.getReadPointer (channel);
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;

    for (int i = first + 1; i < first + count; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = (i - 1) + (double) -x[i - 1] / ((double) x[i] - x[i - 1]);

            if (crossings == 0)
                firstCrossing = at;

            lastCrossing = at;
            ++crossings;
        }
    }

    return crossings >= 2 ? (crossings - 1) * sampleRate / (lastCrossing - firstCrossing) : 0.0;
}
} // namespace measure
