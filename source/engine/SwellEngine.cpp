#include "SwellEngine.h"

#include "ImpulseGenerator.h"

#include <cmath>
#include <new>

namespace
{
constexpr double swellCapacitySeconds = 13.0;

int samplesFor (double seconds, double sampleRate)
{
    return juce::jmax (1, static_cast<int> (std::ceil (seconds * sampleRate)));
}

// Resizes only when the shape differs; a resized buffer is zeroed, an unchanged one keeps its storage.
void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
    {
        buffer.setSize (channels, samples);
        buffer.clear();
    }
}

// Copies the first length samples of the channels both buffers have (zeros from a buffer flagged clear).
void copyTake (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int length)
{
    const int channels = juce::jmin (destination.getNumChannels(), source.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        if (source.hasBeenCleared())
            destination.clear (channel, 0, length);
        else
            destination.copyFrom (channel, 0, source, channel, 0, length);
    }
}
} // namespace

SwellEngine::SwellEngine()
{
    recorder.setClock (clock);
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
void SwellEngine::prepare (double newSampleRate, int channelCount)
{
    // The worker may be in the middle of a render: join it before taking the lock.
    stopWorker();

    {
        const juce::ScopedLock lock (takeLock);
        keepLiveTakeForLater();

        prepared = false;
        sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
        numChannels = juce::jmax (1, channelCount);
        playback.reset (settings.gapSec.load());
        playbackNeedsReset = true;

        recorder.prepare (numChannels, sampleRate);
        sizeBuffer (renderTake, numChannels, recorder.capacity());
        workerTakeVersion = noWorkerTake;
        workerTakeLength = 0;
        sizeBuffer (playbackSwell, numChannels, samplesFor (swellCapacitySeconds, sampleRate));
        impulseCapacity = impulseCapacityFor (sampleRate);
        workerContext.allocate (numChannels, impulseCapacity, playbackSwell.getNumSamples());
        offlineContext.reset();

        resetTake (true);
        startTL = 0;
        renderTakeLength = 0;
        recording = 0;
        command = static_cast<int> (EngineCommand::none);
    }

    const auto folder =
        userImpulseFolderOverride == juce::File() ? userImpulseFolder() : userImpulseFolderOverride;
    loadUserImpulses (folder, sampleRate, impulseCapacity, userImpulses);
    // User files may have changed: nothing built before this preparation is reused.
    workerContext.forgetStages();
    workerContext.buildImpulseFor (RenderSettings::from (settings), impulseCapacity, sampleRate, userImpulses);
    settingsWatch.applyReverbGroup (settings);
    lastBlockWasOffline = offline.load();
    offlineProcessedSamples = 0;
    settingsWatch.restartRestAt (lastBlockWasOffline ? 0u : clock());

    startWorker();

    const juce::ScopedLock lock (takeLock);
    prepared = true;
    if (hasPendingTake)
        adoptPendingTake();
}

void SwellEngine::release()
{
    const juce::ScopedLock lock (takeLock);
    keepLiveTakeForLater();
    prepared = false;
    resetTake (true);
    startTL = 0;
    renderTakeLength = 0;
    recording = 0;
    command = static_cast<int> (EngineCommand::none);
}

void SwellEngine::keepLiveTakeForLater()
{
    const juce::ScopedLock lock (takeLock);

    if (recording.load() != 0)
    {
        // An armed or running capture has replaced the take.
        if (prepared.load())
            hasPendingTake = false;
        return;
    }

    const int length = juce::jmin (takeLength.load(), recorder.capture.getNumSamples());
    if (length <= 0)
    {
        // No live take: a restored take that was never adopted still waits; anything else is gone.
        if (prepared.load())
            hasPendingTake = false;
        return;
    }

    if (pendingTakeGeneration != takeGeneration.load() || pendingTakeLength <= 0)
    {
        // A take recorded here (or changed since it was restored): keep a copy at the current rate.
        try
        {
            pendingTake.setSize (recorder.capture.getNumChannels(), length, false, false, true);
        }
        catch (const std::bad_alloc&)
        {
            return;
        }
        copyTake (pendingTake, recorder.capture, length);
        pendingTakeLength = length;
        pendingTakeSampleRate = sampleRate;
        pendingTakeStartTL = startTL.load();
    }
    hasPendingTake = true;
}

void SwellEngine::handInRestoredTake (juce::AudioBuffer<float>&& audio, int length, double takeSampleRate,
                                      int64_t takeStartTL)
{
    const juce::ScopedLock lock (takeLock);
    pendingTake = std::move (audio);
    pendingTakeLength = juce::jmin (length, pendingTake.getNumSamples());
    pendingTakeSampleRate = takeSampleRate > 0.0 ? takeSampleRate : sampleRate.load();
    pendingTakeStartTL = takeStartTL;
    pendingTakeGeneration = -1;
    hasPendingTake = true;
    if (prepared.load())
        adoptPendingTake();
}

std::optional<SwellEngine::SavedTake> SwellEngine::copyTakeForSaving() const
{
    const juce::ScopedLock lock (takeLock);
    takeBeingSaved = true;
    auto saved = copyTakeWhileClaimed();
    takeBeingSaved = false;
    return saved;
}

std::optional<SwellEngine::SavedTake> SwellEngine::copyTakeWhileClaimed() const
{
    // Seen after raising takeBeingSaved: if the audio thread is not rewriting the take now, it
    // will not start before the flag drops.
    if (takeWriteClaimed.load() || recording.load() != 0)
        return std::nullopt;

    SavedTake saved;
    const bool liveTakeIsPendingOriginal = pendingTakeGeneration == takeGeneration.load() && takeLength.load() > 0;

    if ((hasPendingTake || liveTakeIsPendingOriginal) && pendingTakeLength > 0)
    {
        saved.audio.makeCopyOf (pendingTake);
        saved.length = pendingTakeLength;
        saved.sampleRate = pendingTakeSampleRate;
        saved.startTL = pendingTakeStartTL;
        return saved;
    }

    const auto& capture = recorder.capture;
    const int length = juce::jmin (takeLength.load(), capture.getNumSamples());
    if (length <= 0)
        return std::nullopt;

    saved.audio.setSize (capture.getNumChannels(), length);
    copyTake (saved.audio, capture, length);
    saved.length = length;
    saved.sampleRate = sampleRate;
    saved.startTL = startTL.load();
    return saved;
}

void SwellEngine::adoptPendingTake()
{
    const juce::ScopedLock lock (takeLock);
    if (! hasPendingTake || pendingTakeLength <= 0 || recorder.capacity() <= 0)
    {
        hasPendingTake = false;
        return;
    }

    ++takeGeneration;
    resetTake (true);

    const double rate = sampleRate;
    const double ratio = rate > 0.0 && pendingTakeSampleRate > 0.0 ? rate / pendingTakeSampleRate : 1.0;
    const int sourceLength = pendingTakeLength;
    // Limited in double before any conversion, so no restored rate or length can overflow.
    const double stretched = ratio != 1.0 ? std::floor (sourceLength * ratio) : double (sourceLength);
    const int n = static_cast<int> (juce::jlimit (0.0, double (recorder.capacity()), stretched));
    constexpr double timelineLimit = 4.0e18;
    const double scaledStart = juce::jlimit (-timelineLimit, timelineLimit, double (pendingTakeStartTL) * ratio);
    const int sourceChannels = pendingTake.getNumChannels();
    const int channels = recorder.capture.getNumChannels();
    const auto* const* sources = pendingTake.getArrayOfReadPointers();
    auto* const* destinations = recorder.capture.getArrayOfWritePointers();

    if (ratio == 1.0)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            const float* source = sources[juce::jmin (channel, sourceChannels - 1)];
            std::copy (source, source + n, destinations[channel]);
        }
    }
    else
    {
        // One pass over the frames, each position worked out once for all channels (this runs under
        // the host's callback lock when a project opens).
        for (int j = 0; j < n; ++j)
        {
            const double p = j / ratio;
            const int i = static_cast<int> (p);
            const double f = p - i;
            const int next = juce::jmin (i + 1, sourceLength - 1);
            for (int channel = 0; channel < channels; ++channel)
            {
                const float* source = sources[juce::jmin (channel, sourceChannels - 1)];
                destinations[channel][j] = static_cast<float> ((1.0 - f) * source[i] + f * source[next]);
            }
        }
    }

    recorder.installTake (n, ratio == 1.0 ? pendingTakeStartTL : std::llround (scaledStart));
    submitTakeForRender (n);
    renderNewTake();

    // The restored buffer stays as the original that saving writes.
    hasPendingTake = false;
    pendingTakeGeneration = takeGeneration.load();
}

