/*
 * Takes each phrase from recorded input to a swell mixed ahead of it in the delayed output. On the
 * audio thread, playPart subtracts the lookahead from the stream position to get the output
 * position, which leaves time to render a phrase while it waits in the delay. On the render side,
 * render() collects recorded phrases, drops the spent ones, renders what is new and builds a
 * complete set for the hand-off. The generation ties both sides together: restart raises it, after
 * which phrases and sets of the earlier stream no longer count.
 */
#include "LiveCapture.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr int64_t driftToleranceSamples = CaptureRecorder::driftToleranceSamples;

bool near (int64_t a, int64_t b) noexcept
{
    return a - b <= driftToleranceSamples && b - a <= driftToleranceSamples;
}

// Every swell of a set: "Live" mutes none.
int allSwellsOf (const RenderedSwells& set, SwellHandOff::Sources& into) noexcept
{
    // A set with more swells than the array has places is cut to its first entries.
    const int count = juce::jmin (set.swells.size(), (int) into.size());
    for (int i = 0; i < count; ++i)
        into[(size_t) i] = set.swells.getSources()[i];
    return count;
}
} // namespace

LiveCapture::~LiveCapture()
{
    handOff.reset();
}

void LiveCapture::prepare (double newSampleRate, int channels, int hostBlockSize, const RenderSettings& settings)
{
    // Cleared first and set again as the last step, so that a reader never sees a half-built state
    // as active.
    prepared = false;
    handOff.reset();
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numChannels = juce::jmax (1, channels);
    hostBlock = juce::jmax (1, hostBlockSize);
    recorder.prepare (sampleRate, numChannels, settings.sensitivity, settings.bodySec);
    // Sized for the longest lookahead rather than the present one, so that settle can lengthen it
    // later without allocating on the audio thread.
    delay.prepare (numChannels, longestLookaheadSamples (sampleRate) + largestPart, sampleRate);
    {
        const std::scoped_lock lock (renderLock);
        heard.clear();
        // No generation equals -1, so the next render starts its list afresh.
        heardGeneration = -1;
        renderer.reset();
    }
    {
        const std::scoped_lock lock (displayLock);
        hasLatestPhrase = false;
        latestPhrase = {};
        ++displayChanges;
    }
    // Has to precede restart, which derives the first output position from it.
    lookahead = lookaheadFor (settings);
    hostKnown = hostWasPlaying = hostHasPlayed = false;
    restart (false, 0, settings.gapSec);
    renderWanted = true; // the worker builds the impulse before the first phrase comes
    prepared = true;
}

void LiveCapture::release()
{
    prepared = false;
    handOff.reset();
    recorder.release();
    delay.release();
    const std::scoped_lock lock (renderLock);
    heard.clear();
    heard.shrink_to_fit();
    renderer.reset();
}

size_t LiveCapture::bytesHeld() const noexcept
{
    // The phrases kept for a new render and the renderer itself are not counted.
    return recorder.bytesHeld() + delay.bytesHeld() + handOff.bytesHeld();
}

int LiveCapture::lookaheadFor (const RenderSettings& settings) const noexcept
{
    return lookaheadSamplesFor (settings, sampleRate, hostBlock);
}

LiveSnapshot LiveCapture::snapshot() const noexcept
{
    LiveSnapshot snap;
    snap.active = prepared.load();
    snap.lookaheadSamples = lookahead.load();
    snap.phrasesHeard = recorder.phrasesHeard();
    snap.phrasesMissed = recorder.phrasesMissed();
    snap.swells = swellCount.load();
    snap.latestTail = latestTail.load();
    // Reads the request before the busy flag, while renderIfWanted sets the flag before it takes
    // the request, so a render moving from one to the other shows in at least one of them.
    snap.renderBusy = renderWanted.load() || rendering.load();
    const auto word = latestWord.load();
    const auto origin = timelineOrigin.load();
    // A negative word means none yet. At 48 kHz, word 96000 with origin 48000 reads as 3 s, and
    // without a known origin as 2 s.
    if (word >= 0)
        snap.latestWordSeconds = double (word + (origin == unknownOrigin ? 0 : origin)) / sampleRate;
    return snap;
}

