#pragma once

#include "engine/capture/PhraseTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Finds where the phrases of a whole vocal stem begin, with the rule the whole-pass capture uses.
namespace vesperine::render
{
using ::PhraseStart;
using ::phraseWindowStart;

// The phrase starts PhraseTracker finds over the stem's first `length` samples.
std::vector<PhraseStart> findPhrases (const juce::AudioBuffer<float>& stem, int length, double sampleRate,
                                      double sensitivity, double minGapSec);
} // namespace vesperine::render
