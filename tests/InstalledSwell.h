#pragma once

#include "engine/SwellEngine.h"

// The single take's installed swell, copied through the engine's claimed read; empty while a
// capture records.
inline juce::AudioBuffer<float> installedSwellOf (const SwellEngine& engine)
{
    juce::AudioBuffer<float> copy;
    engine.readTakeAndSwell ([&copy] (const TakeAndSwell& read) { copy.makeCopyOf (read.swell); });
    return copy;
}
