#pragma once

#include "ImpulseGenerator.h"

// Whether renderNetworkPair is available (x86-64 and other targets with SSE2).
#if defined(__SSE2__) || defined(_M_X64)
    #define VESPERINE_NETWORK_PAIR 1
#else
    #define VESPERINE_NETWORK_PAIR 0
#endif

#if VESPERINE_NETWORK_PAIR
// Runs the feedback delay network on a unit impulse for channels firstChannel and
// firstChannel + 1 at once, one channel in each half of every two-double vector: the channels
// share the diffused input and the write positions and differ only in their LFO phases and
// output weights, so every step is the same double-precision arithmetic as one channel alone.
// The LFO is a rotation taken afresh from the sine every 1024 samples (read positions within
// 1e-12 samples of sin (phase)). secondOut may be null when only the first channel is wanted.
void renderNetworkPair (float* firstOut, float* secondOut, int numSamples, int firstChannel,
                        const ImpulseNetworkLayout& layout, const ReverbType& type, double damping, int lineHeadroom);
#endif
