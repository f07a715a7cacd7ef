#pragma once

#include "engine/AudioThread.h"
#include "PhraseCaptureRun.h"
#include "PhraseTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// One phrase heard in the stream and the audio kept for it: from its capture window's start up to
// where a capture started there stops by itself. `state` hands the slot over: the audio thread
// fills a free slot and marks it ready; a render thread takes a ready one, reads it and frees it.
struct LivePhraseSlot
{
    enum State : int
    {
        free,
        recording,
        ready,
        taken
    };

    std::atomic<int> state { free };
    juce::AudioBuffer<float> audio; // sized at prepare for the longest capture
    int length = 0;                 // samples kept
    int64_t windowStart = 0;        // stream sample of the audio's first sample
    bool wholeTake = false;         // the capture stopped by itself where the audio ends
    int generation = 0;             // of the stream it was heard in

    // The audio thread's, while recording.
    PhraseCaptureRun run;
    int segmentWindowStart = 0;
};

// Finds the phrases of the stream of samples the host sends, with the phrase rule, as they arrive,
// and keeps each one's capture window in a slot of its own while its capture runs; nothing else is
// kept. A phrase that finds every slot taken gets no swell.
// prepare and release run on the message thread while the audio thread leaves the recorder alone;
// restart, retune and recordBlock belong to the audio thread and never allocate, lock or wait;
// takeReady is a render thread's.
class LiveRecorder
{
public:
    static constexpr int slotCount = 8;
    static constexpr double minGapSeconds = 1.0; // the quiet before a word that starts a phrase, as in a pass

    void prepare (double sampleRate, int numChannels, double sensitivity, double bodySec);
    void release();
    size_t bytesHeld() const noexcept;

    // A new stream from sample 0: phrases still being recorded are dropped.
    void restart (int generation) noexcept VESPERINE_NONBLOCKING;
    // The settings the phrase rule and the captures follow from the next sample on.
    void retune (double sensitivity, double bodySec) noexcept VESPERINE_NONBLOCKING;
    // Records samples [start, start + count) of block as the stream's next ones. Returns how many
    // phrases became ready for a render.
    int recordBlock (const juce::AudioBuffer<float>& block, int start, int count) noexcept VESPERINE_NONBLOCKING;

    int64_t streamPosition() const noexcept { return segmentStart + position; }
    int phrasesHeard() const noexcept { return heard.load(); }
    int phrasesMissed() const noexcept { return missed.load(); }

    // A render thread: hands each ready phrase of `generation` to use (const LivePhraseSlot&), drops
    // ready phrases of other generations, and frees their slots. Returns how many it handed over.
    template <typename Use>
    int takeReady (int wantedGeneration, Use&& use)
    {
        int handed = 0;
        for (auto& slot : slots)
        {
            int expected = LivePhraseSlot::ready;
            if (! slot.state.compare_exchange_strong (expected, LivePhraseSlot::taken, std::memory_order_acq_rel))
                continue;
            if (slot.generation == wantedGeneration)
            {
                use (static_cast<const LivePhraseSlot&> (slot));
                ++handed;
            }
            slot.state.store (LivePhraseSlot::free, std::memory_order_release);
        }
        return handed;
    }

private:
    void recordSample (const juce::AudioBuffer<float>& block, int index) noexcept;
    void openPhrase (const PhraseStart& start, int now) noexcept;
    void closeCapturesEndingBy (int end) noexcept;
    void startNewSegmentIfDue() noexcept;

    double sampleRate = 44100.0;
    double tunedSensitivity = -1.0, tunedBody = -1.0;
    WordDetectorTuning captureTuning;
    int takeCapacity = 0;
    int slotCapacity = 1;
    PhraseTracker tracker;
    InputLookBack lookBack; // indexed by segment sample

    std::array<LivePhraseSlot, slotCount> slots;
    std::array<int, slotCount> openSlots {};
    int openCount = 0;
    int generation = 0;

    // Positions count from the segment's start, so that a stream of any length fits an int.
    int64_t segmentStart = 0;
    int position = 0;

    std::atomic<int> heard { 0 };
    std::atomic<int> missed { 0 };
};
