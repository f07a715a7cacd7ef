/*
 * Finds where a word starts in a recorded take and where the body taken from it ends. detectOnset
 * averages a high-passed mono mix over short windows and compares the averages with a threshold
 * drawn from the take's own quietest and loudest windows. findBodyEnd begins at a given word
 * position and works on the unfiltered level, looking for a dip followed by a rise. Both clamp the
 * length to the buffer, read non-finite samples as 0 and keep no state between calls.
 */
#include "OnsetDetection.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double onsetHighPassHz = 60.0;
constexpr double levelWindowSec = 0.005;
constexpr double bodyHoldSec = 0.06;
constexpr double dipFraction = 0.4;

int samplesToValidLength (const juce::AudioBuffer<float>& take, int length) noexcept
{
    return juce::jmax (0, juce::jmin (length, take.getNumSamples()));
}

int levelWindowSamples (double sampleRate) noexcept
{
    return juce::jmax (1, (int) (levelWindowSec * sampleRate));
}

bool isUsableRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

// |y| of the take's mono mix after a one-pole 60 Hz high-pass, in single precision.
std::vector<float> highPassedEnvelope (const juce::AudioBuffer<float>& take, int length, double sampleRate)
{
    const int channels = take.getNumChannels();
    const auto channelDivisor = (float) juce::jmax (1, channels);
    // At 44.1 kHz this is 1 - 377 / 44100, about 0.9915. The clamps keep the coefficient from
    // going negative at very low rates and below 1, so that the filter's memory decays.
    const auto coefficient = (float) juce::jlimit (
        0.0, 0.9999, 1.0 - juce::MathConstants<double>::twoPi * onsetHighPassHz / juce::jmax (sampleRate, 1.0));
    std::vector<float> envelope ((size_t) length);
    float previousInput = 0.0f;
    float previousOutput = 0.0f;

    for (int j = 0; j < length; ++j)
    {
        float mix = 0.0f;

        for (int channel = 0; channel < channels; ++channel)
            mix += finiteSample (take.getSample (channel, j));

        mix /= channelDivisor;
        // A constant offset cancels in mix - previousInput, so once the step at the first sample
        // has decayed, DC does not count as level.
        const float output = coefficient * (previousOutput + mix - previousInput);
        previousInput = mix;
        previousOutput = output;
        envelope[(size_t) j] = std::abs (output);
    }

    return envelope;
}
} // namespace

// Magnitudes are summed per channel, so channels in opposite phase do not cancel as they do in
// highPassedEnvelope's mono mix.
float finiteMeanAbsoluteLevel (const juce::AudioBuffer<float>& take, int sampleIndex) noexcept
{
    const int channels = take.getNumChannels();
    float sum = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
        sum += std::abs (finiteSample (take.getSample (channel, sampleIndex)));

    return sum / (float) juce::jmax (1, channels);
}

int detectOnset (const juce::AudioBuffer<float>& take, int length, double sampleRate, double sensitivity)
{
    const int len = samplesToValidLength (take, length);

    if (len <= 0 || !isUsableRate (sampleRate))
        return -1;

    const auto envelope = highPassedEnvelope (take, len, sampleRate);

    if (*std::max_element (envelope.begin(), envelope.end()) <= 1.0e-6f)
        return -1;

    const int window = levelWindowSamples (sampleRate);

    if (len < window)
        return -1;

    // One average for each window that fits whole: 1000 samples with a window of 220 give 781.
    const int averageCount = len - window + 1;
    std::vector<float> average ((size_t) averageCount);
    double sum = 0.0;

    for (int k = 0; k < window; ++k)
        sum += envelope[(size_t) k];

    average[0] = (float) (sum / window);

    for (int k = 1; k < averageCount; ++k)
    {
        sum += (double) envelope[(size_t) (k + window - 1)] - (double) envelope[(size_t) (k - 1)];
        average[(size_t) k] = (float) (sum / window);
    }

    const auto [lowest, highest] = std::minmax_element (average.begin(), average.end());
    const float lo = *lowest;
    const float hi = *highest;

    if (hi <= 1.0e-9f)
        return -1;

    const auto s = (float) sensitivity;
    // The 0.6 * hi cap keeps the threshold below the loudest window even in a noisy take. With s =
    // 0.5 and hi = 0.5, lo = 0.01 gives terms of 0.0425 and 0.0675, so 0.0675 is used; lo = 0.1
    // gives 0.425, which is cut to 0.3.
    const float threshold = std::min (std::max ((6.0f - 3.5f * s) * lo, (0.25f - 0.23f * s) * hi), 0.6f * hi);

    for (int k = 0; k < averageCount; ++k)
        if (average[(size_t) k] > threshold)
            return k;

    return -1;
}

int findBodyEnd (const juce::AudioBuffer<float>& take, int length, int wordPosition, double sampleRate, double bodySec,
                 double sensitivity)
{
    const int start = wordPosition;
    const int end = samplesToValidLength (take, length);

    if (start < 0 || start >= end)
        return end;

    if (!isUsableRate (sampleRate))
        return end;

    const int window = levelWindowSamples (sampleRate);
    const int hold = juce::jmax (window, (int) (bodyHoldSec * sampleRate));

    // Clamping to the take's length does not change the limit below, but keeps the conversion defined.
    const double bodySamplesExact = bodySec * sampleRate;
    const auto bodySamples =
        std::isfinite (bodySamplesExact) ? (int64_t) juce::jlimit (0.0, (double) end, bodySamplesExact) : (int64_t) 0;
    // Asking for at least hold + 1 samples lets even a zero or non-finite body length run past the
    // hold, unless the take ends first.
    const int limit = (int) std::min ((int64_t) end, (int64_t) start + std::max ((int64_t) hold + 1, bodySamples));

    // This happens when the take ends within the hold, which leaves no position to test for a dip.
    if (limit - start <= hold)
        return limit;

    float peak = 0.0f;

    for (int i = start; i < juce::jmin (start + hold, end); ++i)
        peak = juce::jmax (peak, finiteMeanAbsoluteLevel (take, i));

    if (peak <= 1.0e-6f)
        return limit;

    double sum = 0.0;

    for (int i = 0; i < juce::jmin (window, limit - start); ++i)
        sum += finiteMeanAbsoluteLevel (take, start + i);

    const double dipLevel = dipFraction * peak;
    const double riseLevel = (0.6 - 0.3 * sensitivity) * peak;
    bool dipSeen = false;

    for (int j = start; j + window <= limit; ++j)
    {
        // The sum slides during the hold as well, so that it covers the right window when testing
        // begins.
        if (j > start)
            sum = sum - finiteMeanAbsoluteLevel (take, j - 1) + finiteMeanAbsoluteLevel (take, j + window - 1);

        if (j - start < hold)
            continue;

        const double average = sum / window;

        // With a peak of 0.5 and a sensitivity of 0.5, the average must first fall below 0.2 and
        // later exceed 0.225. Without the dip, a level that merely stays high would end the body.
        if (!dipSeen)
            dipSeen = average < dipLevel;
        else if (average > riseLevel)
            return j;
    }

    return limit;
}
