#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Linear interpolation from the source's rate to ratio times it, into the first n frames of destination.
// Channels the source lacks repeat its last one.
void convertRate (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                  int sourceLength, double ratio, int n);
