#pragma once

#include "PhraseRender.h"

#include <vector>

// Reading a whole stem and writing what the phrase mode makes of it.
namespace vesperine::render
{
struct Stem
{
    juce::AudioBuffer<float> audio; // the whole stem, one or two channels
    double sampleRate = 0.0;
};

inline constexpr double longestStemSeconds = 20.0 * 60.0;
inline constexpr int64_t largestStemBytes = int64_t (2) << 30; // of 32-bit samples, all channels

// Reads a mono or stereo WAV or AIFF once. Longer than 20 minutes or more than 2 GB of samples is
// refused with a message that says so.
juce::String loadStem (const juce::File& file, Stem& stem);

struct WavFormat
{
    double sampleRate = 48000.0;
    bool asFloat = false; // 32-bit float instead of 24-bit integer
};

// Writes `audio`, or `audio` plus `added` when given (same shape), replacing any file of that name.
// The sum is made a block at a time, so no third buffer is needed.
juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, const WavFormat& format,
                       const juce::AudioBuffer<float>* added = nullptr);

// One row per phrase: index, onset, swell start and end, length (seconds) and peak (dBFS).
juce::String phraseTable (const std::vector<PhraseSwell>& phrases, double sampleRate);

juce::String decibelsText (float peak);
} // namespace vesperine::render