//==============================================================================
void LiveCapture::restart (bool hostPlays, int64_t timelineSample, double gapSec) noexcept VESPERINE_NONBLOCKING
{
    const int newGeneration = generation.load() + 1;
    generation = newGeneration;
    recorder.restart (newGeneration);
    delay.restart();
    playback.reset (gapSec);
    // The output starts before the stream does: with a lookahead of 4800 samples its first
    // position is -4800, and input sample 0 comes out 4800 samples later.
    playedUntil = -lookahead.load();
    outputPosition = playedUntil;
    timelineOrigin = hostPlays ? timelineSample : unknownOrigin;
    latestWord = -1;
    latestTail = 0;
}

bool LiveCapture::hostJumped (int64_t timelineSample, bool isPlaying, bool hasTimeline, int numSamples) noexcept
    VESPERINE_NONBLOCKING
{
    if (! hasTimeline)
    {
        hostKnown = false;
        timelineOrigin = unknownOrigin;
        return false;
    }

    // The first start, and a start elsewhere than the host stopped, begin a new stream; so does a
    // jump while playing, but not a position held while a pre-roll is reported at one place (positions
    // before the timeline's start read as 0), nor the count that carries on from there.
    bool jumped = false;
    // hostExpected moves only in playing blocks, so after a stop it still holds the end of the
    // last one. A 512-sample block at 10000 leaves 10512, and a start near that carries the stream
    // on.
    if (isPlaying && (! hostKnown || ! hostWasPlaying))
        jumped = ! hostHasPlayed || ! near (timelineSample, hostExpected);
    else if (isPlaying)
    {
        const bool held = timelineSample == hostLast;
        // With 512-sample blocks held at 0, a next position of 200 counts as leaving the hold,
        // although 512 was expected: the pre-roll may end inside a block.
        const bool leavesHold = hostHolding && timelineSample >= hostLast
                                && timelineSample <= hostLast + hostLastBlock + driftToleranceSamples;
        jumped = ! near (timelineSample, hostExpected) && ! held && ! leavesHold;
        if (leavesHold)
            timelineOrigin = timelineSample - recorder.streamPosition(); // where the pre-roll began
    }
    if (! isPlaying)
        timelineOrigin = unknownOrigin; // the stream goes on, the timeline does not

    // Compares with the previous block, so it must be worked out before the fields below are
    // overwritten.
    hostHolding = isPlaying && hostKnown && hostWasPlaying && timelineSample == hostLast;
    hostKnown = true;
    hostLast = timelineSample;
    hostLastBlock = numSamples;
    hostWasPlaying = isPlaying;
    if (isPlaying)
    {
        hostHasPlayed = true;
        hostExpected = timelineSample + numSamples;
    }
    return jumped;
}

void LiveCapture::settle (const RenderSettings& settings) noexcept VESPERINE_NONBLOCKING
{
    lookahead = lookaheadFor (settings);
}

int LiveCapture::playingSources() noexcept
{
    // The positions in a set from an earlier generation count from another stream's start, so none
    // of its swells are played.
    const auto* set = handOff.playingSet();
    return set != nullptr && set->generation == generation.load() ? allSwellsOf (*set, sources) : 0;
}

