#pragma once

#include "AudioThread.h"
#include "CaptureRecorder.h"
#include "EngineTypes.h"
#include "SettingsWatch.h"
#include "SwellRenderer.h"
#include "SwellSettings.h"
#include "TimelinePlayback.h"
#include "UserImpulses.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// Capture, detection, rendering and timeline playback of the swell.
//
// Threads: the audio thread calls process(); the message thread prepares, releases and hands in
// restored takes; one render worker turns takes into swells and hands each result to the audio
// thread through flags and a storage swap, so the audio thread never waits or allocates.
class SwellEngine
{
public:
    SwellEngine();
    ~SwellEngine();

    void prepare (double newSampleRate, int numChannels);
    void release();
    void setOffline (bool shouldBeOffline) noexcept { offline = shouldBeOffline; }

    // Audio thread: records, installs finished renders, watches the settings and plays the swell in place.
    void process (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                  bool hasTimeline) noexcept VESPERINE_NONBLOCKING;

    void postCommand (EngineCommand newCommand) noexcept { command = static_cast<int> (newCommand); }
    CaptureState getCaptureState() const noexcept { return recorder.getCaptureState(); }

    // Installs the pending (restored) take as the current one; needs a prepared engine.
    void adoptPendingTake();

    // Asks the worker for a render: one atomic exchange, safe on the audio thread. The worker
    // looks for requests every renderRequestPollMs.
    void requestRender() noexcept;
    // The same from the message thread, which also wakes the worker at once.
    void requestRenderAndWakeWorker();
    static constexpr int renderRequestPollMs = 10;

    // Seconds on the host timeline where the swell starts (never below 0), or -1 without take or swell.
    double swellStartSeconds() const noexcept;
    double onsetSeconds() const noexcept;

    // Tests replace the millisecond clock and the user impulse folder.
    void setClock (MillisecondClock newClock);
    void setUserImpulseFolder (const juce::File& folder) { userImpulseFolderOverride = folder; }

    // The live take.
    const juce::AudioBuffer<float>& getCapture() const noexcept { return recorder.capture; }

    SwellSettings settings;
    CaptureRecorder recorder;
    std::atomic<int>& takeLength = recorder.takeLength;
    std::atomic<int64_t>& startTL = recorder.startTL;
    std::atomic<int>& recording = recorder.recording;
    std::atomic<bool>& wordDetected = recorder.wordDetected;
    std::atomic<int>& recordedSamples = recorder.recordedSamples;

    std::atomic<int> command { 0 };
    std::atomic<bool> stateChanged { false };
    std::atomic<int> takeGeneration { 0 };

    // The installed swell and where it belongs.
    juce::AudioBuffer<float> playbackSwell;
    std::atomic<int> swellLength { 0 };
    std::atomic<int> wordPosition { -1 };
    std::atomic<int> onsetPosition { -1 };

    // The take as it is saved, at its own rate: restored from saved state and waiting for prepare
    // (hasPendingTake), or kept over a release or a re-prepare. After it is adopted it stays as the
    // original of the live take (pendingTakeGeneration), so saving writes it bit for bit even when
    // the live copy was converted to another rate. Guarded by takeLock.
    juce::AudioBuffer<float> pendingTake;
    int pendingTakeLength = 0;
    double pendingTakeSampleRate = 0.0;
    int64_t pendingTakeStartTL = 0;
    bool hasPendingTake = false;
    int pendingTakeGeneration = -1;

    // Hands in a take restored from saved state; adopts it at once when the engine is prepared.
    void handInRestoredTake (juce::AudioBuffer<float>&& audio, int length, double takeSampleRate, int64_t takeStartTL);

    // A copy of the current take for saving, or nothing while there is none or a capture runs.
    // Message thread; never waits for the audio thread.
    struct SavedTake
    {
        juce::AudioBuffer<float> audio;
        int length = 0;
        double sampleRate = 0.0;
        int64_t startTL = 0;
    };
    std::optional<SavedTake> copyTakeForSaving() const;

    // Held by prepare, release, adopting and saving (never by the audio thread), so a save in the
    // middle of a re-prepare still finds the take.
    juce::CriticalSection takeLock;

