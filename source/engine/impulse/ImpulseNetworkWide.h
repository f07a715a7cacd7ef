#pragma once

#include "ImpulseGenerator.h"

// Whether renderNetworkWide can be built here (x86-64 with a compiler that targets single
// functions at AVX2); whether it can run is asked at run time.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
    #define VESPERINE_NETWORK_WIDE 1
#else
    #define VESPERINE_NETWORK_WIDE 0
#endif

// True when this processor runs AVX2, so renderNetworkWide may be called. Binaries built here run
// on any x86-64 processor: the wide path is only ever taken on one that has it.
bool wideNetworkAvailable() noexcept;

#if VESPERINE_NETWORK_WIDE
// Runs the feedback delay network on a unit impulse for one channel, four lines in each AVX2 vector:
// the same double-precision arithmetic, step for step and in the same order, as renderNetworkPair
// gives that channel, so its output is bit for bit the same. Channels are independent: each can
// run on a thread of its own.
void renderNetworkWide (float* out, int numSamples, int channel, const ImpulseNetworkLayout& layout,
                        const ReverbType& type, double damping, int lineHeadroom);
#endif
