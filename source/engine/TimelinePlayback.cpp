/*
 * Mixes the installed swell into each audio block at its place on the host timeline and hides
 * changes with linear fades. Two independent fades run sample by sample: one between two gap
 * values, which moves the swell, and one between an outgoing and a newly installed swell. play
 * keeps the position of the last block to tell continuous playback from a jump or a stopped
 * transport, and drops the outgoing swell when the block does not carry on. Its state lasts from
 * block to block until reset.
 */
#include "TimelinePlayback.h"

#include <cmath>

bool blockOverlapsSwell (const SwellPlacement& placement, double gapSec, int64_t timelineSample, int numSamples,
                         bool hasTimeline) noexcept
{
    if (! hasTimeline || placement.swellLength <= 0)
        return false;
    const auto end = placement.endFor (gapSec);
    // Both ranges exclude their end. A swell over samples 1000 to 1999 has its end at 2000, so a
    // block starting at 1999 overlaps it and one starting at 2000 does not.
    return end > timelineSample && end - placement.swellLength < timelineSample + numSamples;
}

void TimelinePlayback::reset (double gapSec) noexcept
{
    gapCurrent = gapPrevious = gapSec;
    gapFadePosition = gapFadeLength = 0;
    installFadePosition = installFadeLength = 0;
    // The lowest int64 stands for no position, so the next block is neither taken for a repeated
    // position nor for a continuation.
    lastBlockPosition = std::numeric_limits<int64_t>::min();
    lastBlockWasPlaying = false;
    swellHeardUntil = std::numeric_limits<int64_t>::min();
    nextBlockPosition = std::numeric_limits<int64_t>::min();
    outgoing = nullptr;
}

void TimelinePlayback::startInstallFade (double sampleRate) noexcept
{
    outgoing = nullptr;
    installFadePosition = 0;
    // 40 ms, which is 1764 samples at 44100 Hz. The minimum of 1 keeps the fade running for at
    // least one sample, since a length of 0 means no fade.
    installFadeLength = juce::jmax (1, static_cast<int> (0.04 * sampleRate));
}

// Only a pointer to the outgoing buffer is kept, so its owner must leave it alive and unchanged
// until the fade ends or dropOutgoingSwell is called. An empty outgoing swell leaves a plain
// fade-in.
void TimelinePlayback::startInstallCrossfade (double sampleRate, const juce::AudioBuffer<float>& outgoingSwell,
                                              const SwellPlacement& placementOfOutgoing) noexcept
{
    startInstallFade (sampleRate);
    if (placementOfOutgoing.swellLength > 0 && outgoingSwell.getNumChannels() > 0)
    {
        outgoing = &outgoingSwell;
        outgoingPlacement = placementOfOutgoing;
    }
}

void TimelinePlayback::dropOutgoingSwell() noexcept
{
    // Ending the fade as well puts the installed swell at full level from the next sample on.
    outgoing = nullptr;
    installFadePosition = installFadeLength = 0;
}

bool TimelinePlayback::carriesOn (const Block& block) const noexcept
{
    return block.hasTimeline && block.timelineSample == nextBlockPosition;
}

namespace
{
// One swell read at the timeline: its placement with the gap in force and, during a gap crossfade,
// the placement with the previous gap.
struct PlacedSwell
{
    const juce::AudioBuffer<float>* audio = nullptr;
    int length = 0;
    int64_t startNew = 0, startOld = 0;

    PlacedSwell (const juce::AudioBuffer<float>* swell, const SwellPlacement& placement, double gapCurrent,
                 double gapPrevious) noexcept
        : audio (swell),
          length (swell == nullptr ? 0 : juce::jmin (placement.swellLength, swell->getNumSamples())),
          startNew (placement.startFor (gapCurrent)),
          startOld (placement.startFor (gapPrevious))
    {
        if (audio != nullptr && audio->getNumChannels() == 0)
            length = 0;
    }

    bool reaches (int64_t p, bool gapFading) const noexcept
    {
        return contains (p - startNew) || (gapFading && contains (p - startOld));
    }

    float valueAt (int channel, int64_t p, float aNew, float aOld, bool gapFading) const noexcept
    {
        // A positive length also proves that audio is not null and has a channel, which the next
        // line relies on.
        if (length <= 0)
            return 0.0f;
        const float* data = audio->getReadPointer (juce::jmin (channel, audio->getNumChannels() - 1));
        const int64_t kNew = p - startNew;
        // Outside a gap fade, -1 fails contains and the old placement adds nothing.
        const int64_t kOld = gapFading ? p - startOld : -1;
        return (contains (kNew) ? aNew * data[kNew] : 0.0f) + (contains (kOld) ? aOld * data[kOld] : 0.0f);
    }

