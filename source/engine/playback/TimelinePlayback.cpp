/*
 * Mixes placed swells into the host's blocks, sample by sample along the timeline. Each block is
 * first checked against the previous one, to tell a stopped transport or a jump from continuous
 * playback; then the swells that meet it are collected and added. Two fades can run at once: one
 * between the old and new gap positions, one between the outgoing and installed swells. Their
 * counters carry over from block to block, and a fade length of 0 means that no fade runs.
 */
#include "TimelinePlayback.h"

#include <cmath>

bool blockOverlapsSwell (const SwellPlacement& placement, double gapSec, int64_t timelineSample, int numSamples,
                         bool hasTimeline) noexcept
{
    if (! hasTimeline || placement.swellLength <= 0)
        return false;
    const auto end = placement.endFor (gapSec);
    // Both ranges are half open, so a swell that ends exactly at the block's first sample does not
    // overlap it.
    return end > timelineSample && end - placement.swellLength < timelineSample + numSamples;
}

void TimelinePlayback::reset (double gapSec) noexcept
{
    gapCurrent = gapPrevious = gapSec;
    gapFadePosition = gapFadeLength = 0;
    installFadePosition = installFadeLength = 0;
    // The lowest int64 stands for no position, so the first block after a reset is not taken for a
    // repeated or a continuing one.
    lastBlockPosition = std::numeric_limits<int64_t>::min();
    lastBlockWasPlaying = false;
    swellHeardUntil = std::numeric_limits<int64_t>::min();
    nextBlockPosition = std::numeric_limits<int64_t>::min();
    outgoingCount = 0;
}

void TimelinePlayback::startInstallFade (double sampleRate) noexcept
{
    outgoingCount = 0;
    installFadePosition = 0;
    // 40 ms, or 1920 samples at 48 kHz. The minimum of 1 keeps the length nonzero, since 0 would
    // mean no fade and a later division uses it.
    installFadeLength = juce::jmax (1, static_cast<int> (0.04 * sampleRate));
}

void TimelinePlayback::startInstallCrossfade (double sampleRate, const SwellSource* outgoingSwells, int count) noexcept
{
    startInstallFade (sampleRate);
    for (int i = 0; i < juce::jmin (count, maxSwells); ++i)
    {
        const auto& source = outgoingSwells[i];
        // Sources with nothing to play are left out, so a nonzero outgoingCount means there is a
        // swell to fade and outgoing[0] is valid.
        if (source.placement.swellLength > 0 && source.audio != nullptr && source.audio->getNumChannels() > 0)
            outgoing[(size_t) outgoingCount++] = source;
    }
}

void TimelinePlayback::startInstallCrossfade (double sampleRate, const juce::AudioBuffer<float>& outgoingSwell,
                                              const SwellPlacement& placementOfOutgoing) noexcept
{
    const SwellSource source { &outgoingSwell, 0, placementOfOutgoing };
    startInstallCrossfade (sampleRate, &source, 1);
}

bool TimelinePlayback::holdsOutgoingSwell (const juce::AudioBuffer<float>& storage) const noexcept
{
    // Compares addresses, not contents: the question is whether a fade may still read this very
    // buffer, which must then stay alive.
    for (int i = 0; i < outgoingCount; ++i)
        if (outgoing[(size_t) i].audio == &storage)
            return true;
    return false;
}

