#pragma once

#include "AudioThread.h"
#include "engine/capture/PassRecorder.h"
#include "engine/playback/PassSwellSet.h"
#include "engine/playback/SwellHandOff.h"
#include "engine/render/PassSwells.h"
#include "engine/takes/PassTakes.h"
#include "engine/render/PhraseSwellRenderer.h"
#include "engine/takes/TakeStore.h"
#include "engine/playback/TimelinePlayback.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// What the window and the status line read about the whole pass.
struct PassSnapshot
{
    PassRecorder::State recorderState = PassRecorder::State::idle;
    PassEnd endReason = PassEnd::none;
    int phrasesFound = 0;   // while recording
    int recordedSamples = 0;
    int phrases = 0;        // kept: recorded or restored
    int renderedPhrases = 0; // phrases of the latest set the worker rendered
    bool renderBusy = false; // phrases wait for their swells

    bool isRecording() const noexcept
    {
        return recorderState == PassRecorder::State::armed || recorderState == PassRecorder::State::recording;
    }
};

// Every phrase rendered at once for an export: the phrases at the engine's rate and their swells.
struct PassRender
{
    PassTakes takes;
    std::vector<PassSwell> swells; // one per phrase, muted ones included
};

// Whole-pass capture inside the engine: the recorder, and the swells of the phrases it kept (or a
// restored state gave) in the take store, rendered by the engine's worker, as the set the audio
// thread plays.
//
// Threads: the audio thread records, installs rendered sets and plays them, without allocating,
// locking or waiting. The message thread arms, clears, restores, saves and mutes, and the worker
// renders; these three meet under the take store's lock, which the audio thread never takes. The
// recorder belongs to the audio thread while it is armed or recording and is armed only when it is not.
// Rendered sets travel from the worker to the audio thread and back for freeing through the
// engine's one hand-off (SwellHandOff.h).
class PassCapture
{
public:
    explicit PassCapture (TakeStore& store);
    ~PassCapture();

    // Message thread, while the audio thread and the worker are stopped. A pass being recorded
    // ends here; its phrases are kept and rendered again at the new rate.
    void prepare (double sampleRate, int numChannels);

    // Message thread. Sizes the recorder's storage (it allocates) and hands it to the audio thread,
    // which starts recording when the host plays. False while a pass is armed or recording.
    bool arm (const PassSettings& settings);
    // Message thread: drops the phrases and their swells; a pass being recorded is left to stop.
    void clear();
    // Message thread: phrases from a saved state, at their own rate; they replace any kept ones.
    // The caller asks the worker to render them (SwellEngine::restoreWholePass).
    void handInRestored (PassTakes&& takes);
    // Message thread: the phrases at their own rate for saving; nothing while there are none.
    std::optional<PassTakes> copyForSaving();
    // Message thread: a copy of phrase `index` for the window; false when there is no such phrase.
    bool copyPhraseForDisplay (int index, PhraseDisplay& into) const;
    // Message thread (the export): every phrase rendered with these settings, as the worker renders
    // them; nothing without phrases or memory.
    std::optional<PassRender> renderForExport (const RenderSettings& settings, const UserImpulses& userImpulses) const;

    // Audio thread.
    bool isRecording() const noexcept;
    // Records the block while a pass is armed or recording; true once, when the pass has just ended.
    bool record (const juce::AudioBuffer<float>& block, int64_t timelineSample, bool isPlaying,
                 bool hasTimeline) noexcept VESPERINE_NONBLOCKING;
    void stop() noexcept VESPERINE_NONBLOCKING;
    // Installs the latest rendered set, crossfading from the playing one when it is heard.
    // An offline bounce installs only sets rendered on its own thread, from the settings in force.
    void installIfReady (TimelinePlayback& playback, bool crossfade, bool offline) noexcept VESPERINE_NONBLOCKING;
    // The installed swells of enabled phrases, at most TimelinePlayback::maxSwells.
    int enabledSwells (std::array<SwellSource, TimelinePlayback::maxSwells>& into) const noexcept VESPERINE_NONBLOCKING;
    // Hands a replaced set back for freeing once the playback no longer crossfades from it.
    void releaseReplacedSet (const TimelinePlayback& playback) noexcept VESPERINE_NONBLOCKING;
    bool hasSwells() const noexcept { return handOff.playingSet() != nullptr; }

    // Any thread.
    bool hasPhrases() const noexcept { return kept.count() > 0; }
    void requestRender() noexcept { renderWanted = true; }
    bool renderPending() const noexcept { return renderWanted.load(); }
    // The worker and the message thread: frees the sets the audio thread has handed back.
    void freeReplacedSets() noexcept { handOff.freeReplaced(); }
    PassSnapshot snapshot() const noexcept;

    // The worker: renders every phrase, converted to the engine's rate, when asked to since the last
    // render, and leaves the set for installIfReady.
    void renderIfWanted (const RenderSettings& settings, const UserImpulses& userImpulses);
    // The audio thread of an offline bounce, which the host waits for: renders and installs at once.
    void renderAndInstallOffline (TimelinePlayback& playback, bool crossfade, const RenderSettings& settings,
                                  const UserImpulses& userImpulses);

private:
    std::unique_ptr<RenderedSwells> render (const RenderSettings& settings, const UserImpulses& userImpulses);
    int enabledSwellsOf (const RenderedSwells& set, SwellHandOff::Sources& into) const noexcept;
    void takeFinishedPassLocked();
    void keepTakesLocked (PassTakes&& newTakes);

    TakeStore& store;
    KeptPhrases& kept; // the store's phrases
    PassRecorder recorder;
    bool recorderTaken = true; // its phrases have moved to the store; under the store's lock

    double sampleRate = 44100.0; // the engine's
    int numChannels = 2;

    std::atomic<bool> renderWanted { false };
    std::atomic<bool> rendering { false };

    SwellHandOff handOff; // rendered sets, worker → audio thread and back for freeing
};
