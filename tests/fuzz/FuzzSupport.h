#pragma once

// Shared by the fuzzers: one prepared processor for the whole run, in a throw-away HOME so that
// its presets never land in the user's Documents.
#include "processor/VesperineAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>

namespace fuzzSupport
{
// Points HOME and the XDG folders at a fresh temporary folder; LLVMFuzzerInitialize (in FuzzSupport.cpp)
// calls it first.
void useTemporaryHome();

// A processor prepared at 48 kHz, 512-sample blocks, in real time: renders a restored take sets off
// run on its worker as in a host (a worst-case render takes about 2 s under the sanitizers, which
// would read as a hang if the input waited for it), and the blocks play whatever is installed.
VesperineAudioProcessor& processor();

// One block of silence through the processor at a playing position near the restored take.
void processOneBlock (VesperineAudioProcessor& processor);

// Ends the run with a crash that the fuzzer records, when an invariant does not hold.
inline void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// What every state the processor writes must be: parseable, "PARAMETERS" with only "PARAM"
// children of finite values, at most one "CAPTURE" and at most one "PHRASES".
void checkSavedState (VesperineAudioProcessor& processor);

// A whole pass read from a saved state: the same with the texts kept in the blob as through the
// whole parse, and within the reader's bounds.
void checkPhrasesReading (const void* data, int sizeInBytes);
} // namespace fuzzSupport
