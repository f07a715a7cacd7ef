/*
 * Computes the fade-in gain of a swell and filters its samples in place. The tone tilt and the
 * cuts are each built from a per-channel loop that starts afresh on each call, so a call expects
 * the whole swell at once, not successive blocks. Cut coefficients are designed once per call and
 * shared by the channels, while filter state belongs to one channel. That independence lets the
 * combined pass split even and odd channels between two threads.
 */
#include "SwellShaping.h"

#include "engine/BothCores.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using CoefficientsPtr = Coefficients::Ptr;

constexpr float toneSmoothing = 0.3f;
constexpr double minimumCutHz = 10.0;
constexpr double maximumCutFractionOfRate = 0.49;
constexpr float butterworthQ = 0.70710678118654752f;

enum CutSlope
{
    sixDbPerOctave = 0,
    twelveDbPerOctave = 1,
    eighteenDbPerOctave = 2
};

float fadeInFraction (int shape) noexcept
{
    switch (shape)
    {
        case 1:
            return 0.45f;
        case 2:
            return 0.3f;
        default:
            return 0.18f;
    }
}

float cutFrequency (double hz, double sampleRate) noexcept
{
    // The upper limit is applied last, so it wins if the two cross, and the result stays below
    // half the sample rate. At 44100 Hz a request for 30000 Hz becomes 21609 Hz.
    return (float) juce::jmin (juce::jmax (hz, minimumCutHz), maximumCutFractionOfRate * sampleRate);
}

void addLowCutStages (std::vector<CoefficientsPtr>& stages, int slope, float hz, double sampleRate)
{
    // The steepest slope takes both branches: a first-order and a second-order stage in series.
    // Each is about 3 dB down at hz, so together they are about 6 dB down there.
    if (slope == sixDbPerOctave || slope == eighteenDbPerOctave)
        stages.push_back (Coefficients::makeFirstOrderHighPass (sampleRate, hz));

    if (slope == twelveDbPerOctave || slope == eighteenDbPerOctave)
        stages.push_back (Coefficients::makeHighPass (sampleRate, hz, butterworthQ));
}

void addHighCutStages (std::vector<CoefficientsPtr>& stages, int slope, float hz, double sampleRate)
{
    if (slope == sixDbPerOctave || slope == eighteenDbPerOctave)
        stages.push_back (Coefficients::makeFirstOrderLowPass (sampleRate, hz));

    if (slope == twelveDbPerOctave || slope == eighteenDbPerOctave)
        stages.push_back (Coefficients::makeLowPass (sampleRate, hz, butterworthQ));
}
} // namespace

float fadeCurveAt (int fadeShape, int index, int length) noexcept
{
    const int shape = juce::jlimit (0, 2, fadeShape);
    // Counting from index + 1 gives the first sample a gain above zero. With length 1000 and the
    // linear shape, index 0 gives 0.001 / 0.18, about 0.006, and index 179 reaches 1. A length of
    // 0 divides by 1 instead.
    const float v = ((float) (index + 1) / (float) juce::jmax (1, length)) / fadeInFraction (shape);
    const float w = juce::jlimit (0.0f, 1.0f, v);

    switch (shape)
    {
        case 1:
            return w * w;
        case 2:
            return (3.0f - 2.0f * w) * w * w;
        default:
            return w;
    }
}

