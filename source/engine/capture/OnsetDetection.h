#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The renderer reads a take as the user would hear it: a sample that is not a
// finite number counts as silence, so one bad sample cannot spoil a render.
inline float finiteSample (float sample) noexcept
{
    return std::isfinite (sample) ? sample : 0.0f;
}

// meanAbsoluteLevel with non-finite samples read as 0.
float finiteMeanAbsoluteLevel (const juce::AudioBuffer<float>& take, int sampleIndex) noexcept;

// The word's onset in a finished take: the start of the first 5 ms window whose
// 60 Hz high-passed level rises above a threshold set by the take's own range.
// Returns -1 when the take holds no such rise.
int detectOnset (const juce::AudioBuffer<float>& take, int length, double sampleRate, double sensitivity);

// Where the body taken from the word stops: after bodySec, or earlier where the
// level comes back after a dip (the next syllable or word). Returns a sample index.
int findBodyEnd (const juce::AudioBuffer<float>& take, int length, int wordPosition, double sampleRate, double bodySec,
                 double sensitivity);
