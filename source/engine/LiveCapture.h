#pragma once

#include "AudioThread.h"
#include "LiveLookahead.h"
#include "SwellSettings.h"
#include "engine/capture/LiveRecorder.h"
#include "engine/impulse/UserImpulses.h"
#include "engine/playback/LookaheadDelay.h"
#include "engine/playback/SwellHandOff.h"
#include "engine/playback/TimelinePlayback.h"
#include "engine/render/PassSwells.h"
#include "engine/takes/KeptPhrases.h"

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// What the window reads about "Live".
struct LiveSnapshot
{
    bool active = false;      // prepared and chosen
    int lookaheadSamples = 0; // the delay in force, which the plug-in reports as its latency
    int phrasesHeard = 0;     // since the plug-in was prepared
    int phrasesMissed = 0;    // heard while every phrase slot was taken: no swell
    int swells = 0;           // swells of the stream's phrases ahead of the output or sounding
    double latestWordSeconds = -1.0; // the latest phrase's word: on the host's timeline where it played
                                     // through from the stream's start, else from the stream's start
    int latestTail = 0;       // its swell's length in samples (0: none)
    bool renderBusy = false; // the worker has phrases or settings to render (its set then waits for the next block)
};

// "Live": a swell before every phrase of whatever the host plays, with nothing captured. The output
// is the input delayed by the lookahead (LiveLookahead.h), which the plug-in reports as its latency.
// Phrases are found in the input as it arrives (LiveRecorder), rendered while their audio waits in
// the delay, and mixed into the delayed output where they were heard: "Live" works on the stream of
// samples the host sends, not on its timeline, so it plays with the transport stopped and on live
// input too. A jump of the host's timeline starts a new stream.
//
// Threads: the audio thread records, delays, installs rendered sets and plays them, without
// allocating, locking or waiting. The render worker takes the phrases recorded (each slot's state
// hands it over), renders them with the settings in force and hands sets of swells back through the
// engine's hand-off (SwellHandOff.h); an offline bounce, which the host waits for, renders on its
// own audio thread instead. The two render threads meet under `renderLock`, which a real-time audio
// thread never takes. The message thread prepares and releases while the host runs no block (or
// before "Live" is chosen), and copies the latest phrase for the window under `displayLock`.
class LiveCapture
{
public:
    // Host blocks are worked through in parts of at most this many samples.
    static constexpr int largestPart = 8192;
    // A phrase is kept for a new render until the output is this far past its audio: no swell of it
    // can be heard after that, whatever the Gap and the Start.
    static constexpr double keepAfterPhraseSeconds = 1.0;

    LiveCapture() = default;
    ~LiveCapture();

    // Message thread, while the audio thread leaves "Live" alone: sizes the delay for the longest
    // lookahead at the rate and the phrase slots (it allocates), and starts a new stream with the
    // lookahead these settings need.
    void prepare (double sampleRate, int numChannels, int hostBlockSize, const RenderSettings& settings);
    // The same while the audio thread leaves "Live" alone: frees it all.
    void release();
    bool isPrepared() const noexcept { return prepared.load(); }
    // What "Live" holds: the delay, the phrase slots and the swells' sets (the benchmark).
    struct Footprint
    {
        size_t delay = 0, phraseSlots = 0, swells = 0;
    };
    Footprint footprint() const noexcept { return { delay.bytesHeld(), recorder.bytesHeld(), handOff.bytesHeld() }; }
    size_t bytesHeld() const noexcept;

    // Any thread.
    int lookaheadSamples() const noexcept { return lookahead.load(); }
    int lookaheadFor (const RenderSettings& settings) const noexcept;
    LiveSnapshot snapshot() const noexcept;
    void requestRender() noexcept { renderWanted = true; }

    // Any thread: the next block starts a new stream (the host reset the plug-in).
    void requestRestart() noexcept { restartWanted = true; }
    bool takeRestartRequest() noexcept { return restartWanted.exchange (false); }

    // Audio thread. A new stream: the delay and the phrases in flight are dropped. hostPlays: the host
    // plays from timelineSample on, where the stream's first sample is.
    void restart (bool hostPlays, int64_t timelineSample, double gapSec) noexcept VESPERINE_NONBLOCKING;
    // Follows the host's transport; true when it jumped while playing, or started elsewhere than it
    // stopped, so that a new stream starts.
    bool hostJumped (int64_t timelineSample, bool isPlaying, bool hasTimeline, int numSamples) noexcept
        VESPERINE_NONBLOCKING;
    // Settings that have rested: the lookahead they need takes over.
    void settle (const RenderSettings& settings) noexcept VESPERINE_NONBLOCKING;
    void retune (double sensitivity, double bodySec) noexcept VESPERINE_NONBLOCKING { recorder.retune (sensitivity, bodySec); }

