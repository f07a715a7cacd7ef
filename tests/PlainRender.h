/*
 * Builds a reverse-reverb swell that leads into a detected word, favouring plain steps over speed.
 * The take's body is reversed, convolved with the impulse through one zero-padded FFT, and the
 * tail is read backwards so it rises towards the word. Level matching, fade, tone and cut filters
 * follow in that order. No state is kept between calls.
 */
#pragma once

// The swell as the renderer made it before it kept stages between renders: the framework's
// complex FFT over the whole convolution of body and impulse, cut afterwards. The tests hold
// the fast renderer to it and the benchmark prints it as the figure to compare with.
#include "engine/capture/OnsetDetection.h"
#include "engine/render/SwellRenderer.h"
#include "engine/render/SwellShaping.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference
{
inline std::vector<float> plainConvolve (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t resultLength = a.size() + b.size() - 1;
    int order = 1;

    // A power of two at least as long as the result keeps the circular convolution from wrapping
    // its end onto its start: lengths 3 and 4 give 6, so order 3 and size 8.
    while (((size_t) 1 << order) < resultLength)
        ++order;

    const size_t fftSize = (size_t) 1 << order;
    // The real-only transforms work in place and need room for 2 * fftSize floats, as interleaved
    // complex bins.
    std::vector<float> first (2 * fftSize, 0.0f);
    std::vector<float> second (2 * fftSize, 0.0f);
    std::copy (a.begin(), a.end(), first.begin());
    std::copy (b.begin(), b.end(), second.begin());

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (first.data(), false);
    fft.performRealOnlyForwardTransform (second.data(), false);

    for (size_t bin = 0; bin < fftSize; ++bin)
    {
        const float ar = first[2 * bin], ai = first[2 * bin + 1];
        const float br = second[2 * bin], bi = second[2 * bin + 1];
        first[2 * bin] = ar * br - ai * bi;
        first[2 * bin + 1] = ar * bi + ai * br;
    }

    fft.performRealOnlyInverseTransform (first.data());
    first.resize (resultLength);
    return first;
}

inline int64_t roundedSamples (double seconds, double sampleRate)
{
    return (int64_t) std::round (seconds * sampleRate);
}

// The swell as the renderer made it before it kept stages: whole convolutions, cut afterwards.
inline int plainRenderTake (const juce::AudioBuffer<float>& take, int len, const juce::AudioBuffer<float>& impulse,
                            int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                            juce::AudioBuffer<float>& output)
{
    const int onset = detectOnset (take, len, sampleRate, settings.sensitivity);

    if (onset < 0)
        return 0;

    const int word = (int) juce::jlimit ((int64_t) 0, (int64_t) juce::jmax (0, len - 1),
                                         (int64_t) onset + roundedSamples (settings.offsetSec, sampleRate));
    const int64_t want = roundedSamples (settings.swellLengthSec, sampleRate);
    const int bodyEnd = findBodyEnd (take, len, word, sampleRate, settings.bodySec, settings.sensitivity);
    const int body = juce::jmax (1, juce::jmin (bodyEnd - word, len - word));
    const int convolutionLength = body + impulseLength - 1;
    const int channels = juce::jmin (output.getNumChannels(), take.getNumChannels());
    const int capacity = output.getNumSamples();
    const int64_t endTL = startTL + word - roundedSamples (settings.gapSec, sampleRate);
    // The swell may not begin before timeline 0: a word at 48000 with a gap of 4800 leaves room
    // for 43200 samples.
    const int64_t room = juce::jlimit ((int64_t) 0, (int64_t) capacity, endTL);
    const auto swellLength = (int) std::min ({ want, (int64_t) impulseLength - 1, (int64_t) capacity, room });

    if (swellLength <= 0)
        return 0;

    // Not negative, since swellLength is at most impulseLength - 1.
    const int firstKept = impulseLength - 1 - swellLength;
    float bodyPeak = 0.0f, tailPeak = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
    {
        std::vector<float> reversed ((size_t) body);

        for (int j = 0; j < body; ++j)
            reversed[(size_t) j] = take.getSample (channel, word + body - 1 - j);

        for (auto sample : reversed)
            bodyPeak = juce::jmax (bodyPeak, std::abs (sample));

        const auto* h = impulse.getReadPointer (juce::jmin (channel, impulse.getNumChannels() - 1));
        const auto convolved = plainConvolve (reversed, std::vector<float> (h, h + impulseLength));
        auto* out = output.getWritePointer (channel);

        for (int i = 0; i < swellLength; ++i)
        {
            // Reads backwards and stops just short of the body itself. With body 100, impulse 50
            // and swell 20, indices run from 119 down to 100.
            out[i] = convolved[(size_t) (convolutionLength - 1 - (firstKept + i))];
            tailPeak = juce::jmax (tailPeak, std::abs (out[i]));
        }
    }

    // One gain for all channels keeps their balance; a near-silent tail keeps gain 1 instead of
    // dividing by almost zero.
    const auto gain = (tailPeak > 1.0e-9f && bodyPeak > 0.0f) ? (float) ((double) bodyPeak / tailPeak) : 1.0f;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* out = output.getWritePointer (channel);

        for (int i = 0; i < swellLength; ++i)
            out[i] = gain * out[i] * fadeCurveAt (settings.fadeShape, i, swellLength);
    }

    // Channels the take lacks are silenced, as the cut filters below run over every output
    // channel.
    for (int channel = channels; channel < output.getNumChannels(); ++channel)
        output.clear (channel, 0, swellLength);

    applyToneTilt (output, channels, swellLength, settings.tone);
    applyCutFilters (output, output.getNumChannels(), swellLength, sampleRate, settings);
    return swellLength;
}

} // namespace reference