//==============================================================================
void SwellEngine::process (juce::AudioBuffer<float>& buffer, int64_t timelineSample, bool isPlaying,
                           bool hasTimeline) noexcept VESPERINE_NONBLOCKING
{
    if (! prepared)
        return;

    if (playbackNeedsReset)
    {
        // The gap in force is known only once the host's parameters have reached the settings.
        playback.reset (settings.gapSec.load());
        playbackNeedsReset = false;
    }

    const auto taken = static_cast<EngineCommand> (command.exchange (static_cast<int> (EngineCommand::none)));
    handleCommand (taken);

    const int numSamples = buffer.getNumSamples();
    const bool overlaps =
        blockOverlapsSwell (currentPlacement(), settings.gapSec.load(), timelineSample, numSamples, hasTimeline);

    const bool isOffline = offline.load();
    if (isOffline != lastBlockWasOffline)
    {
        lastBlockWasOffline = isOffline;
        offlineProcessedSamples = 0;
        settingsWatch.restartRestAt (isOffline ? 0u : clock());
        // Either way the installed swell may come from other settings than those in force now.
        offlineRenderPending = takeLength.load() > 0;
    }

    if (recording.load() == 0)
        installResultIfReady (overlaps && playback.swellAudibleBefore (timelineSample));

    if (recording.load() == 1)
    {
        const auto result = recorder.recordBlock (buffer, timelineSample, isPlaying, hasTimeline,
                                                  settings.bodySec.load(), settings.sensitivity.load());
        if (result == CaptureRecorder::BlockResult::finished)
            finishTake (takeLength.load());
        return;
    }

    if (isOffline)
    {
        // Offline bounces are timed by the audio they have processed, so any speed gives the same output.
        const auto audioMs = static_cast<uint32_t> (double (offlineProcessedSamples) * 1000.0 / sampleRate);
        offlineProcessedSamples += numSamples;
        const bool changed = settingsWatch.update (settings, audioMs, takeLength.load() > 0);
        if ((changed || offlineRenderPending) && takeLength.load() > 0)
        {
            const bool oldSwellAudible = overlaps && playback.swellAudibleBefore (timelineSample);
            [[maybe_unused]] const OfflineWorkInCallback hostWaitsForThisRender;
            renderNow (oldSwellAudible);
            settingsWatch.markApplied (settings);
        }
        offlineRenderPending = false;
    }
    else
    {
        const bool changed = settingsWatch.update (settings, clock(), takeLength.load() > 0);
        if (changed || (offlineRenderPending && takeLength.load() > 0))
            requestRender();
        offlineRenderPending = false;
    }

    playSwell (buffer, timelineSample, isPlaying, hasTimeline);
    releaseOutgoingSwellOnceFaded();
}