    struct Mix
    {
        double gapSec = 0.0;
        int mode = 0; // 1: the swells alone
        float swellGain = 1.0f;
    };

    // Records the block's input, replaces it by the input of a lookahead ago and adds the swells.
    // phrasesReady() is called, between recording a part of the block and playing it, when phrases
    // wait for a render (offline also when a render was asked for): it asks the worker, or offline
    // renders at once (renderAndInstallOffline).
    template <typename PhrasesReady>
    void process (juce::AudioBuffer<float>& buffer, const Mix& mix, bool offline,
                  PhrasesReady&& phrasesReady) noexcept VESPERINE_NONBLOCKING
    {
        const int total = buffer.getNumSamples();
        for (int start = 0; start < total; start += largestPart)
        {
            const int count = juce::jmin (largestPart, total - start);
            const int64_t streamAt = recorder.streamPosition();
            if (recorder.recordBlock (buffer, start, count) > 0 || (offline && renderWanted.load()))
                phrasesReady();
            playPart (buffer, start, count, streamAt, mix, offline);
        }
    }

    // The worker: renders the phrases recorded since, or all of them again for new settings, and
    // leaves the set for the audio thread.
    void renderIfWanted (const RenderSettings& settings, const UserImpulses& userImpulses);
    // The audio thread of an offline bounce, which the host waits for: renders and installs at once.
    void renderAndInstallOffline (const RenderSettings& settings, const UserImpulses& userImpulses);
    // The worker and the message thread: frees the sets the audio thread has handed back.
    void freeReplacedSets() noexcept { handOff.freeReplaced(); }

    // Message thread: the latest phrase and its swell for the window; false before the first.
    bool copyLatestPhraseForDisplay (PhraseDisplay& into) const;
    int displayVersion() const noexcept { return displayChanges.load(); }

private:
    void playPart (juce::AudioBuffer<float>& buffer, int start, int count, int64_t streamAt, const Mix& mix,
                   bool offline) noexcept;
    int playingSources() noexcept;
    std::unique_ptr<RenderedSwells> render (const RenderSettings& settings, const UserImpulses& userImpulses,
                                            bool evenWhenUnchanged);
    bool takeRecordedPhrases (int generation);
    void dropPhrasesHeardBefore (int64_t outputPosition);
    bool renderPhrases (const RenderSettings& settings, const UserImpulses& userImpulses);
    void showLatestPhrase();

    std::atomic<bool> prepared { false };
    double sampleRate = 44100.0;
    int numChannels = 2;
    int hostBlock = 512;

    // The audio thread's.
    LiveRecorder recorder;
    LookaheadDelay delay;
    TimelinePlayback playback;
    SwellHandOff::Sources sources {};
    int64_t playedUntil = 0; // the output's stream position after the last part
    int64_t hostExpected = 0, hostLast = 0; // where the next playing block belongs, and the last position
    int hostLastBlock = 0;
    bool hostKnown = false, hostWasPlaying = false, hostHasPlayed = false, hostHolding = false;

    std::atomic<int> lookahead { 0 };
    std::atomic<int> generation { 0 };
    std::atomic<int64_t> outputPosition { 0 };
    // The timeline sample of the stream's first sample, while the host has played it through.
    static constexpr int64_t unknownOrigin = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> timelineOrigin { unknownOrigin };
    std::atomic<bool> renderWanted { false };
    std::atomic<bool> rendering { false };
    std::atomic<bool> restartWanted { false };

    SwellHandOff handOff;

    // The render threads', under renderLock.
    std::mutex renderLock;
    struct HeardPhrase
    {
        PassPhraseTake take; // startTL: the stream sample of its window's start
        PassSwell swell;
        bool rendered = false;
    };
    std::vector<HeardPhrase> heard;
    int heardGeneration = -1;
    std::unique_ptr<PhraseSwellRenderer> renderer;
    RenderSettings rendererSettings;
    std::atomic<int> swellCount { 0 };
    std::atomic<int64_t> latestWord { -1 };
    std::atomic<int> latestTail { 0 };

    // The window's copy of the latest phrase.
    mutable std::mutex displayLock;
    PhraseDisplay latestPhrase;
    bool hasLatestPhrase = false;
    std::atomic<int> displayChanges { 0 };

    JUCE_DECLARE_NON_COPYABLE (LiveCapture)
};
