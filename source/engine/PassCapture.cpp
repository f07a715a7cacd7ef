/*
 * Takes a recorded pass from the audio thread to rendered swells that play on the timeline. A
 * finished recording moves from the recorder into the kept phrases, is rendered away from the
 * real-time calls, and reaches playback through the hand-off. The store's lock orders the calls
 * that move or replace phrases, while the non-blocking calls here do not take it. A generation
 * number ties each rendered set to the phrases it came from, so a set made for older phrases
 * contributes no swells.
 */
#include "PassCapture.h"

#include "engine/render/PassSwells.h"

#include <new>

PassCapture::PassCapture (TakeStore& takeStore) : store (takeStore), kept (takeStore.phrases()) {}

PassCapture::~PassCapture() = default;

void PassCapture::prepare (double newSampleRate, int channelCount)
{
    const juce::ScopedLock lock (store.lock());
    // The recorder is stopped and a finished pass taken before the new rate is stored. The
    // hand-off is then reset because its sets were rendered for the old rate, and a new render is
    // requested if phrases remain.
    recorder.stop();
    takeFinishedPassLocked();
    handOff.reset();
    sampleRate = newSampleRate;
    numChannels = juce::jmax (1, channelCount);
    kept.forgetPlaces(); // they were on the timeline at the old rate
    renderWanted = kept.count() > 0;
}

