#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Builds small synthetic takes: silence, a noise floor, tone bursts, syllables
// separated by a dip. Every channel receives the same signal; the calls add up.
class TakeBuilder
{
public:
    TakeBuilder (double sampleRateToUse, double seconds, int numChannels = 1)
        : sampleRate (sampleRateToUse)
        , take (numChannels, juce::jmax (1, samplesAt (seconds)))
    {
        take.clear();
    }

    int samplesAt (double seconds) const { return (int) std::lround (seconds * sampleRate); }
    int length() const { return take.getNumSamples(); }
    double rate() const { return sampleRate; }
    const juce::AudioBuffer<float>& buffer() const { return take; }

    // Uniform noise of the given peak level over the whole take.
    TakeBuilder& noise (float level, int seed = 1)
    {
        juce::Random random (seed);

        for (int i = 0; i < length(); ++i)
            addToAllChannels (i, level * (2.0f * random.nextFloat() - 1.0f));

        return *this;
    }

    TakeBuilder& offset (float dc)
    {
        for (int i = 0; i < length(); ++i)
            addToAllChannels (i, dc);

        return *this;
    }

    // A sine burst starting at phase 0, so its first sample is exactly 0.
    TakeBuilder& tone (double startSec, double lengthSec, double hz, float amplitude)
    {
        const int start = samplesAt (startSec);
        const int end = juce::jmin (length(), start + samplesAt (lengthSec));

        for (int i = juce::jmax (0, start); i < end; ++i)
            addToAllChannels (
                i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (i - start) / sampleRate));

        return *this;
    }

    // A square wave over the whole take.
    TakeBuilder& square (double hz, float amplitude)
    {
        for (int i = 0; i < length(); ++i)
            addToAllChannels (i, std::fmod (i * hz / sampleRate, 1.0) < 0.5 ? amplitude : -amplitude);

        return *this;
    }

    // A held value from startSec to the end of the take.
    TakeBuilder& level (double startSec, float value)
    {
        for (int i = juce::jmax (0, samplesAt (startSec)); i < length(); ++i)
            addToAllChannels (i, value);

        return *this;
    }

    // Two syllables: the first from onsetSec, a dip at dipLevel times the amplitude, then the second.
    TakeBuilder& syllables (double onsetSec, double firstSec, double dipSec, float dipLevel, double secondSec,
                            float amplitude = 0.5f, double hz = 220.0)
    {
        tone (onsetSec, firstSec, hz, amplitude);
        tone (onsetSec + firstSec, dipSec, hz, amplitude * dipLevel);
        return tone (onsetSec + firstSec + dipSec, secondSec, hz, amplitude);
    }

    TakeBuilder& set (int index, float value)
    {
        for (int channel = 0; channel < take.getNumChannels(); ++channel)
            take.setSample (channel, index, value);

        return *this;
    }

private:
    void addToAllChannels (int index, float value)
    {
        for (int channel = 0; channel < take.getNumChannels(); ++channel)
            take.addSample (channel, index, value);
    }

    double sampleRate;
    juce::AudioBuffer<float> take;
};

// True when the first two channels of a and b hold the same samples, bit for bit.
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}