    // A save and a command that rewrites the take never overlap: the audio thread claims the take
    // before it rewrites it and leaves the command for a later block while a save is copying.
    mutable std::atomic<bool> takeBeingSaved { false };
    std::atomic<bool> takeWriteClaimed { false };

    std::atomic<bool> offline { false };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> prepared { false };

    // Hand-off state, public for tests and the benchmark.
    std::atomic<bool> renderBusy { false };
    std::atomic<bool> rerunRequested { false };
    std::atomic<bool> resultReady { false };
    std::atomic<int> resultGeneration { -1 };
    std::atomic<int> rendersCompleted { 0 };

private:
    // One set of render buffers: the worker owns one, offline rendering on the calling thread another.
    struct RenderContext
    {
        juce::AudioBuffer<float> impulse;
        int impulseLength = 0;
        int impulseStorage = 1; // samples the impulse's storage holds per channel
        SwellRender render;

        // Kept between renders: the impulse while its recipe is unchanged, and the stages
        // of the renderer (see RenderCache).
        ImpulseRecipe impulseRecipe;
        bool impulseValid = false;
        uint64_t impulseVersion = 0;
        RenderCache cache;

        void allocate (int channels, int impulseCapacity, int swellCapacity);
        void buildImpulseFor (const RenderSettings& settings, int impulseCapacity, double sampleRate,
                              const UserImpulses& users);
        void forgetStages();
    };

public:
    // What the engine's buffers hold now, one entry per buffer; read while no render runs (the benchmark).
    struct BufferFootprint
    {
        const char* name;
        size_t bytes;
    };
    std::vector<BufferFootprint> memoryFootprint() const;

private:

    void resetTake (bool alsoClearSwell) noexcept;
    void handleCommand (EngineCommand takenCommand) noexcept;
    bool claimTakeForWriting (EngineCommand takenCommand) noexcept;
    std::optional<SavedTake> copyTakeWhileClaimed() const;
    void finishTake (int length) noexcept;
    void submitTakeForRender (int length) noexcept;
    bool copyTakeForJob (int generation, uint64_t version);
    void keepLiveTakeForLater();
    void installResultIfReady (bool blockOverlapsPlayingSwell) noexcept;
    void watchSettings (uint32_t nowMs) noexcept;
    void playSwell (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying, bool hasTimeline) noexcept;
    SwellPlacement currentPlacement() const noexcept;

    void renderJob (RenderContext& context, const juce::AudioBuffer<float>& take, int length);
    void renderNow (bool crossfadeFromInstalledSwell);
    void renderNewTake();
    void installRender (SwellRender& render, bool crossfadeFromInstalledSwell) noexcept;
    void releaseOutgoingSwellOnceFaded() noexcept;
    void waitUntilOutgoingSwellIsReleased();
    void startWorker();
    void stopWorker();
    void workerLoop();

    MillisecondClock clock { systemMilliseconds };
    juce::File userImpulseFolderOverride;

    int numChannels = 1;
    int impulseCapacity = 1;
    UserImpulses userImpulses;

    RenderContext workerContext;
    std::unique_ptr<RenderContext> offlineContext;
    juce::AudioBuffer<float> renderTake;
    std::atomic<int> renderTakeLength { 0 };
    std::atomic<int> renderTakeGeneration { 0 };
    std::atomic<uint64_t> renderTakeVersion { 0 }; // advances with every take submitted for rendering
    // The submitted take that renderTake holds, copied by the worker at the start of a job.
    static constexpr uint64_t noWorkerTake = ~uint64_t {};
    uint64_t workerTakeVersion = noWorkerTake;
    int workerTakeLength = 0;

    std::thread workerThread;
    juce::WaitableEvent renderEvent;
    std::atomic<bool> exitRequested { false };
    // Set by the audio thread while the worker's render output holds the swell being crossfaded out.
    std::atomic<bool> outgoingSwellHeld { false };

    SettingsWatch settingsWatch;
    TimelinePlayback playback;

    // Offline operation renders on the calling thread, timed by the audio it has processed.
    bool offlineRenderPending = false;
    bool playbackNeedsReset = false;
    bool lastBlockWasOffline = false;
    int64_t offlineProcessedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (SwellEngine)
};
