#pragma once

#include <cstdint>
#include <limits>

// Seconds to samples, halves rounded away from zero; a value out of any sensible range saturates,
// and one that is not finite gives 0.
int64_t secondsToSamples (double seconds, double sampleRate) noexcept;

// Where a swell is heard on the timeline.
struct PlacedSwell
{
    int64_t onset = -1; // the detected onset, -1 when the render found none
    int64_t word = -1;  // onset plus the Start offset
    int64_t start = 0;  // first timeline sample heard
    int length = 0;     // samples heard (0 = no swell)
    int skipped = 0;    // leading swell samples cut at timeline 0
};

// Where the swell sits on the host timeline: it ends Gap before the word, where the word was when
// the take was recorded. The one rule for the renderer, playback, the status line, the exports and
// the tools; everything else asks it.
struct SwellPlacement
{
    int64_t startTL = 0;   // timeline sample of the take's first sample
    int wordPosition = -1; // in the take
    int swellLength = 0;
    double sampleRate = 44100.0;

    static constexpr int64_t heardToTheEnd = std::numeric_limits<int64_t>::max();

    static int64_t gapInSamples (double gapSec, double sampleRate) noexcept;

    // The samples of the swell that are heard with this gap: a swell that would begin before timeline 0
    // is cut there, and one that runs past heardUntil (where a recording ended) is cut there.
    PlacedSwell heardPart (int64_t gapSamples, int64_t heardUntil = heardToTheEnd) const noexcept;
    PlacedSwell heardPartFor (double gapSec, int64_t heardUntil = heardToTheEnd) const noexcept;

    int64_t endFor (double gapSec) const noexcept;   // one past the swell's last sample
    int64_t startFor (double gapSec) const noexcept; // the swell's first sample, before any cut
    int64_t heardFromFor (double gapSec) const noexcept { return heardPartFor (gapSec).start; }

    // The placement of a swell of which only the heard part was kept (a phrase of a whole pass): it
    // ends Gap before a word at start + length + Gap, so it moves with the Gap as a take's swell does.
    static SwellPlacement ofHeardPart (const PlacedSwell& heard, double gapSec, double sampleRate) noexcept;
};
