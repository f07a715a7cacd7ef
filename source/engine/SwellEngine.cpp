#include "SwellEngine.h"

#include "engine/impulse/ImpulseGenerator.h"

#include <cmath>
#include <new>

namespace
{
int samplesFor (double seconds, double sampleRate)
{
    return juce::jmax (1, static_cast<int> (std::ceil (seconds * sampleRate)));
}
} // namespace

SwellEngine::SwellEngine()
{
    recorder.setClock (clock);
    publishTakeReading();
}

SwellEngine::~SwellEngine()
{
    stopWorker();
}

void SwellEngine::setClock (MillisecondClock newClock)
{
    clock = std::move (newClock);
    recorder.setClock (clock);
}

//==============================================================================
void SwellEngine::prepare (double newSampleRate, int channelCount, int maximumBlockSize)
{
    // The worker may be in the middle of a render: join it before taking the lock.
    stopWorker();

    {
        const juce::ScopedLock lock (store.lock());
        keepLiveTakeForLater();

        prepared = false;
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
        numChannels = juce::jmax (1, channelCount);
        playback.reset (settings.gapSec.load());
        playbackNeedsReset = true;

        store.prepare (numChannels, CaptureRecorder::capacityFor (sampleRate), sampleRate);
        recorder.prepare (numChannels, sampleRate);
        takeSwells.reset();
        swellCapacity = samplesFor (swellCapacitySeconds, sampleRate);
        impulseCapacity = impulseCapacityFor (sampleRate);
        workerContext.allocate (numChannels, swellCapacity);
        offlineContext.reset();
        pass.prepare (sampleRate, numChannels);
        hostBlockSize = juce::jmax (1, maximumBlockSize);
        lastBlockWasLive = false;
        if (getCaptureScope() == CaptureScope::live)
            live.prepare (sampleRate, numChannels, hostBlockSize, RenderSettings::from (settings));
        else
            live.release();

        resetTake();
        recorder.startTL = 0;
        recorder.recording = 0;
        command = static_cast<int> (EngineCommand::none);
    }

    const auto folder =
        userImpulseFolderOverride == juce::File() ? userImpulseFolder() : userImpulseFolderOverride;
    loadUserImpulses (folder, sampleRate, impulseCapacity, userImpulses);
    // User files may have changed: nothing built before this preparation is reused.
    workerContext.forgetStages();
    workerContext.buildImpulseFor (RenderSettings::from (settings), impulseCapacity, sampleRate, userImpulses);
    workerContext.cache.planFor (workerContext.impulseLength, settings.bodySec.load(), sampleRate, swellCapacity);
    settingsWatch.applyReverbGroup (settings);
    lastBlockWasOffline = offline.load();
    offlineProcessedSamples = 0;
    settingsWatch.restartRestAt (lastBlockWasOffline ? 0u : clock());

    startWorker();
    if (pass.hasPhrases())
        requestPassRenderAndWakeWorker(); // kept phrases render again at the new rate

    const juce::ScopedLock lock (store.lock());
    publishTakeReading();
    prepared = true;
    if (store.hasTakeToAdopt())
        adoptRestoredTake();
}

void SwellEngine::release()
{
    const juce::ScopedLock lock (store.lock());
    keepLiveTakeForLater();
    prepared = false;
    resetTake();
    recorder.startTL = 0;
    recorder.recording = 0;
    store.setRecording (false);
    command = static_cast<int> (EngineCommand::none);
    publishTakeReading();
}

void SwellEngine::keepLiveTakeForLater()
{
    store.keepLiveTake (juce::jmin (recorder.takeLength.load(), recorder.capacity()), sampleRate, recorder.startTL.load(),
                        recorder.recording.load() != 0, prepared.load());
}

void SwellEngine::handInRestoredTake (PassTakes&& take)
{
    const juce::ScopedLock lock (store.lock());
    if (take.sampleRate <= 0.0)
        take.sampleRate = sampleRate.load();
    store.handIn (std::move (take));
    if (prepared.load())
        adoptRestoredTake();
}