void TimelinePlayback::dropOutgoingSwell() noexcept
{
    outgoingCount = 0;
    // Ending the fade as well puts the installed swell at full gain from the next sample on.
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
struct TimelineSwell
{
    const float* const* channels = nullptr;
    int numChannels = 0;
    int offset = 0;
    int length = 0;
    int64_t startNew = 0, startOld = 0;

    TimelineSwell() = default;
    TimelineSwell (const SwellSource& source, double gapCurrent, double gapPrevious) noexcept
        : startNew (source.placement.startFor (gapCurrent)), startOld (source.placement.startFor (gapPrevious))
    {
        // A source without audio keeps length 0, so every range test on it fails and its null
        // channel pointer is not read.
        if (source.audio == nullptr || source.audio->getNumChannels() == 0)
            return;
        channels = source.audio->getArrayOfReadPointers();
        numChannels = source.audio->getNumChannels();
        offset = juce::jlimit (0, source.audio->getNumSamples(), source.offset);
        // The placement may claim more samples than the storage holds after the offset; the
        // shorter length keeps reads inside the buffer.
        length = juce::jmax (0, juce::jmin (source.placement.swellLength, source.audio->getNumSamples() - offset));
    }

    bool meets (int64_t from, int64_t to) const noexcept
    {
        // Tests the span from the earlier start to the later end, which may include a stretch
        // between the two placements where neither sounds. It only selects candidates for the
        // block; reaches decides for each sample.
        return length > 0 && juce::jmin (startNew, startOld) < to && juce::jmax (startNew, startOld) + length > from;
    }

    bool reaches (int64_t p, bool gapFading) const noexcept
    {
        return contains (p - startNew) || (gapFading && contains (p - startOld));
    }

    float valueAt (int channel, int64_t p, float aNew, float aOld, bool gapFading) const noexcept
    {
        if (length <= 0)
            return 0.0f;
        const float* data = channels[juce::jmin (channel, numChannels - 1)] + offset;
        const int64_t kNew = p - startNew;
        // Outside a gap fade the old index is -1, which contains rejects, so only the current
        // placement contributes.
        const int64_t kOld = gapFading ? p - startOld : -1;
        return (contains (kNew) ? aNew * data[kNew] : 0.0f) + (contains (kOld) ? aOld * data[kOld] : 0.0f);
    }

    bool contains (int64_t k) const noexcept { return k >= 0 && k < length; }
};

// The swells of a set that meet a block, read at the gaps in force.
struct SwellsInBlock
{
    std::array<TimelineSwell, TimelinePlayback::maxSwells> swells;
    int count = 0;

    // Done once per block, so that the sample loop walks only the swells that can sound in it. The
    // entries are copies and stay usable when outgoingCount is set to 0 in mid-block.
    SwellsInBlock (const SwellSource* sources, int numSources, double gapCurrent, double gapPrevious,
                   int64_t from, int64_t to) noexcept
    {
        for (int i = 0; i < juce::jmin (numSources, TimelinePlayback::maxSwells); ++i)
        {
            const TimelineSwell placed (sources[i], gapCurrent, gapPrevious);
            if (placed.meets (from, to))
                swells[(size_t) count++] = placed;
        }
    }

    bool reach (int64_t p, bool gapFading) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (swells[(size_t) i].reaches (p, gapFading))
                return true;
        return false;
    }

    // The first swell's value alone when there is one swell, so one take plays exactly as it always has.
    float valueAt (int channel, int64_t p, float aNew, float aOld, bool gapFading) const noexcept
    {
        float value = count > 0 ? swells[0].valueAt (channel, p, aNew, aOld, gapFading) : 0.0f;
        for (int i = 1; i < count; ++i)
            value += swells[(size_t) i].valueAt (channel, p, aNew, aOld, gapFading);
        return value;
    }
};

bool anySwellToPlay (const SwellSource* sources, int count) noexcept
{
    for (int i = 0; i < juce::jmin (count, TimelinePlayback::maxSwells); ++i)
    {
        const auto& source = sources[i];
        if (source.audio != nullptr && source.audio->getNumChannels() > 0
            && juce::jmin (source.placement.swellLength, source.audio->getNumSamples() - source.offset) > 0)
            return true;
    }
    return false;
}
} // namespace

void TimelinePlayback::play (juce::AudioBuffer<float>& buffer, const Block& block,
                             const juce::AudioBuffer<float>& swell, const SwellPlacement& placement) noexcept
{
    const SwellSource source { &swell, 0, placement };
    play (buffer, block, &source, 1);
}

bool TimelinePlayback::followTimeline (const Block& block, int numSamples) noexcept
{
    constexpr auto nothingHeard = std::numeric_limits<int64_t>::min();
    if (block.hasTimeline)
    {
        // A position that does not move (stopped transport) passes the input through untouched, but
        // the first block after the transport starts plays even when the host parked there before.
        const bool transportJustStarted = block.isPlaying && ! lastBlockWasPlaying;
        // Updated only after transportJustStarted has read the previous block's value.
        lastBlockWasPlaying = block.isPlaying;
        if (block.timelineSample == lastBlockPosition && ! transportJustStarted)
        {
            swellHeardUntil = nextBlockPosition = nothingHeard;
            return false;
        }
        lastBlockPosition = block.timelineSample;
        nextBlockPosition = block.timelineSample + numSamples;
    }
    else
    {
        nextBlockPosition = nothingHeard;
    }
    swellHeardUntil = nothingHeard;
    return true;
}

