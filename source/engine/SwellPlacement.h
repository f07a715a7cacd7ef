#pragma once

#include <cstdint>

// Where the swell sits on the host timeline: it ends Gap before the word, where the word was when
// the take was recorded. The one rule for playback, the status line, the export and the tools.
struct SwellPlacement
{
    int64_t startTL = 0;   // timeline sample of the take's first sample
    int wordPosition = -1; // in the take
    int swellLength = 0;
    double sampleRate = 44100.0;

    static int64_t gapInSamples (double gapSec, double sampleRate) noexcept;

    int64_t endFor (double gapSec) const noexcept;   // one past the swell's last sample
    int64_t startFor (double gapSec) const noexcept; // the swell's first sample
    // Where the swell is heard from: a swell that would begin before timeline 0 is cut there.
    int64_t heardFromFor (double gapSec) const noexcept;
};
