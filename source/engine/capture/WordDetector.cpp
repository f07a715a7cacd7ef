/*
 * Decides sample by sample when a word has begun and when a capture of it should stop. The caller
 * first slides the window to a sample and then, once an average exists, has that sample judged,
 * with indices rising by one. WordDetector learns a noise floor and reports loud runs;
 * CaptureStopRule listens to it until the first word and from then on follows the peak level
 * alone.
 */
#include "WordDetector.h"

#include <cmath>

namespace
{
constexpr double longestBodySec = 30.0;  // a longer Body could never stop before the take is full

int samplesIn (double seconds, double sampleRate) noexcept
{
    return (int) (seconds * sampleRate);
}
} // namespace

WordDetectorTuning WordDetectorTuning::make (double sampleRate, double bodySec, double sensitivity) noexcept
{
    const double body = std::isfinite (bodySec) ? juce::jlimit (0.0, longestBodySec, bodySec) : 0.0;
    const double sens = std::isfinite (sensitivity) ? juce::jlimit (0.0, 1.0, sensitivity) : 0.5;

    WordDetectorTuning tuning;
    tuning.averagingWindow = juce::jmax (1, samplesIn (0.005, sampleRate));
    // Never shorter than the window, so a verdict rests on a full window.
    tuning.decisionDelay = juce::jmax (tuning.averagingWindow, samplesIn (0.01, sampleRate));
    tuning.loudRun = juce::jmax (1, samplesIn (0.015, sampleRate));
    tuning.quietRun = juce::jmax (1, samplesIn (0.06, sampleRate));
    tuning.recordAfterWord = samplesIn (body, sampleRate) + samplesIn (0.05, sampleRate) + samplesIn (0.3, sampleRate);
    tuning.stopExtension = samplesIn (2.0, sampleRate);
    // At a sensitivity of 0.5 the absolute threshold is 0.0105 and the factor 7.25. A floor of
    // 0.001 gives 0.00725, so the absolute threshold rules; a floor of 0.002 gives 0.0145 and
    // takes over.
    tuning.absoluteThreshold = 0.02 - 0.019 * sens;
    tuning.floorFactor = 12.0 - 9.5 * sens;
    return tuning;
}

void WordDetector::reset() noexcept
{
    *this = WordDetector();
}

// The sample leaving the window is read back from audio, so the buffer must still hold it
// unchanged.
std::optional<double> WordDetector::slide (const juce::AudioBuffer<float>& audio, int i,
                                          const WordDetectorTuning& tuning) noexcept
{
    const int window = tuning.averagingWindow;
    return slideLevels (meanAbsoluteLevel (audio, i), i >= window ? meanAbsoluteLevel (audio, i - window) : 0.0f, i,
                        tuning);
}

std::optional<double> WordDetector::slideLevels (float entering, float leaving, int i,
                                                 const WordDetectorTuning& tuning) noexcept
{
    const int window = tuning.averagingWindow;
    levelSum += entering;
    if (i >= window)
        levelSum -= leaving;
    if (i < window - 1)
        return std::nullopt;
    return levelSum / window;
}

// The learned floor and the quiet count survive the gap.
void WordDetector::restartWindowAt (const juce::AudioBuffer<float>& audio, int position,
                                    const WordDetectorTuning& tuning) noexcept
{
    // The sum must hold exactly the window before `position`, zeros of the gap included; a plain zero
    // would leave the samples before the gap to be subtracted later when the gap is shorter than the window.
    loudCount = 0;
    levelSum = 0.0;
    for (int i = juce::jmax (0, position - tuning.averagingWindow); i < position; ++i)
        levelSum += meanAbsoluteLevel (audio, i);
}

WordDetector::Verdict WordDetector::judge (int i, double average, const WordDetectorTuning& tuning) noexcept
{
    // The floor can only fall. A steady sound from the start sets the floor at its own level, and
    // as the factor from make is at least 2.5, it is judged quiet rather than a word.
    floorLevel = juce::jmin (floorLevel, average);
    if (i < tuning.decisionDelay)
        return Verdict::undecided;

    const double threshold = juce::jmax (tuning.absoluteThreshold, floorLevel * tuning.floorFactor);
    if (average <= threshold)
    {
        loudCount = 0;
        if (! floorReady)
            floorReady = ++quietCount >= tuning.quietRun;
        return Verdict::quiet;
    }

    // Loud samples before the floor is known neither count nor reset the quiet count.
    if (! floorReady)
        return Verdict::undecided;

    if (loudCount++ == 0)
        loudStart = i;
    if (loudCount < tuning.loudRun)
        return Verdict::undecided;
    // Equality holds once per run, so a word is announced a single time however long it lasts.
    return loudCount == tuning.loudRun ? Verdict::soundStarts : Verdict::sound;
}

//==============================================================================
void CaptureStopRule::reset() noexcept
{
    *this = CaptureStopRule();
}

CaptureStopRule::Step CaptureStopRule::judge (int i, double average, const WordDetectorTuning& tuning) noexcept
{
    if (wordFound)
    {
        // The peak is checked before the stop point, so a new peak on the very sample where
        // recording would stop still extends it, up to stopLimit.
        if (average > peakLevel)
        {
            peakLevel = average;
            stopAt = juce::jmin (stopLimit, i + tuning.recordAfterWord);
        }
        return i >= stopAt ? Step::stop : Step::recording;
    }

    if (detector.judge (i, average, tuning) != WordDetector::Verdict::soundStarts)
        return Step::listening;

    stopAt = i + tuning.recordAfterWord;
    // With a word at 30000, recordAfterWord of 74400 and an extension of 96000, stopAt is 104400
    // and can move no further than 200400.
    stopLimit = i + tuning.stopExtension + tuning.recordAfterWord;
    peakLevel = average;
    wordFound = true;
    return Step::wordFound;
}