bool SwellEngine::hasTakeToAdopt() const
{
    const juce::ScopedLock lock (store.lock());
    return store.hasTakeToAdopt();
}

std::optional<PassTakes> SwellEngine::copyTakeForSaving() const
{
    return store.copyForSaving ([this]
                                { return TakeStore::LivePlace { recorder.takeLength.load(), sampleRate.load(),
                                                                recorder.startTL.load() }; });
}

bool SwellEngine::readTakeAndSwell (const std::function<void (const TakeAndSwell&)>& reader) const
{
    // The swell set changes only under the take's write claim, which the reader keeps from the audio thread.
    return store.readLive ([&] (const juce::AudioBuffer<float>& take)
                           {
                               const auto* set = takeSwellSet();
                               reader ({ take, recorder.takeLength.load(),
                                         set != nullptr ? set->swells.getStorage() : noSwell, swellLength.load(),
                                         wordPosition.load(), recorder.startTL.load(), sampleRate.load() });
                           });
}

void SwellEngine::adoptRestoredTake()
{
    // Caller holds store.lock(). The conversion runs here, beside the live take; installing it is a
    // swap of buffers, made here between two blocks, or else by the audio thread at its next block.
    if (! store.stageTakeToAdopt (sampleRate))
        return;

    constexpr int installWaitMs = 200;
    for (int waited = 0; store.stagedTakeWaiting(); ++waited)
    {
        if (store.tryBeginInstall())
        {
            installRestoredTake (false);
            store.endInstall();
            break;
        }
        if (waited >= installWaitMs)
            break; // left to the audio thread's next block, or to the next prepare
        juce::Thread::sleep (1);
    }
}

void SwellEngine::installRestoredTake (bool onAudioThread) noexcept
{
    // Runs with the take and the swell to itself: on the audio thread under its write claim, or on
    // another thread between two blocks.
    store.beginNewGeneration();
    resetTake();
    const auto installed = store.installStagedTake();
    recorder.installTake (installed.length, installed.startTL);
    store.setRecording (false);
    store.submitForRender (installed.length, installed.startTL);
    renderNewTake (onAudioThread);
    publishTakeReading();
}

void SwellEngine::restoreWholePass (PassTakes&& takes)
{
    pass.handInRestored (std::move (takes));
    if (prepared.load())
        requestPassRenderAndWakeWorker(); // else the next prepare asks for it
}

void SwellEngine::setCaptureScope (CaptureScope newScope)
{
    if (newScope == CaptureScope::live && prepared.load())
    {
        // The audio thread leaves "Live" alone until the scope says otherwise, below.
        const auto rendered = RenderSettings::from (settings);
        if (! live.isPrepared())
            live.prepare (sampleRate, numChannels, hostBlockSize, rendered);
        else
            live.settle (rendered);
    }
    scope = static_cast<int> (newScope);
    if (newScope == CaptureScope::live && live.isPrepared())
    {
        live.requestRender();
        wakeWorker();
        renderEvent.signal();
    }
    // Phrases whose render waited while the single take played render now.
    if (newScope == CaptureScope::everyPhrase && pass.renderPending() && prepared.load())
        requestPassRenderAndWakeWorker();
}

int SwellEngine::lookaheadSamples() const noexcept
{
    return playsLive() && prepared.load() ? live.lookaheadSamples() : 0;
}

bool SwellEngine::startPassCapture()
{
    if (! prepared.load())
        return false;
    PassSettings passSettings;
    passSettings.sampleRate = sampleRate.load();
    passSettings.numChannels = numChannels;
    passSettings.sensitivity = settings.sensitivity.load();
    passSettings.bodySec = settings.bodySec.load();
    return pass.arm (passSettings);
}

