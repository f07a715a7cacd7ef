#include "TimelinePlayback.h"

#include <cmath>

namespace
{
int gapInSamples (double gapSec, double sampleRate) noexcept
{
    return static_cast<int> (std::round (gapSec * sampleRate));
}
} // namespace

int64_t SwellPlacement::endFor (double gapSec) const noexcept
{
    return startTL + wordPosition - gapInSamples (gapSec, sampleRate);
}

int64_t SwellPlacement::startFor (double gapSec) const noexcept
{
    return endFor (gapSec) - swellLength;
}

bool blockOverlapsSwell (const SwellPlacement& placement, double gapSec, int64_t timelineSample, int numSamples,
                         bool hasTimeline) noexcept
{
    if (! hasTimeline || placement.swellLength <= 0)
        return false;
    const auto end = placement.endFor (gapSec);
    return end > timelineSample && end - placement.swellLength < timelineSample + numSamples;
}

void TimelinePlayback::reset (double gapSec) noexcept
{
    gapCurrent = gapPrevious = gapSec;
    gapFadePosition = gapFadeLength = 0;
    installFadePosition = installFadeLength = 0;
    lastBlockPosition = std::numeric_limits<int64_t>::min();
    lastBlockWasPlaying = false;
    swellHeardUntil = std::numeric_limits<int64_t>::min();
}

void TimelinePlayback::startInstallFade (double sampleRate) noexcept
{
    installFadePosition = 0;
    installFadeLength = juce::jmax (1, static_cast<int> (0.04 * sampleRate));
}

void TimelinePlayback::play (juce::AudioBuffer<float>& buffer, const Block& block,
                             const juce::AudioBuffer<float>& swell, const SwellPlacement& placement) noexcept
{
    constexpr auto nothingHeard = std::numeric_limits<int64_t>::min();
    if (block.hasTimeline)
    {
        // A position that does not move (stopped transport) passes the input through untouched, but
        // the first block after the transport starts plays even when the host parked there before.
        const bool transportJustStarted = block.isPlaying && ! lastBlockWasPlaying;
        lastBlockWasPlaying = block.isPlaying;
        if (block.timelineSample == lastBlockPosition && ! transportJustStarted)
        {
            swellHeardUntil = nothingHeard;
            return;
        }
        lastBlockPosition = block.timelineSample;
    }
    swellHeardUntil = nothingHeard;

    const int numSamples = buffer.getNumSamples();
    if (block.mode == 1 && ! buffer.hasBeenCleared())
        buffer.clear();

    const int M = juce::jmin (placement.swellLength, swell.getNumSamples());
    const double sr = placement.sampleRate;
    if (! block.hasTimeline || M <= 0 || swell.getNumChannels() == 0)
        return;

    if (gapFadeLength == 0 && std::abs (block.gapSec - gapCurrent) * sr >= 1.0)
    {
        gapPrevious = gapCurrent;
        gapCurrent = block.gapSec;
        gapFadePosition = 0;
        gapFadeLength = juce::jmax (1, static_cast<int> (0.03 * sr));
    }

    const int64_t startNew = placement.startFor (gapCurrent);
    const int64_t startOld = placement.startFor (gapPrevious);
    const int64_t blockEnd = block.timelineSample + numSamples;
    if (blockEnd > startNew && startNew + M > block.timelineSample)
        swellHeardUntil = blockEnd;
    const int swellChannels = swell.getNumChannels();

    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t p = block.timelineSample + i;
        const int64_t kNew = p - startNew;
        float aNew = 1.0f, aOld = 0.0f;
        int64_t kOld = -1;

        if (gapFadeLength > 0)
        {
            ++gapFadePosition;
            aNew = float (gapFadePosition) / float (gapFadeLength);
            aOld = 1.0f - aNew;
            kOld = p - startOld;
            if (gapFadePosition >= gapFadeLength)
                gapFadePosition = gapFadeLength = 0;
        }

        float fade = 1.0f;
        if (installFadeLength > 0)
        {
            ++installFadePosition;
            fade = float (installFadePosition) / float (installFadeLength);
            if (installFadePosition >= installFadeLength)
                installFadePosition = installFadeLength = 0;
        }

        const bool inNew = kNew >= 0 && kNew < M;
        const bool inOld = kOld >= 0 && kOld < M;
        if (! inNew && ! inOld)
            continue;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const int source = juce::jmin (channel, swellChannels - 1);
            const float* swellData = swell.getReadPointer (source);
            const float v = (inNew ? aNew * swellData[kNew] : 0.0f) + (inOld ? aOld * swellData[kOld] : 0.0f);
            buffer.getWritePointer (channel)[i] += v * block.swellGain * fade;
        }
    }
}