void SwellEngine::handleCommand (EngineCommand taken) noexcept
{
    switch (taken)
    {
        case EngineCommand::startCapture:
            if (! recorder.rearmGuardAllows() || ! claimTakeForWriting (taken))
                return;
            ++takeGeneration;
            resetTake (false);
            recorder.startRecording();
            takeWriteClaimed = false; // `recording` keeps saves away from here on
            return;

        case EngineCommand::stopCapture:
        {
            const int length = recorder.stopRecording();
            if (length >= 0)
                finishTake (length);
            return;
        }

        case EngineCommand::clearTake:
            if (! claimTakeForWriting (taken))
                return;
            ++takeGeneration;
            resetTake (true);
            recording = 0;
            takeWriteClaimed = false;
            stateChanged = true;
            return;

        case EngineCommand::none:
            return;
    }
}

bool SwellEngine::claimTakeForWriting (EngineCommand taken) noexcept
{
    takeWriteClaimed = true;
    if (! takeBeingSaved.load())
        return true;

    // A save is copying the take: try again next block, unless a newer command has arrived.
    takeWriteClaimed = false;
    auto expected = static_cast<int> (EngineCommand::none);
    command.compare_exchange_strong (expected, static_cast<int> (taken));
    return false;
}

void SwellEngine::finishTake (int length) noexcept
{
    submitTakeForRender (length);
    if (offline.load())
        offlineRenderPending = true;
    else
        requestRender();
    stateChanged = true;
}

