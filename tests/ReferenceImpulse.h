/*
 * Builds a reverb impulse response by sending one unit impulse through a feedback delay network,
 * one channel at a time. For each sample, a chain of allpasses spreads the input, the modulated
 * delay lines are read and damped, and their outputs are mixed and written back with the new
 * input. All channels share one NetworkState, so it must be reset before each of them. Early
 * reflections are added on top once a channel's network is rendered.
 */
#pragma once

// The impulse generator as it was before its network ran on contiguous lines with the LFO as a
// rotation: one sine per line and sample, wrapped reads. The tests hold the fast generator to it.
#include "engine/impulse/ImpulseGenerator.h"

#include <algorithm>
#include <cmath>

namespace reference
{
// Extra slots per delay line. The modulation can reach up to this many samples further back than
// the nominal delay; beyond that, a read would wrap round onto the newest samples.
constexpr int lineHeadroom = 32;

// Per-channel state of the network; storage is allocated once per build.
struct NetworkState
{
    explicit NetworkState (const ImpulseNetworkLayout& layout)
    {
        for (int k = 0; k < numNetworkLines; ++k)
            lines[(size_t) k].resize ((size_t) (layout.lineLength[(size_t) k] + lineHeadroom));

        // diffuse reads a slot and then overwrites it, so the delay equals the buffer size: a
        // layout length of N delays by N + 1 samples.
        for (int j = 0; j < numDiffusers; ++j)
            allpasses[(size_t) j].resize ((size_t) (layout.allpassLength[(size_t) j] + 1));
    }

    void reset (int channel)
    {
        for (int k = 0; k < numNetworkLines; ++k)
        {
            std::fill (lines[(size_t) k].begin(), lines[(size_t) k].end(), 0.0f);
            lineWrite[(size_t) k] = 0;
            lowpass[(size_t) k] = 0.0;
            phase[(size_t) k] = 0.37 * k + (channel != 0 ? 1.7 : 0.0);
            weight[(size_t) k] = ((k % 2 == 0) ? 1.0 : -1.0) * outputWeight (channel, k);
        }

        for (int j = 0; j < numDiffusers; ++j)
        {
            std::fill (allpasses[(size_t) j].begin(), allpasses[(size_t) j].end(), 0.0f);
            allpassIndex[(size_t) j] = 0;
        }

        smoother = 0.0;
    }

    // Channel 0 favours the long lines, every other channel the short ones.
    static double outputWeight (int channel, int line)
    {
        const bool longLine = line < 8;
        return (channel == 0) == longLine ? 0.85 : 0.3;
    }

