#pragma once

#include "engine/AudioThread.h"
#include "engine/takes/PassTakes.h"
#include "PhraseCaptureRun.h"
#include "PhraseTracker.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// Why a whole-pass capture ended, for the status line.
enum class PassEnd
{
    none,
    stopped,          // Stop was pressed
    transportStopped, // the host stopped playing
    timelineJumped,   // the host moved the playhead
    timeLimit,        // 20 minutes were recorded
    storageFull,      // the phrases' audio filled the storage
    phraseSlotsFull   // a phrase was found with every phrase slot taken
};

struct PassSettings
{
    double sampleRate = 44100.0;
    int numChannels = 2;
    double sensitivity = 0.5; // 0..1, as in SwellSettings
    double bodySec = 1.2;
    double minGapSec = 1.0;           // the quiet before a word that starts a phrase
    int phraseSlots = maxPassPhrases; // phrases the storage is sized for, at most maxPassPhrases
};

// One phrase of a pass and the audio kept for it: from its capture window's start up to where a
// capture started there stops, or the pass's end. Positions count from the pass's first sample.
struct PassPhrase
{
    PhraseStart start;
    int windowStart = 0;
    int storageOffset = 0;  // where the kept audio begins in the storage
    int length = 0;         // samples kept
    bool wholeTake = false; // the capture ended by itself there, so the kept audio is its whole take
};

// Audio of the phrases, packed one after another at their actual lengths. Phrases whose audio
// overlaps (a tail running into the next window) share it.
class PhraseStorage
{
public:
    void allocate (int numChannels, int numSamples);
    void clear() noexcept { used = 0; }

    int room() const noexcept { return audio.getNumSamples() - used; }
    int samplesUsed() const noexcept { return used; }
    size_t bytesHeld() const noexcept;
    size_t bytesUsed() const noexcept;

    // Appends sample `index` of every channel of source; false when there is no room.
    bool append (const juce::AudioBuffer<float>& source, int index) noexcept;

    const juce::AudioBuffer<float>& getAudio() const noexcept { return audio; }

private:
    juce::AudioBuffer<float> audio;
    int used = 0;
};

// Records a whole pass of the host's playback, finds every phrase with PhraseTracker and keeps only
// the audio each phrase's swell can need (see PassPhrase), never the whole pass.
// Threads: arm allocates on the message thread while the audio thread leaves the recorder alone;
// recordBlock and stop belong to the audio thread and never allocate, lock or wait. Once `state`
// reads finished, the phrases and the storage are final: any thread may read them until the next arm.
class PassRecorder
{
public:
    static constexpr int maxPhrases = maxPassPhrases;
    static constexpr double longestPassSeconds = 20.0 * 60.0;

    // Sizes the look-back and the storage (room for phraseSlots phrases whose capture stops within
    // the stop extension) and waits for the host to play.
    void arm (const PassSettings& settings);

    void recordBlock (const juce::AudioBuffer<float>& block, int64_t timelineSample, bool isPlaying,
                      bool hasTimeline) noexcept VESPERINE_NONBLOCKING;
    void stop() noexcept VESPERINE_NONBLOCKING;

    enum class State
    {
        idle,
        armed,
        recording,
        finished
    };

    std::atomic<State> state { State::idle };
    std::atomic<PassEnd> endReason { PassEnd::none };
    std::atomic<int> phrasesFound { 0 };
    std::atomic<int> recordedSamples { 0 };

    // Once finished and its phrases copied out: frees the storage and the look-back until the next arm.
    void releaseStorage();

    // Read once finished.
    int numPhrases() const noexcept { return phraseCount; }
    const PassPhrase& phrase (int index) const noexcept { return phrases[(size_t) index]; }
    const PhraseStorage& getStorage() const noexcept { return storage; }
    int64_t timelineStart() const noexcept { return passStartTL; }
    const PassSettings& getSettings() const noexcept { return settings; }

private:
    struct OpenCapture
    {
        PhraseCaptureRun run;
        int end = 0; // pass sample one past the last one kept
        bool open = false;
        bool cutShort = false; // by the end of the pass
    };

    void restartAt (int64_t timelineSample) noexcept;
    bool recordSample (const juce::AudioBuffer<float>& block, int index) noexcept;
    bool openPhrase (const PhraseStart& start, int position) noexcept;
    void advance (int phraseIndex, int position) noexcept;
    void closeCapturesEndingBy (int position) noexcept;
    void finish (PassEnd reason) noexcept;

    PassSettings settings;
    WordDetectorTuning captureTuning;
    int takeCapacity = 0;
    int passLimit = 0;
    PhraseTracker tracker;

    InputLookBack lookBack; // indexed by pass sample

    PhraseStorage storage;
    bool runOpen = false; // storage is being appended to: some phrase's capture is open
    int runPassStart = 0;
    int runStorageStart = 0;

    std::array<PassPhrase, maxPhrases> phrases {};
    std::array<OpenCapture, maxPhrases> captures {};
    int phraseCount = 0;
    int firstOpen = 0;

    int64_t passStartTL = 0;
    int position = 0; // samples of the pass heard so far
};