void LiveCapture::playPart (juce::AudioBuffer<float>& buffer, int start, int count, int64_t streamAt, const Mix& mix,
                            bool offline) noexcept
{
    const int delaySamples = lookahead.load();
    const int64_t output = streamAt - delaySamples;
    // False after settle has changed the lookahead: going from 4800 to 6000 samples moves the
    // output back by 1200, so it no longer joins the last part.
    const bool carriesOn = output == playedUntil;

    // Every install crossfades while the output carries on: the swells both sets hold sound the
    // same, and one that is already under way (a late render) fades in instead of starting with a click.
    handOff.installIfReady (generation.load(), offline, playback, carriesOn, sampleRate, allSwellsOf);

    delay.process (buffer, start, count, delaySamples);

    juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
    // Silenced only after the delay has taken in the input, so the delay stays filled and a change
    // of mode finds the right audio.
    if (mix.mode == 1)
        part.clear();
    TimelinePlayback::Block block;
    block.timelineSample = output;
    block.hasTimeline = true;
    block.isPlaying = true;
    block.gapSec = mix.gapSec;
    block.mode = mix.mode;
    block.swellGain = mix.swellGain;
    playback.play (part, block, sources.data(), playingSources());
    handOff.releaseReplaced (playback);

    playedUntil = output + count;
    outputPosition = playedUntil;
}

//==============================================================================
void LiveCapture::renderIfWanted (const RenderSettings& settings, const UserImpulses& userImpulses)
{
    freeReplacedSets();
    // Busy before the request is taken, so that a reader never sees neither.
    rendering = true;
    // The request is cleared before the work starts, so one made during the render stays set and
    // brings another pass.
    if (renderWanted.exchange (false))
        if (auto set = render (settings, userImpulses, false))
            handOff.publish (std::move (set));
    rendering = false;
}

void LiveCapture::renderAndInstallOffline (const RenderSettings& settings, const UserImpulses& userImpulses)
{
    renderWanted = false;
    auto set = render (settings, userImpulses, true);
    // Null can only mean that memory ran out here, since an unchanged set is built too; the sets
    // already handed over stay.
    if (set == nullptr)
        return;
    // A set the worker left earlier could otherwise replace this newer one at the next install.
    handOff.discardPending();
    handOff.installNow (std::move (set), playback, true, sampleRate, allSwellsOf);
}

std::unique_ptr<RenderedSwells> LiveCapture::render (const RenderSettings& settings, const UserImpulses& userImpulses,
                                                     bool evenWhenUnchanged)
{
    const std::scoped_lock lock (renderLock);
    try
    {
        // Read once for the whole render: if the stream restarts meanwhile, the set keeps the old
        // number and is not played.
        const int renderedGeneration = generation.load();
        bool changed = takeRecordedPhrases (renderedGeneration);
        dropPhrasesHeardBefore (outputPosition.load());
        // The call stands left of the || so that it runs even when new phrases have already set
        // changed.
        changed = renderPhrases (settings, userImpulses) || changed;
        if (! changed && ! evenWhenUnchanged)
            return nullptr;

        std::vector<const PassSwell*> swells;
        swells.reserve (heard.size());
        for (const auto& phrase : heard)
            swells.push_back (&phrase.swell);
        auto set = std::make_unique<RenderedSwells>();
        set->swells.build (swells, sampleRate, settings.gapSec);
        set->generation = renderedGeneration;
        swellCount = set->swells.size();
        showLatestPhrase();
        return set;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // no memory for the swells: the installed ones stay, and the host keeps running
    }
}

bool LiveCapture::takeRecordedPhrases (int currentGeneration)
{
    if (heardGeneration != currentGeneration)
    {
        heard.clear();
        heardGeneration = currentGeneration;
    }
    const int taken = recorder.takeReady (currentGeneration,
                                          [this] (const LivePhraseSlot& slot)
                                          {
                                              auto& phrase = heard.emplace_back();
                                              phrase.take.audio.setSize (slot.audio.getNumChannels(), slot.length);
                                              for (int channel = 0; channel < slot.audio.getNumChannels(); ++channel)
                                                  phrase.take.audio.copyFrom (channel, 0, slot.audio, channel, 0,
                                                                              slot.length);
                                              phrase.take.startTL = slot.windowStart;
                                              phrase.take.wholeTake = slot.wholeTake;
                                          });
    // Sorted by start, which showLatestPhrase relies on to find the latest phrase last.
    if (taken > 0)
        std::stable_sort (heard.begin(), heard.end(), [] (const HeardPhrase& a, const HeardPhrase& b)
                          { return a.take.startTL < b.take.startTL; });
    return taken > 0;
}

