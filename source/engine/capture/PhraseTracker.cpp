/*
 * Turns a stream of levels into phrase starts. Each push slides the detector's average on by one
 * sample and has it judged; when a word begins, the distance to the end of the last sound decides
 * whether it also begins a phrase. prepare must come first, as it sizes the ring that push
 * indexes.
 */
#include "PhraseTracker.h"

#include <cmath>

int phraseWindowStart (const PhraseStart& phrase, double sampleRate) noexcept
{
    const int leadIn = (int) std::llround (phraseLeadInSeconds * sampleRate);
    return juce::jmax (0, phrase.quietFrom, phrase.onset - leadIn);
}

void PhraseTracker::prepare (double sampleRate, double sensitivity, double minGapSec)
{
    // The Body only sets how long a capture keeps recording, which does not matter here.
    rate = sampleRate;
    tuning = WordDetectorTuning::make (sampleRate, 0.0, sensitivity);
    minGap = (int64_t) std::llround (juce::jmax (0.0, minGapSec) * sampleRate);
    recentLevels.assign ((size_t) tuning.averagingWindow, 0.0f);
    reset();
}

void PhraseTracker::reset() noexcept
{
    detector.reset();
    std::fill (recentLevels.begin(), recentLevels.end(), 0.0f);
    position = 0;
    heardSound = false;
    lastSoundEnd = -1;
}

void PhraseTracker::retune (double sensitivity) noexcept
{
    // The averaging window depends on the rate alone, so the levels kept still fit it.
    tuning = WordDetectorTuning::make (rate, 0.0, sensitivity);
}

std::optional<PhraseStart> PhraseTracker::push (float level) noexcept
{
    const int i = position++;
    auto& slot = recentLevels[(size_t) (i % tuning.averagingWindow)];
    // The slot still holds the level from averagingWindow samples ago, so it is read before being
    // overwritten.
    const float leaving = slot;
    slot = level;

    const auto average = detector.slideLevels (level, leaving, i, tuning);
    if (! average.has_value())
        return std::nullopt;

    const auto verdict = detector.judge (i, *average, tuning);
    if (verdict == WordDetector::Verdict::sound)
        lastSoundEnd = i;
    if (verdict != WordDetector::Verdict::soundStarts)
        return std::nullopt;

    std::optional<PhraseStart> phrase;
    const int loudStart = detector.loudRunStart();
    // With the last sound ending at 999 and the loud run starting at 1500, 500 samples lie
    // between; a minGap of 500 makes this a phrase, 501 does not.
    if (! heardSound || (int64_t) loudStart - lastSoundEnd - 1 >= minGap)
        phrase =
            PhraseStart { juce::jmax (0, loudStart - (tuning.averagingWindow - 1)), heardSound ? lastSoundEnd + 1 : 0 };
    heardSound = true;
    // Also moved on by words that start no phrase, so the gap is measured from the latest word.
    lastSoundEnd = i;
    return phrase;
}