void SwellEngine::resetTake (bool alsoClearSwell) noexcept
{
    playback.dropOutgoingSwell();
    releaseOutgoingSwellOnceFaded();
    recorder.resetTake();
    if (alsoClearSwell && ! playbackSwell.hasBeenCleared())
        playbackSwell.clear();
    wordPosition = -1;
    swellLength = 0;
}

void SwellEngine::submitTakeForRender (int length) noexcept
{
    // Only says which take to render: the worker copies it at the start of its job (copyTakeForJob),
    // so nothing here writes a buffer that a running job reads.
    const auto& capture = recorder.capture;
    renderTakeLength = juce::jmax (0, juce::jmin (length, capture.getNumSamples(), renderTake.getNumSamples()));
    renderTakeGeneration = takeGeneration.load();
    ++renderTakeVersion;
}

bool SwellEngine::copyTakeForJob (int generation, uint64_t version)
{
    if (version == workerTakeVersion)
        return true;

    // The same claim a save makes: if the audio thread is not rewriting the take now (arm, clear,
    // recording), it will not start before the claim drops; prepare, release and adopting hold the lock.
    const juce::ScopedLock lock (takeLock);
    takeBeingSaved = true;
    const bool takeIsSettled = ! takeWriteClaimed.load() && recording.load() == 0
                               && takeGeneration.load() == generation && renderTakeVersion.load() == version;
    if (takeIsSettled)
    {
        workerTakeLength = renderTakeLength.load();
        copyTake (renderTake, recorder.capture, workerTakeLength);
        workerTakeVersion = version;
    }
    takeBeingSaved = false;
    return takeIsSettled;
}

void SwellEngine::installResultIfReady (bool blockOverlapsPlayingSwell) noexcept
{
    if (! resultReady.load())
        return;

    if (offline.load())
    {
        // Offline output comes only from renders made on the calling thread with the current settings.
        resultReady = false;
        return;
    }

    if (resultGeneration.load() == takeGeneration.load())
    {
        // Raised before the worker may go on: it leaves the outgoing swell alone until the crossfade ends.
        if (blockOverlapsPlayingSwell)
            outgoingSwellHeld = true;
        installRender (workerContext.render, blockOverlapsPlayingSwell);
    }
    resultReady = false;
}

void SwellEngine::installRender (SwellRender& render, bool crossfadeFromInstalledSwell) noexcept
{
    // After the swap the render's storage holds the outgoing swell, read during the crossfade.
    const auto outgoingPlacement = currentPlacement();
    std::swap (playbackSwell, render.renderOutput);
    swellLength = render.renderLength;
    wordPosition = render.renderWordPosition;
    onsetPosition = render.renderOnset;
    if (crossfadeFromInstalledSwell)
        playback.startInstallCrossfade (sampleRate, render.renderOutput, outgoingPlacement);
}

void SwellEngine::releaseOutgoingSwellOnceFaded() noexcept
{
    if (outgoingSwellHeld.load() && ! playback.holdsOutgoingSwell (workerContext.render.renderOutput))
        outgoingSwellHeld = false;
}

void SwellEngine::waitUntilOutgoingSwellIsReleased()
{
    // Lasts the install crossfade (40 ms of played audio) at most, or until the next block breaks it off.
    while (outgoingSwellHeld.load() && ! exitRequested.load())
        juce::Thread::sleep (1);
}

