#pragma once

#include "AudioThread.h"
#include "engine/capture/CaptureRecorder.h"
#include "EngineTypes.h"
#include "LiveCapture.h"
#include "PassCapture.h"
#include "Seqlock.h"
#include "SettingsWatch.h"
#include "engine/playback/SwellHandOff.h"
#include "engine/render/SwellRenderer.h"
#include "SwellSettings.h"
#include "engine/takes/TakeStore.h"
#include "engine/playback/TimelinePlayback.h"
#include "engine/impulse/UserImpulses.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The take and its swell as the audio thread left them after its last block (or a thread that had
// them to itself between two blocks, after it changed them): published whole, read whole.
struct TakeReading
{
    CaptureState captureState = CaptureState::empty;
    bool recording = false;
    bool wordDetected = false;
    int recordedSamples = 0;
    int takeLength = 0;
    int takeCapacity = 0;
    int takeGeneration = 0;
    int onsetPosition = -1;
    int wordPosition = -1;
    int swellLength = 0;
    int numChannels = 1;
    int64_t startTL = 0;
    double sampleRate = 44100.0;
};

// What the engine shows the window, the export, the tools and the tests: one reading of the take
// (TakeReading) and, read one by one beside it, the render's and the whole pass's state.
struct EngineSnapshot : TakeReading
{
    double swellStartSeconds = -1.0; // where the swell is heard from, or -1 without take or swell
    double onsetSeconds = -1.0;
    bool renderBusy = false;  // the worker renders, or a render waits to be installed
    int rendersCompleted = 0;
    CaptureScope captureScope = CaptureScope::onePhrase;
    PassSnapshot pass;
    LiveSnapshot live;
};

// The take and the swell installed for it, as the export reads them.
struct TakeAndSwell
{
    const juce::AudioBuffer<float>& take;
    int takeLength;
    const juce::AudioBuffer<float>& swell;
    int swellLength;
    int wordPosition;
    int64_t startTL;
    double sampleRate;
};

// Capture, detection, rendering and timeline playback of the swell.
//
// Threads: the audio thread calls process(); the message thread prepares, releases, posts commands
// and hands in restored takes; one render worker turns takes into swells and hands each result to
// the audio thread through the hand-off the whole pass uses too (SwellHandOff.h), or installs it
// itself between two blocks when the host has run no block for a while. The take store (TakeStore.h) keeps the take between them,
// so the audio thread never waits or allocates; the other threads wait for it at most a short,
// bounded time, sleeping.
class SwellEngine
{
public:
    SwellEngine();
    ~SwellEngine();

    // maximumBlockSize: the longest block the host announced, which "Live"'s lookahead covers.
    void prepare (double newSampleRate, int numChannels, int maximumBlockSize = 512);
    void release();
    void setOffline (bool shouldBeOffline) noexcept { offline = shouldBeOffline; }

    // Audio thread: records, installs finished renders, watches the settings and plays the swell in place.
    void process (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                  bool hasTimeline) noexcept VESPERINE_NONBLOCKING
    {
        process (buffer, timelineSample, isPlaying, hasTimeline, [] (SwellSettings&) noexcept {});
    }

    // The same, after writeSettings (SwellSettings&) has written this block's settings.
    template <typename SettingsWriter>
    void process (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying, bool hasTimeline,
                  SettingsWriter&& writeSettings) noexcept VESPERINE_NONBLOCKING
    {
        if (! prepared)
            return;
        blocksProcessed.fetch_add (1);
        if (! store.beginBlock())
        {
            // Another thread is swapping a restored take in or writing the settings: this block
            // plays without the swell.
            playWithoutSwell (buffer);
            return;
        }
        writeSettings (settings);
        processBlock (buffer, timelineSample, isPlaying, hasTimeline);
        publishTakeReading();
        store.endBlock();
    }

    void postCommand (EngineCommand newCommand) noexcept { command = static_cast<int> (newCommand); }
    EngineCommand waitingCommand() const noexcept { return static_cast<EngineCommand> (command.load()); }
    // Takes back a command the audio thread has not taken yet; false once it has.
    bool withdrawCommand (EngineCommand posted) noexcept
    {
        auto expected = static_cast<int> (posted);
        return command.compare_exchange_strong (expected, static_cast<int> (EngineCommand::none));
    }

    // The host's parameters as the engine uses them. One writer at a time: the audio thread at the start
    // of each block (process), or another thread between two blocks (writeSettings).
    const SwellSettings& getSettings() const noexcept { return settings; }

    // Writes the settings while no block runs: at once while the host runs none, else between two
    // blocks, waiting up to 200 ms for one to end. When none ends by then, the next block's own
    // writing brings the host's parameters.
    template <typename SettingsWriter>
    void writeSettings (SettingsWriter&& write)
    {
        constexpr int betweenBlocksWaitMs = 200;
        const juce::ScopedLock lock (store.lock());
        for (int waited = 0; ! store.tryBeginInstall(); ++waited)
        {
            if (waited >= betweenBlocksWaitMs)
                return;
            juce::Thread::sleep (1);
        }
        write (settings);
        store.endInstall();
    }

