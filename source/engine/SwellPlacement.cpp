/*
 * Derives each position from the one before: the gap sets the end, the length sets the start, and
 * clamping at 0 sets where the swell is heard.
 */
#include "SwellPlacement.h"

#include <algorithm>
#include <cmath>

int64_t SwellPlacement::gapInSamples (double gapSec, double sampleRate) noexcept
{
    return (int64_t) std::llround (gapSec * sampleRate);
}

int64_t SwellPlacement::endFor (double gapSec) const noexcept
{
    return startTL + wordPosition - gapInSamples (gapSec, sampleRate);
}

int64_t SwellPlacement::startFor (double gapSec) const noexcept
{
    return endFor (gapSec) - swellLength;
}

int64_t SwellPlacement::heardFromFor (double gapSec) const noexcept
{
    return std::max ((int64_t) 0, startFor (gapSec));
}
