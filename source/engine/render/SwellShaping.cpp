/*
 * Shapes a rendered swell with a fade-in gain, a tone tilt and low and high cut filters. The fade
 * is a pure function of position that the caller multiplies in, while the tilt and the cuts
 * rewrite the buffer in place. Both in-place steps clamp their channel and sample counts to the
 * buffer and start from fresh filter state, so nothing carries over between calls or channels.
 */
#include "SwellShaping.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using CoefficientsPtr = Coefficients::Ptr;

// The share of the remaining distance the low-pass covers per sample. It is not adjusted for the
// sample rate, so the split frequency scales with the rate.
constexpr float toneSmoothing = 0.3f;
constexpr double minimumCutHz = 10.0;
constexpr double maximumCutFractionOfRate = 0.49;
constexpr float butterworthQ = 0.70710678118654752f;

// The steepest slope has no filter of its own: the stage builders add a first-order and a
// second-order stage, and 6 + 12 gives 18 dB.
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
    // The upper limit is applied last and keeps the cut below half the sample rate, where the
    // filter designs stop being valid. At 48000 Hz, 40000 becomes 23520 and 2 becomes 10.
    return (float) juce::jmin (juce::jmax (hz, minimumCutHz), maximumCutFractionOfRate * sampleRate);
}

void addLowCutStages (std::vector<CoefficientsPtr>& stages, int slope, float hz, double sampleRate)
{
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
    // Counting from index + 1 keeps the first sample above zero. For 1000 samples with shape 0,
    // index 0 gives 1/180 and index 179 reaches full level; later values are clamped to 1.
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

void applyToneTilt (juce::AudioBuffer<float>& output, int numChannels, int numSamples, double tone) noexcept
{
    if (std::abs (tone) <= 1.0e-4)
        return;

    // Tone 1 scales the highs by about 0.41, and tone -1 by about 2.46.
    const auto highScale = (float) std::pow (2.0, -1.3 * tone);
    const int channels = juce::jmin (numChannels, output.getNumChannels());
    const int samples = juce::jmin (numSamples, output.getNumSamples());

    if (samples <= 0)
        return;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* x = output.getWritePointer (channel);
        // Starting at the first sample instead of zero avoids a start-up jump. It must follow the
        // check for empty input, as it reads x[0].
        float lowPassed = x[0];

        for (int i = 0; i < samples; ++i)
        {
            // The low-pass must take the sample before it is overwritten. From 0, an input of 1
            // moves it to 0.3; at tone 1 the other 0.7 shrinks to about 0.28, so about 0.58 is
            // written.
            lowPassed = lowPassed + (x[i] - lowPassed) * toneSmoothing;
            x[i] = (x[i] - lowPassed) * highScale + lowPassed;
        }
    }
}

void applyCutFilters (juce::AudioBuffer<float>& output, int numChannels, int numSamples, double sampleRate,
                      const RenderSettings& settings)
{
    const int channels = juce::jmin (numChannels, output.getNumChannels());
    const int samples = juce::jmin (numSamples, output.getNumSamples());

    // Written as a negation so that a NaN rate is turned away too.
    if (channels <= 0 || samples <= 0 || !(sampleRate > 0.0))
        return;

    std::vector<CoefficientsPtr> stages;

    if (settings.lowCutOn)
        addLowCutStages (stages, juce::jlimit (0, 2, settings.lowCutSlope),
                         cutFrequency (settings.lowCutHz, sampleRate), sampleRate);

    if (settings.highCutOn)
        addHighCutStages (stages, juce::jlimit (0, 2, settings.highCutSlope),
                          cutFrequency (settings.highCutHz, sampleRate), sampleRate);

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* x = output.getWritePointer (channel);

        for (const auto& coefficients : stages)
        {
            // The coefficients are shared between channels, but the filter holds running state, so
            // each channel and stage gets its own.
            juce::dsp::IIR::Filter<float> filter (coefficients);

            for (int i = 0; i < samples; ++i)
                x[i] = filter.processSample (x[i]);
        }
    }
}