bool PassCapture::arm (const PassSettings& settings)
{
    const juce::ScopedLock lock (store.lock());
    if (isRecording())
        return false;
    takeFinishedPassLocked(); // an earlier pass the worker has not taken yet stays until this one ends
    kept.beginNewGeneration();
    try
    {
        recorder.arm (settings); // leaves the recorder to the audio thread
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Cleared only once arming has succeeded. The lock is still held, so even if the audio thread
    // ends the pass at once, nobody can look for it before this flag says it is there to take.
    recorderTaken = false;
    return true;
}

void PassCapture::clear()
{
    const juce::ScopedLock lock (store.lock());
    kept.beginNewGeneration(); // the audio thread drops the playing set; a render under way is never installed
    if (! isRecording())
    {
        recorderTaken = true;
        recorder.state = PassRecorder::State::idle; // the audio thread leaves an idle recorder alone
        recorder.endReason = PassEnd::none;
    }
    kept.clear();
    freeReplacedSets();
}

void PassCapture::handInRestored (PassTakes&& restored)
{
    const juce::ScopedLock lock (store.lock());
    kept.beginNewGeneration();
    // A finished pass still waiting in the recorder is marked as taken, so it cannot replace the
    // restored phrases later. A pass still being recorded keeps its flag and is taken when it
    // ends.
    if (! isRecording())
        recorderTaken = true;
    kept.keep (std::move (restored));
    renderWanted = true;
}

std::optional<PassTakes> PassCapture::copyForSaving()
{
    const juce::ScopedLock lock (store.lock());
    // Includes a pass that has ended but that no render has collected yet.
    takeFinishedPassLocked();
    return kept.copyForSaving();
}

std::optional<PassRender> PassCapture::renderForExport (const RenderSettings& settings,
                                                       const UserImpulses& userImpulses) const
{
    try
    {
        const auto phrases = kept.share();
        if (phrases.takes == nullptr)
            return std::nullopt;
        PassRender result;
        result.takes = atRate (*phrases.takes, sampleRate, numChannels);
        // Mutes are applied to this call's own takes, before the swells are rendered from them, so
        // the shared phrases stay unchanged.
        kept.applyMutes (result.takes);
        result.swells = renderPassSwells (result.takes, sampleRate, numChannels, settings, userImpulses);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

bool PassCapture::copyPhraseForDisplay (int index, PhraseDisplay& into) const
{
    return kept.copyForDisplay (index, sampleRate, into);
}

// The caller must hold the store's lock. Calling it again is harmless, because a pass already
// taken, or one not finished, returns at once.
void PassCapture::takeFinishedPassLocked()
{
    if (recorderTaken || recorder.state.load() != PassRecorder::State::finished)
        return;
    try
    {
        kept.keep (takesOfPass (recorder));
    }
    catch (const std::bad_alloc&)
    {
        return; // the phrases stay in the recorder, taken on a later try
    }
    // The flag is set and the storage released only after the phrases are kept, so a failed
    // allocation loses nothing. The audio thread does not write here, as record() ignores a
    // finished recorder.
    recorderTaken = true;
    recorder.releaseStorage();
    renderWanted = true;
}

//==============================================================================
bool PassCapture::isRecording() const noexcept
{
    // Loaded once, so both comparisons see the same state even if the audio thread changes it in
    // between.
    const auto state = recorder.state.load();
    return state == PassRecorder::State::armed || state == PassRecorder::State::recording;
}

bool PassCapture::record (const juce::AudioBuffer<float>& block, int64_t timelineSample, bool isPlaying,
                          bool hasTimeline) noexcept VESPERINE_NONBLOCKING
{
    if (! isRecording())
        return false;
    recorder.recordBlock (block, timelineSample, isPlaying, hasTimeline);
    // True marks the block in which the pass ended; the next call returns false at the check
    // above.
    return ! isRecording();
}

void PassCapture::stop() noexcept VESPERINE_NONBLOCKING
{
    recorder.stop();
}

void PassCapture::installIfReady (TimelinePlayback& playback, bool crossfade, bool offline) noexcept VESPERINE_NONBLOCKING
{
    handOff.installIfReady (kept.generation(), offline, playback, crossfade, sampleRate,
                            [this] (const RenderedSwells& set, SwellHandOff::Sources& into)
                            { return enabledSwellsOf (set, into); });
}

int PassCapture::enabledSwells (std::array<SwellSource, TimelinePlayback::maxSwells>& into) const noexcept
    VESPERINE_NONBLOCKING
{
    const auto* playing = handOff.playingSet();
    return playing != nullptr ? enabledSwellsOf (*playing, into) : 0;
}

// Phrase switches are read on each call, so turning a phrase on or off needs no new render. Chosen
// swells are packed from the front: with three swells and the middle one's phrase off, the first
// and third fill slots 0 and 1 and the result is 2. Swells beyond the array's size are left out.
int PassCapture::enabledSwellsOf (const RenderedSwells& playing, SwellHandOff::Sources& into) const noexcept
{
    if (playing.generation != kept.generation())
        return 0;
    const auto& set = playing.swells;
    int count = 0;
    for (int i = 0; i < set.size() && count < (int) into.size(); ++i)
        if (kept.isEnabled (set.phraseOf (i)))
            into[(size_t) count++] = set.getSources()[i];
    return count;
}

void PassCapture::releaseReplacedSet (const TimelinePlayback& playback) noexcept VESPERINE_NONBLOCKING
{
    handOff.releaseReplaced (playback);
}

PassSnapshot PassCapture::snapshot() const noexcept
{
    PassSnapshot snap;
    snap.recorderState = recorder.state.load();
    snap.endReason = recorder.endReason.load();
    snap.phrasesFound = recorder.phrasesFound.load();
    snap.recordedSamples = recorder.recordedSamples.load();
    snap.phrases = kept.count();
    snap.renderedPhrases = kept.placedCount();
    // Read in the order the work moves through these stages, so a render passing from one to the
    // next is not reported as idle.
    snap.renderBusy = renderWanted.load() || rendering.load() || handOff.hasPending();
    return snap;
}

//==============================================================================
void PassCapture::renderIfWanted (const RenderSettings& settings, const UserImpulses& userImpulses)
{
    freeReplacedSets();
    // Raised before the request is cleared, and lowered only after the set is published, so
    // snapshot() sees no gap between the stages.
    rendering = true;
    if (renderWanted.exchange (false))
        if (auto set = render (settings, userImpulses))
            handOff.publish (std::move (set));
    rendering = false;
}

void PassCapture::renderAndInstallOffline (TimelinePlayback& playback, bool crossfade, const RenderSettings& settings,
                                           const UserImpulses& userImpulses)
{
    // The set is rendered and installed within this call, without waiting for a later
    // installIfReady(). If there is nothing to render or memory runs out, the playing set stays.
    renderWanted = false;
    auto set = render (settings, userImpulses);
    if (set == nullptr)
        return;
    handOff.installNow (std::move (set), playback, crossfade, sampleRate,
                        [this] (const RenderedSwells& playing, SwellHandOff::Sources& into)
                        { return enabledSwellsOf (playing, into); });
}

std::unique_ptr<RenderedSwells> PassCapture::render (const RenderSettings& settings,
                                                               const UserImpulses& userImpulses)
{
    // The kept phrases are shared, not copied: each one is read where it is kept, and converted
    // only when its rate differs from the engine's.
    KeptPhrases::Shared toRender;
    {
        // Held only while the phrases are collected; the long render below runs without it, so
        // arming, clearing and saving need not wait.
        const juce::ScopedLock lock (store.lock());
        takeFinishedPassLocked();
        // Taking a finished pass has just raised this flag again. Clearing it here avoids
        // rendering the same phrases twice, while a request made after the lock is released stays
        // for the next round.
        renderWanted = false;
        toRender = kept.share();
    }
    if (toRender.takes == nullptr)
        return nullptr;
    const int renderedGeneration = toRender.generation;

    try
    {
        auto set = std::make_unique<RenderedSwells>();
        const auto swells = renderPassSwells (*toRender.takes, sampleRate, numChannels, settings, userImpulses);
        set->swells.build (swells, sampleRate, settings.gapSec);
        // This is the generation read together with the phrases, not the current one. If clear()
        // or arm() runs during the render, the numbers differ and enabledSwellsOf() yields nothing
        // from this set.
        set->generation = renderedGeneration;

        std::vector<PlacedSwell> newPlaces;
        for (const auto& swell : swells)
            newPlaces.push_back (swell.placed);
        kept.place (renderedGeneration, std::move (newPlaces));
        return set;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // no memory for the swells: the installed ones stay, and the host keeps running
    }
}
