#pragma once

#include "WordDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A phrase is captured as a host would play it into the plug-in: in blocks of this size from the
// phrase's window start, the take ending with the block in which the capture stops.
inline constexpr int phraseCaptureBlockSize = 512;

// The last samples of the input and their levels (meanAbsoluteLevel), a ring indexed by the input's
// sample position: a phrase's capture window starts before the phrase rule knows of the phrase, so
// its first samples come from here. Silent blocks, missing channels and samples that are not finite
// are kept as 0. allocate and release run on the message thread; the rest is safe on the audio thread.
class InputLookBack
{
public:
    // Half a second before an onset (the window's lead-in) and the time the phrase rule takes to report it.
    static int lengthFor (double sampleRate, const WordDetectorTuning& phraseTuning) noexcept;

    void allocate (int numChannels, int length);
    void release();
    void clear() noexcept;

    // Keeps sample `index` of block as input position `position` (positions come in order) and
    // returns its level.
    float push (const juce::AudioBuffer<float>& block, int index, int position) noexcept;

    // A position is held for length() pushes after its own.
    int length() const noexcept { return size; }
    float levelAt (int position) const noexcept { return levels[(size_t) slotOf (position)]; }
    int slotOf (int position) const noexcept { return position % size; }
    const juce::AudioBuffer<float>& audio() const noexcept { return samples; }

private:
    juce::AudioBuffer<float> samples;
    std::vector<float> levels { 0.0f };
    int size = 1;
};

// The capture a host would make from a phrase's window start, run over the input's levels: once its
// stop rule is reached, it keeps the rest of that 512-sample block and ends; a capture that never
// stops ends at the take's capacity. Plain state: safe on the audio thread.
class PhraseCaptureRun
{
public:
    void start (int takeCapacity) noexcept;

    // Sample i of the window (counted from its start, in order): its level, and the level of the
    // sample averagingWindow before it (not read while i is below the window).
    void advance (int i, float entering, float leaving, const WordDetectorTuning& tuning) noexcept;

    // The same for the window starting at input position windowStart, its levels read from lookBack.
    void advance (int position, int windowStart, const InputLookBack& lookBack, const WordDetectorTuning& tuning) noexcept
    {
        const int i = position - windowStart;
        advance (i, lookBack.levelAt (position),
                 i >= tuning.averagingWindow ? lookBack.levelAt (position - tuning.averagingWindow) : 0.0f, tuning);
    }

    bool hasStopped() const noexcept { return stopFound; }
    // Samples from the window's start to where the capture ends (the capacity until it has stopped).
    int length() const noexcept { return end; }

private:
    CaptureStopRule rule;
    int end = 0;
    bool stopFound = false;
};
