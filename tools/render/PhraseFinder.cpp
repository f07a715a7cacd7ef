#include "PhraseFinder.h"

#include "engine/WordDetector.h"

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
    const auto minGap = (int64_t) std::llround (juce::jmax (0.0, minGapSec) * sampleRate);

    WordDetector detector;
    bool heardSound = false;
    int lastSoundEnd = -1;

    for (int i = 0; i < len; ++i)
    {
        const auto average = detector.slide (stem, i, tuning);
        if (! average.has_value())
            continue;

        const auto verdict = detector.judge (i, *average, tuning);
        if (verdict == WordDetector::Verdict::soundStarts)
        {
            const int loudStart = detector.loudRunStart();
            const bool longGap = ! heardSound || (int64_t) loudStart - lastSoundEnd - 1 >= minGap;
            if (longGap)
                phrases.push_back ({ juce::jmax (0, loudStart - (tuning.averagingWindow - 1)),
                                     heardSound ? lastSoundEnd + 1 : 0 });
            heardSound = true;
        }
        if (verdict == WordDetector::Verdict::soundStarts || verdict == WordDetector::Verdict::sound)
            lastSoundEnd = i;
    }

    return phrases;
}
} // namespace vesperine::render