EngineSnapshot SwellEngine::snapshot() const noexcept
{
    EngineSnapshot snap;
    static_cast<TakeReading&> (snap) = takeReading.read();
    snap.renderBusy = renderBusy.load() || takeSwells.hasPending();
    snap.rendersCompleted = rendersCompleted.load();
    snap.captureScope = getCaptureScope();
    snap.pass = pass.snapshot();
    if (playsLive())
        snap.live = live.snapshot();

    const SwellPlacement placement { snap.startTL, snap.wordPosition, snap.swellLength, snap.sampleRate };
    if (snap.takeLength > 0 && placement.swellLength > 0 && placement.sampleRate > 0.0)
        snap.swellStartSeconds = double (placement.heardFromFor (settings.gapSec.load())) / placement.sampleRate;
    if (snap.onsetPosition >= 0 && snap.sampleRate > 0.0)
        snap.onsetSeconds = snap.onsetPosition / snap.sampleRate;
    return snap;
}

void SwellEngine::publishTakeReading() noexcept
{
    TakeReading reading;
    reading.captureState = recorder.getCaptureState();
    reading.recording = recorder.recording.load() == 1;
    reading.wordDetected = recorder.wordDetected.load();
    reading.recordedSamples = recorder.recordedSamples.load();
    reading.takeLength = recorder.takeLength.load();
    reading.takeCapacity = recorder.capacity();
    reading.takeGeneration = store.generation();
    reading.onsetPosition = onsetPosition.load();
    reading.wordPosition = wordPosition.load();
    reading.swellLength = swellLength.load();
    reading.numChannels = numChannels;
    reading.startTL = recorder.startTL.load();
    reading.sampleRate = sampleRate.load();
    takeReading.publish (reading);
}

//==============================================================================
void SwellEngine::playWithoutSwell (juce::AudioBuffer<float>& buffer) const noexcept
{
    if (settings.mode.load() == 1)
        buffer.clear();
}

void SwellEngine::processBlock (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                                bool hasTimeline) noexcept
{
    if (playbackNeedsReset)
    {
        // The gap in force is known only once the host's parameters have reached the settings.
        playback.reset (settings.gapSec.load());
        playbackNeedsReset = false;
    }

    if (store.stagedTakeWaiting() && store.tryClaimForWriting())
    {
        if (store.stagedTakeWaiting())
            installRestoredTake (true);
        store.releaseWriting();
    }

    if (playsLive())
    {
        processLive (buffer, timelineSample, isPlaying, hasTimeline);
        return;
    }
    lastBlockWasLive = false;

    const auto taken = static_cast<EngineCommand> (command.exchange (static_cast<int> (EngineCommand::none)));
    handleCommand (taken);

    const int numSamples = buffer.getNumSamples();
    const bool overlaps =
        blockOverlapsSwell (currentPlacement(), settings.gapSec.load(), timelineSample, numSamples, hasTimeline);

    const bool isOffline = offline.load();
    noticeOfflineSwitch();

    if (recordPass (buffer, timelineSample, isPlaying, hasTimeline))
        return;

    if (recorder.recording.load() == 0)
        installResultIfReady (overlaps && playback.swellAudibleBefore (timelineSample));

    if (recorder.recording.load() == 1)
    {
        const auto result = recorder.recordBlock (buffer, timelineSample, isPlaying, hasTimeline,
                                                  settings.bodySec.load(), settings.sensitivity.load());
        if (result == CaptureRecorder::BlockResult::finished)
            finishTake (recorder.takeLength.load());
        return;
    }

    if (isOffline)
    {
        renderOffline (numSamples, timelineSample, overlaps);
    }
    else
    {
        const bool hasTake = recorder.takeLength.load() > 0;
        const bool changed = settingsWatch.update (settings, clock(), hasTake || pass.hasPhrases());
        if ((changed || offlineRenderPending) && pass.hasPhrases())
            requestPassRender();
        if (changed || (offlineRenderPending && hasTake))
            requestRender();
        offlineRenderPending = false;
    }

    playSwell (buffer, timelineSample, isPlaying, hasTimeline);
    takeSwells.releaseReplaced (playback);
}

void SwellEngine::noticeOfflineSwitch() noexcept
{
    const bool isOffline = offline.load();
    if (isOffline == lastBlockWasOffline)
        return;
    lastBlockWasOffline = isOffline;
    offlineProcessedSamples = 0;
    settingsWatch.restartRestAt (isOffline ? 0u : clock());
    // Either way the installed swells may come from other settings than those in force now.
    offlineRenderPending = recorder.takeLength.load() > 0 || pass.hasPhrases();
    live.requestRender();
}

