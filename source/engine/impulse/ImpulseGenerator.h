#pragma once

#include "engine/SwellSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The six reverb types differ only by these constants; the names are also the
// base names of the user impulse files.
struct ReverbType
{
    const char* name;
    double sizeScale, decayScale, damping, modDepth, modRate, diffusion;
    int earlyCount;
    double earlySpacing, maxTail;
};

constexpr int numReverbTypes = 6;
constexpr int numNetworkLines = 16;
constexpr int numDiffusers = 6;

const ReverbType& reverbTypeAt (int index); // clamps to 0..5

// max(1, ceil(15 s × sample rate)).
int impulseCapacityFor (double sampleRate);

// 48-bit linear congruential generator; each draw advances the state once and
// yields a value in [0, 1).
class ImpulseRandom
{
public:
    explicit ImpulseRandom (uint64_t seed) noexcept : state (seed & mask) {}

    double next() noexcept
    {
        state = (state * multiplier + increment) & mask;
        return (double) (uint32_t) (state >> 16) / 4294967296.0;
    }

private:
    static constexpr uint64_t multiplier = 25214903917ull;
    static constexpr uint64_t increment = 11;
    static constexpr uint64_t mask = (uint64_t (1) << 48) - 1;
    uint64_t state;
};

uint64_t impulseSeedFor (int reverbType);

// The lengths and levels that one impulse build derives from the settings.
struct ImpulsePlan
{
    int reverbType = 0;
    int preDelaySamples = 0;
    double decay = 0.1;        // Decay clamped to 0.1..10 s
    double damping = 0.0;      // tone-adjusted, 0..0.95
    double tailCap = 0.0;      // min (maxTail, swell length)
    double rt60 = 0.1;
    int impulseLength = 1;     // pre-delay included, at most the capacity
};

ImpulsePlan planImpulse (const RenderSettings& settings, double sampleRate, int impulseCapacity);

struct ImpulseNetworkLayout
{
    std::array<int, numNetworkLines> lineLength {};
    std::array<double, numNetworkLines> feedbackGain {};
    std::array<double, numNetworkLines> lfoIncrement {};
    std::array<int, numDiffusers> allpassLength {};
    double modulationDepth = 0.0; // in samples
};

ImpulseNetworkLayout networkLayoutFor (const ReverbType& type, double sampleRate, const ImpulsePlan& plan);

struct EarlyReflection
{
    int position;     // from the start of the impulse, pre-delay included
    double amplitude;
};

// Draws one channel's early reflections; the generator runs on for the next channel.
std::vector<EarlyReflection> drawEarlyReflections (const ReverbType& type, ImpulseRandom& random,
                                                   double sampleRate, int preDelaySamples);

// Runs the reverberator once on a unit impulse into every channel of `impulse`
// (size >= capacity) and returns the impulse length. Worker thread only.
int generateImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                     const RenderSettings& settings);

// Copies a loaded user file behind the pre-delay, cut to max (swell length, Decay)
// and faded out over 10 ms. Returns the impulse length.
int copyUserImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                     const RenderSettings& settings, const juce::AudioBuffer<float>& userImpulse,
                     int userImpulseLength);
