#include "PhraseFinder.h"

#include "engine/CaptureRecorder.h"

#include <cmath>

namespace vesperine::render
{
std::vector<PhraseStart> findPhrases (const juce::AudioBuffer<float>& stem, int length, double sampleRate,
                                      double sensitivity, double minGapSec)
{
    std::vector<PhraseStart> phrases;
    const int len = juce::jlimit (0, stem.getNumSamples(), length);
    if (len <= 0 || ! (sampleRate > 0.0))
        return phrases;

    // The Body only sets how long a capture keeps recording, which does not matter here.
    const auto tuning = WordDetectorTuning::make (sampleRate, 0.0, sensitivity);
    const int window = tuning.averagingWindow;
    const auto minGap = (int64_t) std::llround (juce::jmax (0.0, minGapSec) * sampleRate);

    double levelSum = 0.0;
    double floorLevel = 1e30;
    int quietCount = 0;
    bool floorReady = false;
    int loudCount = 0;
    int loudStart = 0;
    bool heardSound = false;
    int lastSoundEnd = -1;

    for (int i = 0; i < len; ++i)
    {
        levelSum += meanAbsoluteLevel (stem, i);
        if (i >= window)
            levelSum -= meanAbsoluteLevel (stem, i - window);
        if (i < window - 1)
            continue;

        const double average = levelSum / window;
        floorLevel = juce::jmin (floorLevel, average);
        if (i < tuning.decisionDelay)
            continue;

        const double threshold = juce::jmax (tuning.absoluteThreshold, floorLevel * tuning.floorFactor);
        if (average <= threshold)
        {
            loudCount = 0;
            if (! floorReady)
                floorReady = ++quietCount >= tuning.quietRun;
            continue;
        }

        if (! floorReady)
            continue;

        if (loudCount++ == 0)
            loudStart = i;
        if (loudCount < tuning.loudRun)
            continue;

        if (loudCount == tuning.loudRun)
        {
            const bool longGap = ! heardSound || (int64_t) loudStart - lastSoundEnd - 1 >= minGap;
            if (longGap)
                phrases.push_back ({ juce::jmax (0, loudStart - (window - 1)), heardSound ? lastSoundEnd + 1 : 0 });
            heardSound = true;
        }
        lastSoundEnd = i;
    }

    return phrases;
}
} // namespace vesperine::render