    EngineSnapshot snapshot() const noexcept;
    CaptureState getCaptureState() const noexcept { return takeReading.read().captureState; }

    // True once after the take was finished or cleared, so the host can be told the state changed.
    bool takeChangedSinceLastAsked() noexcept { return stateChanged.exchange (false); }

    // Runs reader (take, settled samples) on the samples of the take that no longer change: what a
    // capture under way has recorded so far, or the whole take. Nothing replaces the take meanwhile,
    // and a capture goes on appending past them; only a capture that starts again from the top (the
    // host jumped back before the word) writes over them, which draws a few columns of the new take
    // until the next repaint. False, without running it, while another thread holds the take (a
    // restore or a save): the window draws the waveform it had.
    template <typename Reader>
    bool readSettledTake (Reader&& reader) const
    {
        return store.readSettled (
            [&] (const juce::AudioBuffer<float>& take)
            {
                const auto reading = takeReading.read();
                reader (take, juce::jlimit (0, take.getNumSamples(), juce::jmin (reading.takeLength, reading.recordedSamples)));
            });
    }

    // Hands in a take restored from saved state; adopts it at once when the engine is prepared. The
    // conversion to the engine's rate runs on this thread, which then waits up to 200 ms for a moment
    // between two audio blocks to swap it in, and otherwise leaves that to the audio thread.
    // The take is a pass of one phrase (PassTakes::ofOneTake); a rate of 0 stands for the engine's.
    void handInRestoredTake (PassTakes&& take);
    bool hasTakeToAdopt() const;

    // A copy of the current take for saving, or nothing while there is none or a capture runs. Waits,
    // yielding, while the audio thread writes the take or a swell is swapped in (a part of one block).
    // The take is a pass of one phrase (PassTakes::ofOneTake).
    std::optional<PassTakes> copyTakeForSaving() const;

    // Runs reader on the take and its swell while the audio thread leaves both alone (it leaves its
    // writes for later blocks meanwhile). False, without running it, while a capture runs.
    bool readTakeAndSwell (const std::function<void (const TakeAndSwell&)>& reader) const;

    // What Capture records and what plays: the single take's swell, the swells of a whole pass, or
    // "Live". The whole pass renders only while its swells are the ones that play. Choosing "Live"
    // sizes its delay and phrase slots here, on the message thread, once the engine is prepared.
    void setCaptureScope (CaptureScope newScope);
    CaptureScope getCaptureScope() const noexcept { return static_cast<CaptureScope> (scope.load()); }
    // Message thread: arms a whole-pass capture at the engine's rate and channels (it allocates the
    // pass's storage). Stop ends it as it ends a take. False when unprepared or while a pass records.
    bool startPassCapture();
    // Message thread: the phrases of a saved whole pass, rendered at once with the settings in force
    // (the processor writes the restored parameters into them first).
    void restoreWholePass (PassTakes&& takes);
    // Message thread: the whole pass's phrases for the window, saving, clearing and muting
    // (KeptPhrases.h, PassCapture.h).
    void setPhraseEnabled (int phrase, bool enabled) { store.phrases().setEnabled (phrase, enabled); }
    bool isPhraseEnabled (int phrase) const noexcept { return store.phrases().isEnabled (phrase); }
    std::vector<PlacedSwell> phrasePlaces() const { return store.phrases().places(); }
    bool copyPhraseForDisplay (int phrase, PhraseDisplay& into) const { return pass.copyPhraseForDisplay (phrase, into); }
    int passDisplayVersion() const noexcept { return store.phrases().version(); }
    bool passRenderPending() const noexcept { return pass.renderPending(); }
    void clearWholePass() { pass.clear(); }
    std::optional<PassTakes> copyPassForSaving() { return pass.copyForSaving(); }
    // Message thread: the whole pass rendered now with the settings in force, for an export.
    std::optional<PassRender> renderWholePassForExport() const
    {
        return pass.renderForExport (RenderSettings::from (settings), userImpulses);
    }

    // "Live": the delay in force in samples, which the plug-in reports as its latency (0 in the other
    // scopes and before prepare), and the latest phrase for the window.
    int lookaheadSamples() const noexcept;
    // Any thread, without waiting: "Live" starts a new stream at its next block, its delay and the
    // phrases in flight dropped (the host reset the plug-in).
    void restartLiveStream() noexcept { live.requestRestart(); }
    bool copyLivePhraseForDisplay (PhraseDisplay& into) const { return live.copyLatestPhraseForDisplay (into); }
    int liveDisplayVersion() const noexcept { return live.displayVersion(); }
    LiveCapture::Footprint liveFootprint() const noexcept { return live.footprint(); }

    // Asks the worker for a render: one atomic exchange, safe on the audio thread. The worker
    // looks for requests every renderRequestPollMs.
    void requestRender() noexcept;
    // The same from the message thread, which also wakes the worker at once.
    void requestRenderAndWakeWorker();
    static constexpr int renderRequestPollMs = 10;

