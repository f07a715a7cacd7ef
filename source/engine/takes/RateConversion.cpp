/*
 * Moves kept audio and its timeline place from one sample rate to another by a single ratio. The
 * caller gets the ratio from rateRatio, then the frame count from convertedLength, and hands that
 * count to convertRate as n. A count of at most sourceLength times ratio keeps the interpolation's
 * reads inside the source.
 */
#include "RateConversion.h"

#include <cmath>

double rateRatio (double toRate, double fromRate) noexcept
{
    return toRate > 0.0 && fromRate > 0.0 ? toRate / fromRate : 1.0;
}

int convertedLength (int length, double ratio, int lowest, int highest) noexcept
{
    const double stretched = ratio != 1.0 ? std::floor (length * ratio) : double (length);
    return static_cast<int> (juce::jlimit (double (lowest), double (highest), stretched));
}

int64_t convertedPlace (int64_t place, double ratio) noexcept
{
    // Below the int64_t maximum of about 9.22e18, so llround gets a value it can return. Ratio 1
    // bypasses double, which holds whole numbers exactly only up to 2^53.
    constexpr double timelineLimit = 4.0e18;
    return ratio == 1.0 ? place : std::llround (juce::jlimit (-timelineLimit, timelineLimit, double (place) * ratio));
}

void convertRate (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                  int sourceLength, double ratio, int n)
{
    const int sourceChannels = source.getNumChannels();
    const int channels = destination.getNumChannels();
    const auto* const* sources = source.getArrayOfReadPointers();
    auto* const* destinations = destination.getArrayOfWritePointers();

    if (ratio == 1.0)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* from = sources[juce::jmin (channel, sourceChannels - 1)];
            std::copy (from, from + n, destinations[channel]);
        }
        return;
    }

    // One pass over the frames, each position worked out once for all channels.
    for (int j = 0; j < n; ++j)
    {
        // At ratio 2, frame 3 falls on position 1.5 and becomes half of sample 1 plus half of
        // sample 2.
        const double p = j / ratio;
        const int i = static_cast<int> (p);
        const double f = p - i;
        // The last sample has no successor, so it is blended with itself.
        const int next = juce::jmin (i + 1, sourceLength - 1);
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* from = sources[juce::jmin (channel, sourceChannels - 1)];
            destinations[channel][j] = static_cast<float> ((1.0 - f) * from[i] + f * from[next]);
        }
    }
}