namespace
{
void tiltChannel (float* x, int samples, float highScale) noexcept
{
    // Starting the low-pass at the first sample leaves that sample unchanged and avoids a jump
    // from zero. It is read before the loop, so callers must pass at least one sample.
    float lowPassed = x[0];

    for (int i = 0; i < samples; ++i)
    {
        lowPassed = lowPassed + (x[i] - lowPassed) * toneSmoothing;
        // For input 0 then 1 and a highScale of 0.5, the low-pass reaches 0.3 and the output is
        // 0.7 * 0.5 + 0.3 = 0.65.
        x[i] = (x[i] - lowPassed) * highScale + lowPassed;
    }
}

float highScaleFor (double tone) noexcept
{
    // Tone 0 gives 1, tone 1 about 0.41 and tone -1 about 2.46.
    return (float) std::pow (2.0, -1.3 * tone);
}

bool tilts (double tone) noexcept
{
    return std::abs (tone) > 1.0e-4;
}

std::vector<CoefficientsPtr> cutStagesFor (double sampleRate, const RenderSettings& settings)
{
    std::vector<CoefficientsPtr> stages;

    // The slope is clamped, so a cut that is on adds at least one stage; an empty result means
    // both cuts are off.
    if (settings.lowCutOn)
        addLowCutStages (stages, juce::jlimit (0, 2, settings.lowCutSlope),
                         cutFrequency (settings.lowCutHz, sampleRate), sampleRate);

    if (settings.highCutOn)
        addHighCutStages (stages, juce::jlimit (0, 2, settings.highCutSlope),
                          cutFrequency (settings.highCutHz, sampleRate), sampleRate);

    return stages;
}

// Every stage, each with fresh state, in one pass: each stage sees the same samples as it would in
// a pass of its own, and the stages' recursions overlap.
void cutChannel (float* x, int samples, const std::vector<CoefficientsPtr>& stages)
{
    std::vector<juce::dsp::IIR::Filter<float>> filters;
    for (const auto& coefficients : stages)
        filters.emplace_back (coefficients);

    for (int i = 0; i < samples; ++i)
    {
        float value = x[i];
        for (auto& filter : filters)
            value = filter.processSample (value);
        x[i] = value;
    }
}
} // namespace

void applyToneTilt (juce::AudioBuffer<float>& output, int numChannels, int numSamples, double tone) noexcept
{
    if (! tilts (tone))
        return;

    const int channels = juce::jmin (numChannels, output.getNumChannels());
    const int samples = juce::jmin (numSamples, output.getNumSamples());

    if (samples <= 0)
        return;

    for (int channel = 0; channel < channels; ++channel)
        tiltChannel (output.getWritePointer (channel), samples, highScaleFor (tone));
}

void applyCutFilters (juce::AudioBuffer<float>& output, int numChannels, int numSamples, double sampleRate,
                      const RenderSettings& settings)
{
    const int channels = juce::jmin (numChannels, output.getNumChannels());
    const int samples = juce::jmin (numSamples, output.getNumSamples());

    // Written as a negated comparison so that a NaN rate is turned away too.
    if (channels <= 0 || samples <= 0 || !(sampleRate > 0.0))
        return;

    const auto stages = cutStagesFor (sampleRate, settings);
    for (int channel = 0; channel < channels; ++channel)
        cutChannel (output.getWritePointer (channel), samples, stages);
}

void shapeSwell (juce::AudioBuffer<float>& output, int toneChannels, int filterChannels, int numSamples,
                 double sampleRate, const RenderSettings& settings)
{
    const int samples = juce::jmin (numSamples, output.getNumSamples());
    const bool tilt = tilts (settings.tone);
    // Without a usable rate no cuts are designed, but the tilt, which needs no rate, still runs.
    const auto stages = sampleRate > 0.0 ? cutStagesFor (sampleRate, settings) : std::vector<CoefficientsPtr> {};
    const int tilted = tilt ? juce::jmin (toneChannels, output.getNumChannels()) : 0;
    const int cut = stages.empty() ? 0 : juce::jmin (filterChannels, output.getNumChannels());
    // The two counts may differ: with 2 tilted and 1 cut, channel 0 gets both and channel 1 the
    // tilt alone.
    const int channels = juce::jmax (tilted, cut);

    if (samples <= 0 || channels <= 0)
        return;

    // The buffer marks itself as written when asked for a write pointer: asked here, once, not
    // from both threads.
    std::vector<float*> channelSamples;
    for (int channel = 0; channel < channels; ++channel)
        channelSamples.push_back (output.getWritePointer (channel));

    const auto shapeEvery = [&] (int first)
    {
        for (int channel = first; channel < channels; channel += 2)
        {
            auto* x = channelSamples[(size_t) channel];
            if (channel < tilted)
                tiltChannel (x, samples, highScaleFor (settings.tone));
            if (channel < cut)
                cutChannel (x, samples, stages);
        }
    };

    // A single channel stays on the calling thread, as the odd half would be empty. The lambdas
    // hold references to locals, so both halves must finish before this function returns.
    if (channels < 2)
        shapeEvery (0);
    else
        onBothCores ([&] { shapeEvery (0); }, [&] { shapeEvery (1); });
}
