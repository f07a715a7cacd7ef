/*
 * Turns a word position, a gap and a swell length into timeline samples, with seconds rounded to
 * whole samples in one place so that all positions agree.
 */
#include "SwellPlacement.h"

#include <algorithm>
#include <cmath>

int64_t secondsToSamples (double seconds, double sampleRate) noexcept
{
    const double exact = seconds * sampleRate;
    if (! std::isfinite (exact))
        return 0;
    // Clamped before the cast, because converting a double outside the int64 range is undefined.
    return (int64_t) std::round (std::clamp (exact, -1.0e15, 1.0e15));
}

int64_t SwellPlacement::gapInSamples (double gapSec, double sampleRate) noexcept
{
    return secondsToSamples (gapSec, sampleRate);
}

PlacedSwell SwellPlacement::heardPart (int64_t gapSamples, int64_t heardUntil) const noexcept
{
    // With startTL 0, word 1000, gap 200 and length 1500 the start is -700: 700 samples are
    // skipped and 800 are heard from timeline 0.
    const int64_t start = startTL + wordPosition - gapSamples - swellLength;
    PlacedSwell heard;
    heard.skipped = (int) std::clamp (-start, (int64_t) 0, (int64_t) std::numeric_limits<int>::max());
    heard.start = std::max ((int64_t) 0, start);
    heard.length = (int) std::clamp (std::min ((int64_t) swellLength - heard.skipped, heardUntil - heard.start),
                                     (int64_t) 0, (int64_t) std::max (0, swellLength));
    return heard;
}

PlacedSwell SwellPlacement::heardPartFor (double gapSec, int64_t heardUntil) const noexcept
{
    return heardPart (gapInSamples (gapSec, sampleRate), heardUntil);
}

int64_t SwellPlacement::endFor (double gapSec) const noexcept
{
    return startTL + wordPosition - gapInSamples (gapSec, sampleRate);
}

int64_t SwellPlacement::startFor (double gapSec) const noexcept
{
    return endFor (gapSec) - swellLength;
}

SwellPlacement SwellPlacement::ofHeardPart (const PlacedSwell& heard, double gapSec, double sampleRate) noexcept
{
    SwellPlacement placement;
    placement.startTL = heard.start;
    // Adding the gap here cancels its subtraction in endFor: start 5000, length 800 and gap 200
    // give word 1000 and an end at 5800, which is start + length.
    placement.wordPosition = (int) std::clamp (heard.length + gapInSamples (gapSec, sampleRate),
                                               (int64_t) std::numeric_limits<int>::min() / 2,
                                               (int64_t) std::numeric_limits<int>::max() / 2);
    placement.swellLength = heard.length;
    placement.sampleRate = sampleRate;
    return placement;
}
