#pragma once

#include "engine/EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// Sample counts and levels that the word detector works with, from the rate, the Body and the Sensitivity.
struct WordDetectorTuning
{
    int averagingWindow = 1;  // W: 5 ms moving average
    int decisionDelay = 1;    // D: no decision in the first 10 ms
    int loudRun = 1;          // 15 ms of consecutive loud samples make a word
    int quietRun = 1;         // 60 ms of quiet samples establish the noise floor
    int recordAfterWord = 0;  // C: the Body plus 350 ms
    int stopExtension = 0;    // how far new peaks may push the stop point (2 s)
    double absoluteThreshold = 0.0;
    double floorFactor = 1.0;

    static WordDetectorTuning make (double sampleRate, double bodySec, double sensitivity) noexcept;
};

// The level detector that finds words, for the live capture and the phrase finder alike: a 5 ms
// moving average of meanAbsoluteLevel, the lowest average so far as the noise floor, and a word once
// the average has stayed above max (absolute threshold, floor x factor) for 15 ms after 60 ms of
// quiet have established the floor. Plain state, no allocation: safe on the audio thread.
class WordDetector
{
public:
    void reset() noexcept;

    // Moves the window on to sample i of audio (samples before i were given in order, or restarted
    // with restartWindowAt). Returns the window's average, or nothing while the window is filling.
    std::optional<double> slide (const juce::AudioBuffer<float>& audio, int i, const WordDetectorTuning& tuning) noexcept;

    // The same for a caller that keeps the levels (meanAbsoluteLevel) itself: `entering` is sample i's,
    // `leaving` the one averagingWindow samples earlier (not read while i is below the window).
    std::optional<double> slideLevels (float entering, float leaving, int i, const WordDetectorTuning& tuning) noexcept;

    // After a gap in the audio: the window sum is taken afresh from the samples before `position`,
    // and a loud run does not carry over the gap.
    void restartWindowAt (const juce::AudioBuffer<float>& audio, int position, const WordDetectorTuning& tuning) noexcept;

    enum class Verdict
    {
        undecided, // too early, the floor is not known yet, or a loud run that is still short
        quiet,
        soundStarts, // the loud run has just become long enough: a word
        sound        // the loud run goes on
    };

    // Judges sample i, whose window average is `average`.
    Verdict judge (int i, double average, const WordDetectorTuning& tuning) noexcept;

    // The first sample of the current loud run.
    int loudRunStart() const noexcept { return loudStart; }

private:
    double levelSum = 0.0;
    double floorLevel = 1e30;
    int quietCount = 0;
    bool floorReady = false;
    int loudCount = 0;
    int loudStart = 0;
};

// The capture's stop rule over the detector's verdicts: the first word sets a stop point Body + 350 ms
// on, new peaks of the word push it on, at most 2 s past the first stop point.
class CaptureStopRule
{
public:
    void reset() noexcept;

    enum class Step
    {
        listening,
        wordFound, // the first word has just been found
        recording, // the word is known, the stop point lies ahead
        stop       // the stop point has been reached
    };

    // Sample i of the take, whose window average is `average`.
    Step judge (int i, double average, const WordDetectorTuning& tuning) noexcept;

    bool hasWord() const noexcept { return wordFound; }

    WordDetector detector;

private:
    bool wordFound = false;
    double peakLevel = 0.0;
    int stopAt = 0;
    int stopLimit = 0;
};
