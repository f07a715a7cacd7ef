#pragma once

#include "WordDetector.h"

#include <optional>
#include <vector>

// Where a phrase begins in a pass or a stem, in samples from its start.
struct PhraseStart
{
    int onset = 0;     // first sample of the 5 ms window that began the word's loud stretch
    int quietFrom = 0; // first quiet sample after the previous sound (0 for the first phrase)
};

inline constexpr double phraseLeadInSeconds = 0.5;

// Where the capture of a phrase starts: half a second before its onset, but not before the quiet
// that follows the previous phrase.
int phraseWindowStart (const PhraseStart& phrase, double sampleRate) noexcept;

// The phrase rule, sample by sample, for the whole-pass capture and the stem tool alike. The capture's
// detector runs over everything as one long capture; a word starts a phrase when at least the minimum
// gap lies between the end of the previous word-length loud stretch (its last average above the
// threshold) and the start of this one. The first word always starts one.
// prepare allocates (message thread); reset and push are safe on the audio thread.
class PhraseTracker
{
public:
    void prepare (double sampleRate, double sensitivity, double minGapSec);
    void reset() noexcept;
    // Another Sensitivity from the next sample on; what was heard so far stays.
    void retune (double sensitivity) noexcept;

    // The level (meanAbsoluteLevel) of the next sample. Returns the phrase whose first word has just
    // been heard, when this sample completes one.
    std::optional<PhraseStart> push (float level) noexcept;

    int samplesHeard() const noexcept { return position; }
    const WordDetectorTuning& getTuning() const noexcept { return tuning; }

private:
    WordDetectorTuning tuning;
    double rate = 44100.0;
    int64_t minGap = 0;
    WordDetector detector;
    std::vector<float> recentLevels; // the last averagingWindow levels, a ring
    int position = 0;
    bool heardSound = false;
    int lastSoundEnd = -1;
};
