#pragma once

#include "engine/EngineTypes.h"
#include "WordDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The recording front end of the engine: appends the input to the 30-second take in step with
// the host's timeline and stops by itself a little after the first word has begun.
// Everything but prepare, setClock and the published atomics belongs to the audio thread.
class CaptureRecorder
{
public:
    // Records into take, which the take store owns and sizes (capacityFor).
    explicit CaptureRecorder (juce::AudioBuffer<float>& take) : capture (take) {}

    static int capacityFor (double sampleRate) noexcept;

    // A host's position may wander this far from the recorded length before it counts as a jump.
    static constexpr int64_t driftToleranceSamples = 16;

    // Message thread. A changed size reallocates and zeroes the take; an unchanged one keeps it.
    void prepare (int numChannels, double sampleRate);
    int capacity() const noexcept { return capture.getNumSamples(); }
    void setClock (MillisecondClock newClock);

    // Clears the take and the detector; leaves `recording` and `startTL` alone.
    void resetTake() noexcept;

    // The same for a take that only this recorder writes: clears only what it recorded since.
    void resetRecordedTake() noexcept;

    // False within 1.5 s of the last automatic finish, so a click on a just-finished capture
    // does not throw the new take away.
    bool rearmGuardAllows() const noexcept;

    void startRecording() noexcept { recording = 1; }

    // Manual stop: keeps the take, word or not. Returns the take length, or -1 when not recording.
    int stopRecording() noexcept;

    enum class BlockResult
    {
        continuing,
        finished
    };

    // Records one block while `recording` is 1 and watches it for the first word.
    // `finished` means the take has just ended by itself (takeLength is set, recording is 0).
    BlockResult recordBlock (const juce::AudioBuffer<float>& block,
                             int64_t timelineSample,
                             bool isPlaying,
                             bool hasTimeline,
                             double bodySec,
                             double sensitivity) noexcept;

    // After a restored or preserved take has been copied into `capture`.
    void installTake (int length, int64_t timelineStart) noexcept;

    CaptureState getCaptureState() const noexcept;
    int getRecordPosition() const noexcept { return recordPosition; }

    juce::AudioBuffer<float>& capture;
    std::atomic<int> takeLength { 0 };
    std::atomic<int64_t> startTL { 0 };
    std::atomic<int> recording { 0 };
    std::atomic<bool> wordDetected { false };
    std::atomic<int> recordedSamples { 0 };

private:
    enum class Alignment
    {
        record,
        finishNow
    };

    Alignment alignToTimeline (int64_t timelineSample, bool hasTimeline, int blockLength,
                               const WordDetectorTuning& tuning) noexcept;
    void skipAhead (int numSamples, const WordDetectorTuning& tuning) noexcept;
    void restartAt (int64_t timelineSample) noexcept;
    void resetDetector() noexcept;
    void resetPositions() noexcept;
    void appendBlock (const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    bool detect (int from, int to, const WordDetectorTuning& tuning) noexcept;
    BlockResult finish() noexcept;

    int recordPosition = 0;
    int recordedEnd = 0; // one past the furthest sample recorded since the last reset
    bool timelineStartKnown = false;
    CaptureStopRule stopRule;
    uint32_t lastFinishMs = 0;
    double sampleRate = 44100.0;
    MillisecondClock clock { systemMilliseconds };

    JUCE_DECLARE_NON_COPYABLE (CaptureRecorder)
};