void LiveCapture::dropPhrasesHeardBefore (int64_t output)
{
    // At 48 kHz this is 48000 samples: a phrase of 24000 samples starting at 100000 goes once the
    // output is past 172000.
    const auto keep = (int64_t) std::llround (keepAfterPhraseSeconds * sampleRate);
    heard.erase (std::remove_if (heard.begin(), heard.end(),
                                 [&] (const HeardPhrase& phrase)
                                 { return phrase.take.startTL + phrase.take.audio.getNumSamples() + keep < output; }),
                 heard.end());
}

bool LiveCapture::renderPhrases (const RenderSettings& settings, const UserImpulses& userImpulses)
{
    if (renderer == nullptr || settings != rendererSettings)
    {
        // New settings: one impulse for them, and every phrase still ahead rendered with it again.
        renderer.reset();
        // The old renderer is already gone, so if this throws, the null pointer makes the next
        // call try again.
        renderer = std::make_unique<PhraseSwellRenderer> (sampleRate, numChannels, settings, userImpulses);
        rendererSettings = settings;
        for (auto& phrase : heard)
            phrase.rendered = false;
    }

    bool any = false;
    for (auto& phrase : heard)
    {
        if (phrase.rendered)
            continue;
        const auto& take = phrase.take;
        const int length = take.audio.getNumSamples();
        auto& result = phrase.swell;
        result.placed = take.wholeTake
                            ? renderer->renderCaptured (take.audio, 0, length, take.startTL, SwellPlacement::heardToTheEnd)
                            : renderer->render (take.audio, 0, length, take.startTL, SwellPlacement::heardToTheEnd);
        // Keeps only the placed stretch, copied before the renderer moves on to the next phrase:
        // skipped 300 and length 9000 take samples 300 to 9299.
        result.swell.setSize (renderer->swell().getNumChannels(), result.placed.length);
        for (int channel = 0; channel < result.swell.getNumChannels(); ++channel)
            result.swell.copyFrom (channel, 0, renderer->swell(), channel, result.placed.skipped, result.placed.length);
        // Set only once the copy is complete, so a phrase that ran out of memory is rendered again
        // next time.
        phrase.rendered = true;
        any = true;
    }
    return any;
}

void LiveCapture::showLatestPhrase()
{
    const HeardPhrase* latest = nullptr;
    for (const auto& phrase : heard)
        if (phrase.rendered)
            latest = &phrase;
    if (latest == nullptr)
        return;

    latestWord = latest->swell.placed.word;
    latestTail = latest->swell.placed.length;
    const std::scoped_lock lock (displayLock);
    latestPhrase.audio.makeCopyOf (latest->take.audio);
    latestPhrase.sampleRate = sampleRate;
    // Turns the stream position into an index in the take: onset 101200 in a take starting at
    // 100000 gives 1200. A negative onset stays -1.
    latestPhrase.onset = latest->swell.placed.onset >= 0 ? (int) (latest->swell.placed.onset - latest->take.startTL) : -1;
    latestPhrase.placed = latest->swell.placed;
    latestPhrase.enabled = true;
    hasLatestPhrase = true;
    // Raised under the lock after the copy, so whoever sees the new version and then copies gets
    // this phrase or a later one.
    ++displayChanges;
}

bool LiveCapture::copyLatestPhraseForDisplay (PhraseDisplay& into) const
{
    const std::scoped_lock lock (displayLock);
    // The caller's display is left untouched when there is no phrase yet.
    if (! hasLatestPhrase)
        return false;
    into.audio.makeCopyOf (latestPhrase.audio);
    into.sampleRate = latestPhrase.sampleRate;
    into.onset = latestPhrase.onset;
    into.placed = latestPhrase.placed;
    into.enabled = true;
    return true;
}
