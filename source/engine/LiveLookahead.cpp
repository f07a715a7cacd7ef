/*
 * Adds up in seconds the wait from a swell's start to its finished render, then rounds it up to a
 * step and clamps it; the sample counts come from those seconds at one shared fallback rate.
 */
#include "LiveLookahead.h"

#include "engine/capture/PhraseCaptureRun.h"
#include "engine/capture/PhraseTracker.h"
#include "engine/render/SwellRenderer.h"

#include <cmath>

namespace
{
double usableRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
}
} // namespace

double lookaheadSecondsFor (const RenderSettings& settings, double sampleRate, int hostBlockSize) noexcept
{
    const double rate = usableRate (sampleRate);
    const auto tuning = WordDetectorTuning::make (rate, juce::jmin (settings.bodySec, longestBodySeconds), settings.sensitivity);
    const double captureAfterLeadIn =
        double (tuning.averagingWindow + tuning.loudRun + tuning.recordAfterWord + tuning.stopExtension
                + phraseCaptureBlockSize)
        / rate;
    // A length that is not finite counts as the longest swell, so the delay errs towards too long.
    const double swell = std::isfinite (settings.swellLengthSec)
                             ? juce::jlimit (0.0, swellCapacitySeconds, settings.swellLengthSec)
                             : swellCapacitySeconds;
    const double beforeWord = swell + settings.gapSec - settings.offsetSec;
    const double needed = phraseLeadInSeconds + captureAfterLeadIn + beforeWord
                          + juce::jmax (0, hostBlockSize) / rate + lookaheadRenderMarginSeconds;
    // A NaN or infinite gap or offset ends here, before the rounding and the clamp.
    if (! std::isfinite (needed))
        return longestLookaheadSeconds;
    // 6.2 s is 12.4 steps and becomes 6.5 s; the tiny subtraction keeps 6.0 s, nudged up by
    // floating-point error, from becoming 6.5 s.
    const double stepped = std::ceil (needed / lookaheadStepSeconds - 1.0e-9) * lookaheadStepSeconds;
    return juce::jlimit (lookaheadStepSeconds, longestLookaheadSeconds, stepped);
}

int lookaheadSamplesFor (const RenderSettings& settings, double sampleRate, int hostBlockSize) noexcept
{
    return (int) std::llround (lookaheadSecondsFor (settings, sampleRate, hostBlockSize) * usableRate (sampleRate));
}

int longestLookaheadSamples (double sampleRate) noexcept
{
    // At 44100 Hz this is 970200, the ceiling of lookaheadSamplesFor at that rate.
    return (int) std::llround (longestLookaheadSeconds * usableRate (sampleRate));
}