    bool contains (int64_t k) const noexcept { return k >= 0 && k < length; }
};
} // namespace

void TimelinePlayback::play (juce::AudioBuffer<float>& buffer, const Block& block,
                             const juce::AudioBuffer<float>& swell, const SwellPlacement& placement) noexcept
{
    constexpr auto nothingHeard = std::numeric_limits<int64_t>::min();
    if (outgoing != nullptr && ! carriesOn (block))
        dropOutgoingSwell(); // the outgoing swell was not being heard here

    const int numSamples = buffer.getNumSamples();
    if (block.hasTimeline)
    {
        // A position that does not move (stopped transport) passes the input through untouched, but
        // the first block after the transport starts plays even when the host parked there before.
        const bool transportJustStarted = block.isPlaying && ! lastBlockWasPlaying;
        lastBlockWasPlaying = block.isPlaying;
        if (block.timelineSample == lastBlockPosition && ! transportJustStarted)
        {
            // Forgetting the position makes the next block count as a jump, so an outgoing swell
            // is dropped there.
            swellHeardUntil = nextBlockPosition = nothingHeard;
            return;
        }
        lastBlockPosition = block.timelineSample;
        nextBlockPosition = block.timelineSample + numSamples;
    }
    else
    {
        nextBlockPosition = nothingHeard;
    }
    swellHeardUntil = nothingHeard;

    // Mode 1 removes the input and leaves the swell alone. It comes before the returns below, so
    // the block is silent even when there is no swell to play.
    if (block.mode == 1 && ! buffer.hasBeenCleared())
        buffer.clear();

    const double sr = placement.sampleRate;
    const bool hasSwell = juce::jmin (placement.swellLength, swell.getNumSamples()) > 0 && swell.getNumChannels() > 0;
    if (! block.hasTimeline || (! hasSwell && outgoing == nullptr))
        return;

    // A change of less than one sample is ignored. A change during a running gap fade waits until
    // a later block finds that fade finished, so there are never more than two placements to mix.
    if (gapFadeLength == 0 && std::abs (block.gapSec - gapCurrent) * sr >= 1.0)
    {
        gapPrevious = gapCurrent;
        gapCurrent = block.gapSec;
        gapFadePosition = 0;
        gapFadeLength = juce::jmax (1, static_cast<int> (0.03 * sr));
    }

    // Built after the gap update, so both swells move with the same pair of gaps.
    const PlacedSwell installed (&swell, placement, gapCurrent, gapPrevious);
    const PlacedSwell fadingOut (outgoing, outgoingPlacement, gapCurrent, gapPrevious);
    const int64_t blockEnd = block.timelineSample + numSamples;
    if (installed.length > 0 && blockEnd > installed.startNew && installed.startNew + installed.length > block.timelineSample)
        swellHeardUntil = blockEnd;

    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t p = block.timelineSample + i;
        float aNew = 1.0f, aOld = 0.0f;
        const bool gapFading = gapFadeLength > 0;

        if (gapFading)
        {
            // Counting first makes the weights run from 1/length to exactly 1, so the old
            // placement is at zero when the fade ends. gapFading was read before the counters are
            // cleared and still holds for this last sample.
            ++gapFadePosition;
            aNew = float (gapFadePosition) / float (gapFadeLength);
            aOld = 1.0f - aNew;
            if (gapFadePosition >= gapFadeLength)
                gapFadePosition = gapFadeLength = 0;
        }

        float fade = 1.0f;
        // Read before dropOutgoingSwell can clear the pointer. fadingOut holds its own copy, so
        // the last sample of the crossfade is still mixed properly.
        const bool crossfading = outgoing != nullptr;
        if (installFadeLength > 0)
        {
            ++installFadePosition;
            fade = float (installFadePosition) / float (installFadeLength);
            if (installFadePosition >= installFadeLength)
                dropOutgoingSwell();
        }

        const bool heardIn = installed.reaches (p, gapFading);
        const bool heardOut = crossfading && fadingOut.reaches (p, gapFading);
        // Skipped only after both fades have advanced, so they keep their duration in stretches
        // where no swell sounds.
        if (! heardIn && ! heardOut)
            continue;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float v = installed.valueAt (channel, p, aNew, aOld, gapFading);
            float* out = buffer.getWritePointer (channel);
            // The two weights add up to 1: at a fade of 0.25 the output gets a quarter of the new
            // swell and three quarters of the outgoing one.
            if (crossfading)
                out[i] += (fade * v + (1.0f - fade) * fadingOut.valueAt (channel, p, aNew, aOld, gapFading))
                          * block.swellGain;
            else
                out[i] += v * block.swellGain * fade;
        }
    }
}