    // Tests replace the millisecond clock and the user impulse folder.
    void setClock (MillisecondClock newClock);
    void setUserImpulseFolder (const juce::File& folder) { userImpulseFolderOverride = folder; }

    // What the engine's buffers hold now, one entry per buffer; read while no render runs (the benchmark).
    struct BufferFootprint
    {
        const char* name;
        size_t bytes;
    };
    std::vector<BufferFootprint> memoryFootprint() const;

private:
    friend class SwellEngineTestSeam;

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

        void allocate (int channels, int swellCapacity);
        void buildImpulseFor (const RenderSettings& settings, int impulseCapacity, double sampleRate,
                              const UserImpulses& users);
        void forgetStages();
    };


    void processBlock (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                       bool hasTimeline) noexcept;
    void playWithoutSwell (juce::AudioBuffer<float>& buffer) const noexcept;
    // By the audio thread, or a thread that has the take to itself.
    void publishTakeReading() noexcept;
    void keepLiveTakeForLater();
    void resetTake() noexcept;
    void handleCommand (EngineCommand takenCommand) noexcept;
    bool claimTakeForWriting (EngineCommand takenCommand) noexcept;
    void finishTake (int length) noexcept;
    void adoptRestoredTake();
    void installRestoredTake (bool onAudioThread) noexcept;
    void installResultIfReady (bool blockOverlapsPlayingSwell) noexcept;
    void renderOffline (int numSamples, int64_t timelineSample, bool blockOverlapsSwell) noexcept;
    void playSwell (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying, bool hasTimeline) noexcept;
    void playPassSwells (juce::AudioBuffer<float>& buffer, const TimelinePlayback::Block& block) noexcept;
    bool recordPass (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying, bool hasTimeline) noexcept;
    bool playsLive() const noexcept { return getCaptureScope() == CaptureScope::live && live.isPrepared(); }
    void processLive (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying, bool hasTimeline) noexcept;
    void endCapturesForLive() noexcept;
    void noticeOfflineSwitch() noexcept;
    void passEnded() noexcept;
    void requestPassRender() noexcept;
    void requestPassRenderAndWakeWorker();
    void wakeWorker() noexcept;
    void renderTakeForAudioThread();
    void waitForInstall();
    bool installResultBetweenBlocks();
    static constexpr int audioThreadIdleMs = 250;
    SwellPlacement currentPlacement() const noexcept;

    void renderJob (RenderContext& context, const juce::AudioBuffer<float>& take, int length, uint64_t takeVersion);
    void renderNow (bool crossfadeFromInstalledSwell);
    void renderNewTake (bool onAudioThread) noexcept;
    std::unique_ptr<RenderedSwells> takeSwellFrom (SwellRender& render, int generation) const;
    void applyInstalled (const RenderedSwells* installed) noexcept;
    const RenderedSwells* takeSwellSet() const noexcept;
    int takeSwellSources (const RenderedSwells& set, SwellHandOff::Sources& into) const noexcept;
    void startWorker();
    void stopWorker();
    void workerLoop();

    SwellSettings settings;

    MillisecondClock clock { systemMilliseconds };
    juce::File userImpulseFolderOverride;

    TakeStore store;
    Seqlock<TakeReading> takeReading;
    CaptureRecorder recorder { store.liveTake() };
    std::atomic<int> command { 0 };
    std::atomic<bool> stateChanged { false };
    std::atomic<uint32_t> blocksProcessed { 0 };

    // The single take's swell: the set installed for it and where it belongs.
    SwellHandOff takeSwells;
    const juce::AudioBuffer<float> noSwell;
    std::atomic<int> swellLength { 0 };
    std::atomic<int> wordPosition { -1 };
    std::atomic<int> onsetPosition { -1 };

    std::atomic<bool> offline { false };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<bool> prepared { false };
    int numChannels = 1;
    int impulseCapacity = 1;
    int swellCapacity = 1; // the longest swell, in samples
    UserImpulses userImpulses;

    // Hand-off between the worker and the audio thread.
    std::atomic<bool> renderBusy { false };
    std::atomic<bool> takeRenderWanted { false };
    std::atomic<bool> rerunRequested { false };
    std::atomic<int> rendersCompleted { 0 };

    RenderContext workerContext;
    std::unique_ptr<RenderContext> offlineContext;

    std::thread workerThread;
    juce::WaitableEvent renderEvent;
    std::atomic<bool> exitRequested { false };

    SettingsWatch settingsWatch;
    TimelinePlayback playback;

    PassCapture pass { store };
    LiveCapture live;
    int hostBlockSize = 512;
    bool lastBlockWasLive = false;
    std::atomic<int> scope { static_cast<int> (CaptureScope::onePhrase) };
    SwellHandOff::Sources playingSources {};

    // Offline operation renders on the calling thread, timed by the audio it has processed.
    bool offlineRenderPending = false;
    bool playbackNeedsReset = false;
    bool lastBlockWasOffline = false;
    int64_t offlineProcessedSamples = 0;

    JUCE_DECLARE_NON_COPYABLE (SwellEngine)
};