void SwellEngine::processLive (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                               bool hasTimeline) noexcept
{
    endCapturesForLive();
    noticeOfflineSwitch();
    const bool isOffline = offline.load();
    const int numSamples = buffer.getNumSamples();

    // The first block of "Live", a reset, a jump of the host and a start elsewhere begin a new stream.
    const bool jumped = live.hostJumped (timelineSample, isPlaying, hasTimeline, numSamples);
    if (live.takeRestartRequest() || jumped || ! lastBlockWasLive)
        live.restart (isPlaying && hasTimeline, timelineSample, settings.gapSec.load());
    lastBlockWasLive = true;

    // The single take's swell keeps being installed, so that it is up to date when it plays again.
    installResultIfReady (false);

    const auto audioMs = static_cast<uint32_t> (double (offlineProcessedSamples) * 1000.0 / sampleRate);
    if (isOffline)
        offlineProcessedSamples += numSamples;
    if (settingsWatch.update (settings, isOffline ? audioMs : clock(), true))
    {
        live.settle (RenderSettings::from (settings));
        live.requestRender();
        if (recorder.takeLength.load() > 0)
            takeRenderWanted = true;
        if (pass.hasPhrases())
            pass.requestRender();
        wakeWorker();
    }
    live.retune (settings.sensitivity.load(), settings.bodySec.load());

    const LiveCapture::Mix mix { settings.gapSec.load(), settings.mode.load(), settings.swellGain.load() };
    live.process (buffer, mix, isOffline,
                  [this, isOffline]
                  {
                      if (! isOffline)
                      {
                          live.requestRender();
                          wakeWorker();
                          return;
                      }
                      [[maybe_unused]] const OfflineWorkInCallback hostWaitsForThisRender;
                      live.renderAndInstallOffline (RenderSettings::from (settings), userImpulses);
                  });
}

void SwellEngine::endCapturesForLive() noexcept
{
    // "Live" captures nothing: a capture under way when it was chosen ends here and is kept, and
    // Capture and Reset wait for another scope.
    const auto taken = static_cast<EngineCommand> (command.exchange (static_cast<int> (EngineCommand::none)));
    if (pass.isRecording())
    {
        pass.stop();
        passEnded();
    }
    if (recorder.recording.load() == 1 || taken == EngineCommand::stopCapture)
    {
        const int length = recorder.stopRecording();
        if (length >= 0)
            finishTake (length);
    }
}

void SwellEngine::renderOffline (int numSamples, int64_t timelineSample, bool blockOverlapsSwell) noexcept
{
    // Offline bounces are timed by the audio they have processed, so any speed gives the same output.
    const auto audioMs = static_cast<uint32_t> (double (offlineProcessedSamples) * 1000.0 / sampleRate);
    offlineProcessedSamples += numSamples;
    const bool hasTake = recorder.takeLength.load() > 0;
    const bool changed = settingsWatch.update (settings, audioMs, hasTake || pass.hasPhrases());
    const bool passPlays = getCaptureScope() == CaptureScope::everyPhrase && pass.hasPhrases();
    if ((changed || offlineRenderPending) && passPlays)
    {
        [[maybe_unused]] const OfflineWorkInCallback hostWaitsForThisRender;
        pass.renderAndInstallOffline (playback, playback.swellAudibleBefore (timelineSample), RenderSettings::from (settings),
                                      userImpulses);
        if (! hasTake)
            settingsWatch.markApplied (settings);
    }
    if ((changed || offlineRenderPending) && hasTake)
    {
        // A thread reading the swell (an export) keeps it for a block or two; the render follows then.
        if (! store.tryClaimForWriting())
        {
            offlineRenderPending = true;
            return;
        }
        const bool oldSwellAudible = blockOverlapsSwell && playback.swellAudibleBefore (timelineSample);
        {
            [[maybe_unused]] const OfflineWorkInCallback hostWaitsForThisRender;
            renderNow (oldSwellAudible);
        }
        store.releaseWriting();
        settingsWatch.markApplied (settings);
    }
    offlineRenderPending = false;
}

