/*
 * Runs one PhraseTracker over a stem's mean level, sample by sample, and collects the phrase
 * starts it reports.
 */
#include "PhraseFinder.h"

namespace vesperine::render
{
std::vector<PhraseStart> findPhrases (const juce::AudioBuffer<float>& stem, int length, double sampleRate,
                                      double sensitivity, double minGapSec)
{
    std::vector<PhraseStart> phrases;
    // A length beyond the buffer is cut to it, and the negated test below also refuses a NaN rate.
    const int len = juce::jlimit (0, stem.getNumSamples(), length);
    if (len <= 0 || ! (sampleRate > 0.0))
        return phrases;

    PhraseTracker tracker;
    tracker.prepare (sampleRate, sensitivity, minGapSec);
    for (int i = 0; i < len; ++i)
        if (const auto phrase = tracker.push (meanAbsoluteLevel (stem, i)))
            phrases.push_back (*phrase);
    return phrases;
}
} // namespace vesperine::render
