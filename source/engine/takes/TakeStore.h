#pragma once

#include "KeptPhrases.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The one owner of the takes: the live take the audio thread records into; the kept take, a pass of
// one phrase at its own rate (copied once out of the live take when a capture ends, or restored;
// saving writes it bit for bit and the worker renders from it); a restored take on its way in; the
// generation that tells takes apart; and the whole pass's phrases (KeptPhrases).
//
// Threading rule for the live take, held in one atomic word:
//  - The audio thread never waits. It marks each block, and it writes the live take or the swell
//    installed for it only after tryClaimForWriting(); when that fails, another thread is reading
//    them and the audio thread leaves the write for a later block.
//  - Other threads (save, export, the worker's copy, a restore, prepare and release) take `lock()`
//    among themselves. They read the live take only inside readLive(), which refuses while a capture
//    records, and they install a restored take themselves only between two blocks; otherwise the
//    audio thread installs it at the start of its next block.
//  - prepare() and release() run while the host does not call the audio callback.
// Kept takes and phrases are only ever replaced whole, under `lock()`, and never written once kept:
// a thread that shares one reads it without the lock. The audio thread never touches them.
class TakeStore
{
public:
    // Where a restored take starts and how long it is, once converted to the engine's rate.
    struct Installed
    {
        int length = 0;
        int64_t startTL = 0;
    };

    //==============================================================================
    // Other threads than the audio thread.
    const juce::CriticalSection& lock() const noexcept { return otherThreads; }

    // The whole pass's phrases, under the same lock (KeptPhrases.h).
    KeptPhrases& phrases() noexcept { return pass; }
    const KeptPhrases& phrases() const noexcept { return pass; }

    // Sizes the live take (a changed shape reallocates and zeroes it) at the engine's rate; the
    // worker takes its take afresh.
    void prepare (int channels, int capacity, double sampleRate);

    // Keeps the live take as the original to adopt after the next prepare; a running capture has
    // replaced the take, so nothing is kept then.
    void keepLiveTake (int length, double sampleRate, int64_t startTL, bool recording, bool prepared);

    // A take restored from saved state (a pass of one phrase), at its own rate, waiting to be adopted.
    void handIn (PassTakes&& take);
    bool hasTakeToAdopt() const noexcept { return takeToAdopt; }
    void forgetTakeToAdopt() noexcept { takeToAdopt = false; }

    // Converts the take to adopt to the engine's rate beside the live take, ready to be installed.
    // False when there is nothing to adopt or no memory for it.
    bool stageTakeToAdopt (double sampleRate);
    bool stagedTakeWaiting() const noexcept { return staged.load(); }
    void withdrawStagedTake() noexcept { staged = false; }

    // Succeeds only between two blocks of the audio thread, which then leaves take and swell alone
    // until endInstall().
    bool tryBeginInstall() noexcept;
    void endInstall() noexcept;

    // Where the live take is: its length, rate and timeline start.
    struct LivePlace
    {
        int length = 0;
        double sampleRate = 0.0;
        int64_t startTL = 0;
    };

    // A copy for saving: the original while it is the live take's source, otherwise the live take.
    // livePlace is asked once the audio thread leaves the take alone, so its answer fits the samples.
    std::optional<PassTakes> copyForSaving (const std::function<LivePlace()>& livePlace) const;

    // Runs reader on the live take (and the swell installed for it) while the audio thread leaves
    // both alone. False, without running it, while a capture records.
    template <typename Reader>
    bool readLive (Reader&& reader) const
    {
        const juce::ScopedLock scoped (otherThreads);
        if (! beginReading())
            return false;
        reader (live);
        endReading();
        return true;
    }

    // Runs reader on the live take while no capture can start and no take can be installed; a capture
    // under way goes on appending. False, without running it, while another thread holds lock().
    template <typename Reader>
    bool readSettled (Reader&& reader) const
    {
        const juce::ScopedTryLock scoped (otherThreads);
        if (! scoped.isLocked())
            return false;
        beginReading (true);
        reader (live);
        endReading();
        return true;
    }