    std::array<std::vector<float>, numNetworkLines> lines;
    std::array<int, numNetworkLines> lineWrite {};
    std::array<double, numNetworkLines> lowpass {};
    std::array<double, numNetworkLines> phase {};
    std::array<double, numNetworkLines> weight {};
    std::array<std::vector<float>, numDiffusers> allpasses;
    std::array<int, numDiffusers> allpassIndex {};
    double smoother = 0.0;
};

// Mixes every line into every other in place, doubling the stride each pass, so the line count
// must be a power of two. Four values 1, 0, 0, 0 become 1, 1, 0, 0 and then 1, 1, 1, 1. Nothing is
// normalised here; the caller scales the result.
inline void walshHadamard (std::array<double, numNetworkLines>& h) noexcept
{
    for (int stride = 1; stride < numNetworkLines; stride *= 2)
        for (int block = 0; block < numNetworkLines; block += 2 * stride)
            for (int i = block; i < block + stride; ++i)
            {
                const double a = h[(size_t) i];
                const double b = h[(size_t) (i + stride)];
                h[(size_t) i] = a + b;
                h[(size_t) (i + stride)] = a - b;
            }
}

inline double diffuse (NetworkState& state, double x, double diffusion) noexcept
{
    for (int j = 0; j < numDiffusers; ++j)
    {
        auto& buffer = state.allpasses[(size_t) j];
        auto& index = state.allpassIndex[(size_t) j];
        // With diffusion 0.6 and an empty buffer, an input of 1 gives -0.6 at once and stores
        // 0.64, which comes out one buffer length later.
        const double y = (double) buffer[(size_t) index] - diffusion * x;
        buffer[(size_t) index] = (float) (y * diffusion + x);

        if (++index == (int) buffer.size())
            index = 0;

        x = y;
    }

    return x;
}

// Reads between two samples by linear interpolation. With 1032 slots, write index 0, delay 1000
// and offset 0.25, the position -999.75 wraps to 32.25, a quarter of the way from slot 32 to slot
// 33.
inline double readModulatedLine (const std::vector<float>& line, int writeIndex, int delay, double offset) noexcept
{
    const auto size = (double) line.size();
    double p = (double) (writeIndex - delay) + offset;

    while (p < 0.0)
        p += size;

    // Also needed after the loop above: adding the size to a tiny negative position can round to
    // exactly the size, one slot past the end.
    while (p >= size)
        p -= size;

    const int i = (int) p;
    const double fraction = p - i;
    const int next = (i + 1 == (int) line.size()) ? 0 : i + 1;
    const float a = line[(size_t) i];
    // Taken in float before widening; subtracting in double could change the last bits of the
    // reference.
    const float difference = line[(size_t) next] - a;
    return (double) a + (double) difference * fraction;
}

// One channel of the network driven by a unit impulse; writes `numSamples` samples to `out`.
inline void renderNetworkChannel (float* out, int numSamples, int channel, const ImpulseNetworkLayout& layout,
                                  const ReverbType& type, double damping, NetworkState& state) noexcept
{
    state.reset (channel);
    std::array<double, numNetworkLines> lineOut {};
    std::array<double, numNetworkLines> mixed {};

    for (int m = 0; m < numSamples; ++m)
    {
        const double u = diffuse (state, m == 0 ? 1.0 : 0.0, type.diffusion);

        // All lines are read before any is written, because each line's feedback depends on the
        // outputs of all of them.
        for (size_t k = 0; k < (size_t) numNetworkLines; ++k)
        {
            state.phase[k] += layout.lfoIncrement[k];
            const double v = readModulatedLine (state.lines[k], state.lineWrite[k], layout.lineLength[k],
                                                std::sin (state.phase[k]) * layout.modulationDepth);
            state.lowpass[k] = v * (1.0 - damping) + damping * state.lowpass[k];
            lineOut[k] = state.lowpass[k];
        }

        mixed = lineOut;
        walshHadamard (mixed);

        for (size_t k = 0; k < (size_t) numNetworkLines; ++k)
        {
            auto& line = state.lines[k];
            auto& write = state.lineWrite[k];
            // For 16 lines the transform raises the amplitude by 4, so 0.25 cancels that and
            // leaves the decay to feedbackGain and the damping.
            line[(size_t) write] = (float) (0.25 * mixed[k] * layout.feedbackGain[k] + u);

            if (++write == (int) line.size())
                write = 0;
        }

        double total = 0.0;

        for (size_t k = 0; k < (size_t) numNetworkLines; ++k)
            total += state.weight[k] * lineOut[k];

        // The two factors add up to 1, so the smoothing dulls high frequencies without changing a
        // steady level.
        state.smoother = 0.82 * total + 0.18 * state.smoother;
        out[m] = (float) (0.45 * state.smoother);
    }
}
// Returns the planned length including the pre-delay, even when the network is not rendered. The
// buffer is cleared first, so the pre-delay and whatever follows the impulse stay silent.
inline int referenceGenerateImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                                     const RenderSettings& settings)
{
    const int capacity = std::max (0, std::min (impulseCapacity, impulse.getNumSamples()));
    impulse.clear();

    if (capacity <= 0)
        return 0;

    const auto plan = planImpulse (settings, sampleRate, capacity);
    const int preDelay = plan.preDelaySamples;

    if (! (std::isfinite (sampleRate) && sampleRate > 0.0) || plan.impulseLength <= preDelay)
        return plan.impulseLength;

    const int numSamples = plan.impulseLength - preDelay;
    const auto& type = reverbTypeAt (plan.reverbType);
    const auto layout = networkLayoutFor (type, sampleRate, plan);
    NetworkState state (layout);
    // Seeded from the reverb type alone, so equal settings give the same reflections on every run.
    ImpulseRandom random (impulseSeedFor (plan.reverbType));

    for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
    {
        auto* samples = impulse.getWritePointer (channel);
        renderNetworkChannel (samples + preDelay, numSamples, channel, layout, type, plan.damping, state);

        // Tap positions count from the start of the buffer. Those at or past the planned length
        // are dropped, since writing them could run outside the buffer.
        for (const auto& tap : drawEarlyReflections (type, random, sampleRate, preDelay))
            if (tap.position < plan.impulseLength)
                samples[tap.position] = (float) ((double) samples[tap.position] + tap.amplitude);
    }

    return plan.impulseLength;
}

} // namespace reference
