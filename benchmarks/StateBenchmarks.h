#pragma once

#include <juce_core/juce_core.h>

// Prints save and restore times of the processor's state with a short and a long take.
void benchmarkState();

// The state a processor saves while it holds a stereo take of `seconds` recorded at `takeRate`.
juce::MemoryBlock savedStateWithTake (double seconds, double takeRate);