void SwellEngine::handleCommand (EngineCommand taken) noexcept
{
    switch (taken)
    {
        case EngineCommand::startCapture:
            if (! recorder.rearmGuardAllows() || ! claimTakeForWriting (taken))
                return;
            store.beginNewGeneration();
            resetTake();
            recorder.startRecording();
            store.setRecording (true); // keeps readers away until the take is finished
            store.releaseWriting();
            return;

        case EngineCommand::stopCapture:
        {
            if (pass.isRecording())
            {
                pass.stop();
                passEnded();
                return;
            }
            const int length = recorder.stopRecording();
            if (length >= 0)
                finishTake (length);
            return;
        }

        case EngineCommand::clearTake:
            if (! claimTakeForWriting (taken))
                return;
            store.beginNewGeneration();
            resetTake();
            recorder.recording = 0;
            store.setRecording (false);
            store.releaseWriting();
            stateChanged = true;
            return;

        case EngineCommand::none:
            return;
    }
}

bool SwellEngine::claimTakeForWriting (EngineCommand taken) noexcept
{
    if (store.tryClaimForWriting())
        return true;

    // A save or an export is reading the take: try again next block, unless a newer command has arrived.
    auto expected = static_cast<int> (EngineCommand::none);
    command.compare_exchange_strong (expected, static_cast<int> (taken));
    return false;
}

bool SwellEngine::recordPass (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                              bool hasTimeline) noexcept
{
    // The host's audio passes through untouched while a pass records, as during a take.
    if (! pass.isRecording())
        return false;
    if (pass.record (buffer, timelineSample, isPlaying, hasTimeline))
        passEnded();
    return true;
}

void SwellEngine::passEnded() noexcept
{
    if (offline.load())
        offlineRenderPending = true;
    else
        requestPassRender();
    stateChanged = true;
}

void SwellEngine::finishTake (int length) noexcept
{
    store.setRecording (false);
    store.submitForRender (length, recorder.startTL.load());
    if (offline.load())
        offlineRenderPending = true;
    else
        requestRender();
    stateChanged = true;
}

void SwellEngine::resetTake() noexcept
{
    // The swell set of the take before stops at once: it is of another generation, or (on release)
    // of no length.
    playback.dropOutgoingSwell();
    takeSwells.releaseReplaced (playback);
    recorder.resetTake();
    wordPosition = -1;
    swellLength = 0;
}

void SwellEngine::installResultIfReady (bool blockOverlapsPlayingSwell) noexcept
{
    if (! takeSwells.hasPending())
        return;
    // A thread reading the swell (an export) keeps the result waiting for a later block.
    if (! store.tryClaimForWriting())
        return;
    // Offline output comes only from renders made on the calling thread with the current settings.
    applyInstalled (takeSwells.installIfReady (store.generation(), offline.load(), playback, blockOverlapsPlayingSwell,
                                               sampleRate,
                                               [this] (const RenderedSwells& set, SwellHandOff::Sources& into)
                                               { return takeSwellSources (set, into); }));
    store.releaseWriting();
}

void SwellEngine::applyInstalled (const RenderedSwells* installed) noexcept
{
    if (installed == nullptr)
        return;
    swellLength = installed->length;
    wordPosition = installed->wordPosition;
    onsetPosition = installed->onset;
}

const RenderedSwells* SwellEngine::takeSwellSet() const noexcept
{
    const auto* set = takeSwells.playingSet();
    return set != nullptr && set->generation == store.generation() ? set : nullptr;
}

int SwellEngine::takeSwellSources (const RenderedSwells& set, SwellHandOff::Sources& into) const noexcept
{
    if (set.generation != store.generation() || set.swells.size() == 0 || swellLength.load() <= 0)
        return 0;
    into[0] = set.swells.getSources()[0];
    return 1;
}

