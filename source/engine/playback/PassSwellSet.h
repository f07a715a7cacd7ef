#pragma once

#include "engine/render/PassSwells.h"
#include "TimelinePlayback.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The swells of a whole pass packed for playback: one storage and one source per phrase, placed so
// that each is heard where it was rendered at the Gap it was rendered with, and moves as the single
// take's swell does when the Gap changes.
// Built on the render worker (it allocates); read by the audio thread once handed over.
class PassSwellSet
{
public:
    void build (const std::vector<PassSwell>& swells, double sampleRate, double renderedGapSec);
    // The same from swells kept elsewhere, in this order (none may be null).
    void build (const std::vector<const PassSwell*>& swells, double sampleRate, double renderedGapSec);
    // One swell, kept as it is (its storage moves in), at its placement: the single take's.
    void hold (juce::AudioBuffer<float>&& swell, const SwellPlacement& placement);

    int size() const noexcept { return (int) sources.size(); }
    const SwellSource* getSources() const noexcept { return sources.data(); }
    // The phrase (index into the swells built from) that source `index` plays.
    int phraseOf (int index) const noexcept { return phrases[(size_t) index]; }
    const juce::AudioBuffer<float>& getStorage() const noexcept { return storage; }

private:
    juce::AudioBuffer<float> storage;
    std::vector<SwellSource> sources;
    std::vector<int> phrases;
};