void TimelinePlayback::play (juce::AudioBuffer<float>& buffer, const Block& block, const SwellSource* swells,
                             int count) noexcept
{
    // Has to come before followTimeline, which overwrites the nextBlockPosition that carriesOn
    // compares with.
    if (outgoingCount > 0 && ! carriesOn (block))
        dropOutgoingSwell(); // the outgoing swells were not being heard here

    const int numSamples = buffer.getNumSamples();
    // A repeated position leaves here, before the clearing below, so the input passes through in
    // mode 1 too.
    if (! followTimeline (block, numSamples))
        return;

    if (block.mode == 1 && ! buffer.hasBeenCleared())
        buffer.clear();

    const bool hasSwell = anySwellToPlay (swells, count);
    if (! block.hasTimeline || (! hasSwell && outgoingCount == 0))
        return;

    // The return above guarantees a source: either count is above 0 or an outgoing swell exists.
    const double sr = count > 0 ? swells[0].placement.sampleRate : outgoing[0].placement.sampleRate;
    // A gap change is taken up only when it moves the swell by at least one sample and no gap fade
    // runs; one that arrives during a fade waits for a later block. At 48 kHz a change from 0.10 s
    // to 0.12 s is 960 samples and fades over 1440, while a change of 0.00001 s is 0.48 samples
    // and is ignored.
    if (gapFadeLength == 0 && std::abs (block.gapSec - gapCurrent) * sr >= 1.0)
    {
        gapPrevious = gapCurrent;
        gapCurrent = block.gapSec;
        gapFadePosition = 0;
        gapFadeLength = juce::jmax (1, static_cast<int> (0.03 * sr));
    }

    const int64_t blockEnd = block.timelineSample + numSamples;
    const SwellsInBlock installed (swells, count, gapCurrent, gapPrevious, block.timelineSample, blockEnd);
    const SwellsInBlock fadingOut (outgoing.data(), outgoingCount, gapCurrent, gapPrevious, block.timelineSample,
                                   blockEnd);
    for (int i = 0; i < installed.count; ++i)
    {
        const auto& swell = installed.swells[(size_t) i];
        // Only the position at the current gap counts here; sound from the old gap position or
        // from an outgoing swell does not mark the block as heard.
        if (blockEnd > swell.startNew && swell.startNew + swell.length > block.timelineSample)
            swellHeardUntil = blockEnd;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t p = block.timelineSample + i;
        float aNew = 1.0f, aOld = 0.0f;
        const bool gapFading = gapFadeLength > 0;

        if (gapFading)
        {
            // Counting before dividing makes the first weight 1/N and the last exactly 1, so the
            // fade ends without a step. The two weights add up to 1.
            ++gapFadePosition;
            aNew = float (gapFadePosition) / float (gapFadeLength);
            aOld = 1.0f - aNew;
            // gapFading was read before this reset, so the last sample is still treated as part of
            // the fade.
            if (gapFadePosition >= gapFadeLength)
                gapFadePosition = gapFadeLength = 0;
        }

        float fade = 1.0f;
        // Read before dropOutgoingSwell can zero the count, so the last sample of the fade still
        // takes the crossfade path, with weight 0 for the outgoing swells.
        const bool crossfading = outgoingCount > 0;
        if (installFadeLength > 0)
        {
            ++installFadePosition;
            fade = float (installFadePosition) / float (installFadeLength);
            if (installFadePosition >= installFadeLength)
                dropOutgoingSwell();
        }

        // Tested after the fades have advanced, so they keep their timing through samples where no
        // swell sounds.
        const bool heardIn = installed.reach (p, gapFading);
        const bool heardOut = crossfading && fadingOut.reach (p, gapFading);
        if (! heardIn && ! heardOut)
            continue;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float v = installed.valueAt (channel, p, aNew, aOld, gapFading);
            float* out = buffer.getWritePointer (channel);
            // With fade 0.25, an installed value of 0.4 and an outgoing value of 0.8, the mix is
            // 0.1 + 0.6 = 0.7 before the gain. Without outgoing swells, the installed one fades in
            // from silence.
            if (crossfading)
                out[i] += (fade * v + (1.0f - fade) * fadingOut.valueAt (channel, p, aNew, aOld, gapFading))
                          * block.swellGain;
            else
                out[i] += v * block.swellGain * fade;
        }
    }
}