std::unique_ptr<RenderedSwells> SwellEngine::takeSwellFrom (SwellRender& render, int generation) const
{
    auto set = std::make_unique<RenderedSwells>();
    set->generation = generation;
    set->wordPosition = render.renderWordPosition;
    set->onset = render.renderOnset;
    set->length = render.renderLength;
    if (render.renderLength > 0)
    {
        // The render's storage moves into the set; the next render grows a new one.
        const SwellPlacement placement { recorder.startTL.load(), render.renderWordPosition, render.renderLength,
                                         sampleRate };
        set->swells.hold (std::move (render.renderOutput), placement);
        render.renderOutput.setSize (numChannels, 1);
    }
    return set;
}

SwellPlacement SwellEngine::currentPlacement() const noexcept
{
    return { recorder.startTL.load(), wordPosition.load(), swellLength.load(), sampleRate };
}

void SwellEngine::playSwell (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                             bool hasTimeline) noexcept
{
    TimelinePlayback::Block block;
    block.timelineSample = timelineSample;
    block.hasTimeline = hasTimeline;
    block.isPlaying = isPlaying;
    block.gapSec = settings.gapSec.load();
    block.mode = settings.mode.load();
    block.swellGain = settings.swellGain.load();
    if (getCaptureScope() == CaptureScope::everyPhrase)
    {
        playPassSwells (buffer, block);
        return;
    }
    // takeSwellSources plays a set only while it is the current take's.
    const auto* set = takeSwells.playingSet();
    playback.play (buffer, block, playingSources.data(), set != nullptr ? takeSwellSources (*set, playingSources) : 0);
}

void SwellEngine::playPassSwells (juce::AudioBuffer<float>& buffer, const TimelinePlayback::Block& block) noexcept
{
    pass.installIfReady (playback, playback.swellAudibleBefore (block.timelineSample), offline.load());
    playback.play (buffer, block, playingSources.data(), pass.enabledSwells (playingSources));
    pass.releaseReplacedSet (playback);
}

//==============================================================================
void SwellEngine::renderJob (RenderContext& context, const juce::AudioBuffer<float>& take, int length,
                             uint64_t takeVersion)
{
    // takeVersion names the take for the render's caches: a take submitted during the job gets a
    // newer version, so whatever this job caches is never taken for it. The live take of offline
    // rendering has version 0; its take stages are computed afresh.
    const auto renderSettings = RenderSettings::from (settings);
    try
    {
        context.buildImpulseFor (renderSettings, impulseCapacity, sampleRate, userImpulses);
        const int filterChannels = juce::jmin (numChannels, context.render.renderOutput.getNumChannels());
        ::renderTake (take, length, context.impulse, context.impulseLength, sampleRate, recorder.startTL.load(),
                      renderSettings, filterChannels, context.render, context.cache,
                      { takeVersion, context.impulseVersion });
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory for the convolution: no swell, and the host keeps running.
        context.render.renderLength = 0;
        context.forgetStages();
    }
    ++rendersCompleted;
}

void SwellEngine::renderNow (bool crossfadeFromInstalledSwell)
{
    // Runs on the calling thread with buffers of its own, so it never races a worker job.
    if (offlineContext == nullptr)
    {
        try
        {
            auto context = std::make_unique<RenderContext>();
            context->allocate (numChannels, swellCapacity);
            offlineContext = std::move (context);
        }
        catch (const std::bad_alloc&)
        {
            return; // no memory for offline rendering: the installed swell stays
        }
    }
    renderJob (*offlineContext, store.liveTake(), recorder.takeLength.load(), 0);
    try
    {
        auto set = takeSwellFrom (offlineContext->render, store.generation());
        takeSwells.discardPending();
        applyInstalled (takeSwells.installNow (std::move (set), playback, crossfadeFromInstalledSwell, sampleRate,
                                               [this] (const RenderedSwells& playing, SwellHandOff::Sources& into)
                                               { return takeSwellSources (playing, into); }));
    }
    catch (const std::bad_alloc&)
    {
        // No memory for the new swell: the installed one stays.
    }
}

void SwellEngine::renderNewTake (bool onAudioThread) noexcept
{
    // Offline, the first processed block renders with the settings the host has restored by then.
    if (offline.load())
        offlineRenderPending = true;
    else if (onAudioThread)
        requestRender();
    else
        requestRenderAndWakeWorker();
}
