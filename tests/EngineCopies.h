#pragma once

#include "engine/SwellEngine.h"

// Copies of what the engine holds, read through its claimed read; empty while a capture records.

// The single take's installed swell.
inline juce::AudioBuffer<float> installedSwellOf (const SwellEngine& engine)
{
    juce::AudioBuffer<float> copy;
    engine.readTakeAndSwell ([&copy] (const TakeAndSwell& read) { copy.makeCopyOf (read.swell); });
    return copy;
}

// The live take, its whole storage.
inline juce::AudioBuffer<float> liveTakeOf (const SwellEngine& engine)
{
    juce::AudioBuffer<float> copy;
    engine.readTakeAndSwell ([&copy] (const TakeAndSwell& read) { copy.makeCopyOf (read.take); });
    return copy;
}