    // The worker's take: the one last submitted. A take recorded here is copied once out of the live
    // take and kept as the original, which the worker then reads where it is kept; so is a restored
    // original at the engine's rate and channels. Only a restored take converted to the engine's rate
    // is read from a copy of its own. False when the submitted take is being replaced (its successor
    // is submitted with a render request of its own).
    bool copyForWorker();
    const juce::AudioBuffer<float>& workerTake() const noexcept;
    int workerTakeLength() const noexcept { return workerLength; }
    int workerTakeGeneration() const noexcept { return workerGeneration; }
    uint64_t workerTakeVersion() const noexcept { return workerVersion; }
    uint64_t submittedVersion() const noexcept { return submitted.load(); }

    //==============================================================================
    // The audio thread, or a thread inside tryBeginInstall().
    bool beginBlock() noexcept;
    void endBlock() noexcept;
    bool tryClaimForWriting() noexcept;
    void releaseWriting() noexcept;
    void setRecording (bool isRecording) noexcept;

    juce::AudioBuffer<float>& liveTake() noexcept { return live; }
    const juce::AudioBuffer<float>& liveTake() const noexcept { return live; }
    int generation() const noexcept { return currentGeneration.load(); }
    void beginNewGeneration() noexcept { ++currentGeneration; }

    // Swaps the staged take in; the original stays as the source that saving writes.
    Installed installStagedTake() noexcept;

    // Names the take to render: the worker takes it at the start of its job.
    void submitForRender (int length, int64_t startTL) noexcept;

    // What the buffers hold now, for the benchmark's memory figures.
    struct Footprint
    {
        size_t live, original, staged, workerCopy;
    };
    Footprint footprint() const noexcept;

private:
    bool beginReading (bool evenWhileRecording = false) const noexcept;
    bool originalIsLiveTakeAsItIs (int length) const noexcept;
    // Where the worker copies the live take: a fresh kept take, or its own copy grown to `wanted`;
    // nullptr without memory for it.
    juce::AudioBuffer<float>* storageForCopy (bool keepsTheCopy, int wanted, std::shared_ptr<PassTakes>& fresh);
    void endReading() const noexcept;
    // Sets flag in one step unless any of blockedBy is set; never waits.
    bool setUnless (uint32_t blockedBy, uint32_t flag) noexcept;

    static constexpr uint32_t inBlock = 1, writing = 2, reading = 4, installing = 8, recording = 16;
    mutable std::atomic<uint32_t> access { 0 };

    juce::CriticalSection otherThreads;
    KeptPhrases pass { otherThreads };

    juce::AudioBuffer<float> live;
    double liveRate = 44100.0;
    std::atomic<int> currentGeneration { 0 };

    // The original, a pass of one phrase at its own rate, guarded by otherThreads. It never changes
    // once kept (a new one replaces it), so the worker renders from it without the lock.
    std::shared_ptr<const PassTakes> original;
    int originalLength() const noexcept { return original != nullptr ? original->takeLength() : 0; }
    std::atomic<bool> takeToAdopt { false };
    std::atomic<int> originalGeneration { -1 }; // the live take's generation while the original is its source

    // A restored take converted to the live take's rate, installed by swapping buffers.
    juce::AudioBuffer<float> stagedTake;
    Installed stagedPlace;
    std::atomic<bool> staged { false };

    // The take named for rendering, and what the worker reads of it.
    std::atomic<int> submittedLength { 0 };
    std::atomic<int64_t> submittedStartTL { 0 };
    std::atomic<int> submittedGeneration { 0 };
    std::atomic<uint64_t> submitted { 0 };
    std::shared_ptr<const PassTakes> workerKept; // the original the worker reads, or nothing: workerCopy
    juce::AudioBuffer<float> workerCopy;
    static constexpr uint64_t noCopy = ~uint64_t {};
    uint64_t workerVersion = noCopy;
    int workerLength = 0;
    int workerGeneration = -1;
};
