#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Finds where the phrases of a whole vocal stem begin, with the capture's own word detector.
namespace vesperine::render
{
struct PhraseStart
{
    int onset = 0;     // first sample of the 5 ms window that began the word's loud stretch
    int quietFrom = 0; // first quiet sample after the previous sound (0 for the first phrase)
};

// The detector runs over the stem as one long capture: a 5 ms moving average of the mean absolute
// level against max (absolute threshold, noise floor x floor factor), both set by the sensitivity
// (0..1), with the floor the lowest average so far. A word is 15 ms of averages above the threshold
// once 60 ms of quiet have established the floor. A word starts a phrase when at least minGapSec
// lies between the end of the previous word-length loud stretch (its last average above the
// threshold) and the start of this one; the first word of the stem always starts one.
std::vector<PhraseStart> findPhrases (const juce::AudioBuffer<float>& stem, int length, double sampleRate,
                                      double sensitivity, double minGapSec);
} // namespace vesperine::render
