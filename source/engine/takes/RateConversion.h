#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The one conversion of kept audio (a restored take, the phrases of a pass) to the engine's rate.

// The ratio that takes audio at fromRate to toRate; 1 while either rate is unknown.
double rateRatio (double toRate, double fromRate) noexcept;

// The samples that length samples become at ratio times their rate (rounded down), limited to
// [lowest, highest]; limited in double first, so no rate or length can overflow it.
int convertedLength (int length, double ratio, int lowest, int highest) noexcept;

// A timeline place at ratio times its rate, limited so that no rate can overflow it.
int64_t convertedPlace (int64_t place, double ratio) noexcept;

// Linear interpolation from the source's rate to ratio times it, into the first n frames of destination.
// Channels the source lacks repeat its last one.
void convertRate (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source,
                  int sourceLength, double ratio, int n);
