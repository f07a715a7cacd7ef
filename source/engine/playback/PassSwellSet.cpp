/*
 * Packs swells end to end in one buffer and records for each its offset, placement and phrase
 * index. Both ways of filling a set replace what it held. Sources point at this object's own
 * storage, so they hold only while the set stays at its address.
 */
#include "PassSwellSet.h"

void PassSwellSet::build (const std::vector<PassSwell>& swells, double sampleRate, double renderedGapSec)
{
    std::vector<const PassSwell*> each;
    each.reserve (swells.size());
    for (const auto& swell : swells)
        each.push_back (&swell);
    build (each, sampleRate, renderedGapSec);
}

void PassSwellSet::build (const std::vector<const PassSwell*>& swells, double sampleRate, double renderedGapSec)
{
    int channels = 1, total = 0;
    for (const auto* swell : swells)
    {
        channels = juce::jmax (channels, swell->swell.getNumChannels());
        total += swell->placed.length;
    }

    // Sized once for the full placed lengths; the copies below can only be shorter, so each offset
    // fits.
    storage.setSize (channels, juce::jmax (1, total));
    storage.clear();
    sources.clear();
    sources.reserve (swells.size());
    phrases.clear();
    phrases.reserve (swells.size());

    int offset = 0;
    for (size_t phrase = 0; phrase < swells.size(); ++phrase)
    {
        const auto& swell = *swells[phrase];
        const int length = juce::jmin (swell.placed.length, swell.swell.getNumSamples());
        // Empty swells get no source: lengths 100, 0, 50 give offsets 0 and 100 and phrases 0 and
        // 2.
        if (length <= 0 || swell.swell.getNumChannels() == 0)
            continue;
        for (int channel = 0; channel < channels; ++channel)
            storage.copyFrom (channel, offset, swell.swell, juce::jmin (channel, swell.swell.getNumChannels() - 1), 0,
                              length);

        auto heard = swell.placed;
        // The placement's end is derived from this length, so it must match the samples copied.
        heard.length = length;
        sources.push_back ({ &storage, offset, SwellPlacement::ofHeardPart (heard, renderedGapSec, sampleRate) });
        phrases.push_back ((int) phrase);
        offset += length;
    }
}

void PassSwellSet::hold (juce::AudioBuffer<float>&& swell, const SwellPlacement& placement)
{
    storage = std::move (swell);
    sources.assign (1, { &storage, 0, placement });
    phrases.assign (1, 0);
}