SwellPlacement SwellEngine::currentPlacement() const noexcept
{
    return { startTL.load(), wordPosition.load(), swellLength.load(), sampleRate };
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
    playback.play (buffer, block, playbackSwell, currentPlacement());
}

//==============================================================================
double SwellEngine::swellStartSeconds() const noexcept
{
    const auto placement = currentPlacement();
    if (takeLength.load() <= 0 || placement.swellLength <= 0 || placement.sampleRate <= 0.0)
        return -1.0;
    return double (placement.heardFromFor (settings.gapSec.load())) / placement.sampleRate;
}

double SwellEngine::onsetSeconds() const noexcept
{
    const int onset = onsetPosition.load();
    return onset < 0 || sampleRate <= 0.0 ? -1.0 : onset / sampleRate;
}

//==============================================================================
void SwellEngine::renderJob (RenderContext& context, const juce::AudioBuffer<float>& take, int length)
{
    const auto renderSettings = RenderSettings::from (settings);
    // Read before the take: a take submitted during the job gets a newer version, so whatever
    // this job caches is never taken for it. The live capture of offline rendering has no
    // version; its take stages are computed afresh.
    const uint64_t takeVersion = &take == &renderTake ? workerTakeVersion : 0;
    try
    {
        context.buildImpulseFor (renderSettings, impulseCapacity, sampleRate, userImpulses);
        const int filterChannels = juce::jmin (numChannels, context.render.renderOutput.getNumChannels());
        ::renderTake (take, length, context.impulse, context.impulseLength, sampleRate, startTL.load(),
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
            context->allocate (numChannels, impulseCapacity, playbackSwell.getNumSamples());
            offlineContext = std::move (context);
        }
        catch (const std::bad_alloc&)
        {
            return; // no memory for offline rendering: the installed swell stays
        }
    }
    if (playback.holdsOutgoingSwell (offlineContext->render.renderOutput))
        playback.dropOutgoingSwell(); // this render writes the outgoing swell's storage
    renderJob (*offlineContext, recorder.capture, takeLength.load());
    installRender (offlineContext->render, crossfadeFromInstalledSwell);
    resultReady = false;
}

void SwellEngine::renderNewTake()
{
    // Offline, the first processed block renders with the settings the host has restored by then.
    if (offline.load())
        offlineRenderPending = true;
    else
        requestRenderAndWakeWorker();
}

void SwellEngine::requestRender() noexcept
{
    // No event signal here: signalling takes the event's mutex, which the audio thread must not.
    if (renderBusy.exchange (true))
        rerunRequested = true;
}

void SwellEngine::requestRenderAndWakeWorker()
{
    requestRender();
    renderEvent.signal();
}

void SwellEngine::startWorker()
{
    exitRequested = false;
    outgoingSwellHeld = false;
    renderBusy = false;
    resultReady = false;
    rerunRequested = false;
    workerThread = std::thread ([this] { workerLoop(); });
}

void SwellEngine::stopWorker()
{
    if (! workerThread.joinable())
        return;
    exitRequested = true;
    resultReady = false;
    renderEvent.signal();
    workerThread.join();
}

void SwellEngine::workerLoop()
{
    while (! exitRequested.load())
    {
        if (! renderBusy.load())
            renderEvent.wait (renderRequestPollMs);
        if (exitRequested.load())
            return;
        if (! renderBusy.load())
            continue;

        do
        {
            rerunRequested = false;
            const uint64_t version = renderTakeVersion.load();
            const int generation = renderTakeGeneration;
            if (! copyTakeForJob (generation, version))
                continue; // the take is being replaced; its new take asks for its own render
            waitUntilOutgoingSwellIsReleased();
            renderJob (workerContext, renderTake, workerTakeLength);
            if (takeGeneration.load() == generation)
            {
                resultGeneration = generation;
                resultReady = true;
                while (resultReady.load() && ! exitRequested.load())
                    juce::Thread::sleep (1);
            }
        } while (rerunRequested.load() && ! exitRequested.load());

        renderBusy = false;
        if (rerunRequested.load() && ! exitRequested.load())
            requestRender();
    }
}
