/*
 * Keeps the newest input samples with their levels in a ring, and works out from such levels where
 * a capture would end. push turns one input sample into one ring slot and its level;
 * PhraseCaptureRun::advance then takes the level entering the averaging window and the one leaving
 * it, one sample at a time after start, until the stop rule fires and fixes the end.
 */
#include "PhraseCaptureRun.h"

#include "PhraseTracker.h"

#include <cmath>

int InputLookBack::lengthFor (double sampleRate, const WordDetectorTuning& phraseTuning) noexcept
{
    return (int) std::llround (phraseLeadInSeconds * sampleRate) + phraseTuning.averagingWindow + phraseTuning.loudRun
           + 1;
}

void InputLookBack::allocate (int numChannels, int length)
{
    size = juce::jmax (1, length);
    samples.setSize (juce::jmax (1, numChannels), size);
    samples.clear();
    levels.assign ((size_t) size, 0.0f);
}

void InputLookBack::release()
{
    // One slot rather than none, because slotOf takes the position modulo size.
    size = 1;
    samples.setSize (1, 1);
    samples.clear();
    levels.assign (1, 0.0f);
}

void InputLookBack::clear() noexcept
{
    samples.clear();
    std::fill (levels.begin(), levels.end(), 0.0f);
}

float InputLookBack::push (const juce::AudioBuffer<float>& block, int index, int position) noexcept
{
    const int slot = slotOf (position);
    const bool silent = block.hasBeenCleared();
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        const float sample = (silent || channel >= block.getNumChannels()) ? 0.0f : block.getSample (channel, index);
        samples.setSample (channel, slot, std::isfinite (sample) ? sample : 0.0f);
    }
    const float level = meanAbsoluteLevel (samples, slot);
    levels[(size_t) slot] = level;
    return level;
}

//==============================================================================
void PhraseCaptureRun::start (int takeCapacity) noexcept
{
    rule.reset();
    end = takeCapacity;
    stopFound = false;
}

void PhraseCaptureRun::advance (int i, float entering, float leaving, const WordDetectorTuning& tuning) noexcept
{
    if (stopFound)
        return;
    const auto average = rule.detector.slideLevels (entering, leaving, i, tuning);
    if (! average.has_value() || rule.judge (i, *average, tuning) != CaptureStopRule::Step::stop)
        return;

    // Rounds up to the end of the block that holds i: a stop at 1000 or 1023 gives 1024, a stop at
    // 1024 gives 1536. A take capacity below that wins.
    const int blockEnd = (i / phraseCaptureBlockSize + 1) * phraseCaptureBlockSize;
    end = juce::jmin (end, blockEnd);
    stopFound = true;
}
