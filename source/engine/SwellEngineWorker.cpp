#include "SwellEngine.h"

// The render worker and the requests that wake it.

void SwellEngine::requestRender() noexcept
{
    takeRenderWanted = true;
    wakeWorker();
}

void SwellEngine::requestPassRender() noexcept
{
    pass.requestRender();
    wakeWorker();
}

void SwellEngine::wakeWorker() noexcept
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

void SwellEngine::requestPassRenderAndWakeWorker()
{
    requestPassRender();
    renderEvent.signal();
}

void SwellEngine::startWorker()
{
    exitRequested = false;
    renderBusy = false;
    rerunRequested = false;
    workerThread = std::thread ([this] { workerLoop(); });
}

void SwellEngine::stopWorker()
{
    if (! workerThread.joinable())
        return;
    exitRequested = true;
    renderEvent.signal();
    workerThread.join();
}

void SwellEngine::renderTakeForAudioThread()
{
    if (! store.copyForWorker())
        return; // no take, or it is being replaced: a new take asks for its own render
    const int generation = store.workerTakeGeneration();
    renderJob (workerContext, store.workerTake(), store.workerTakeLength(), store.workerTakeVersion());
    if (store.generation() != generation)
        return;
    try
    {
        takeSwells.publish (takeSwellFrom (workerContext.render, generation));
    }
    catch (const std::bad_alloc&)
    {
        return; // no memory for the new swell: the installed one stays
    }
    waitForInstall();
}

// The audio thread installs a result at its next block. A host that runs no blocks while its
// transport is stopped (or before the first play after a project opens) would leave it waiting,
// so once no block has come for a while the result is installed here, between two blocks.
void SwellEngine::waitForInstall()
{
    auto lastBlockSeen = blocksProcessed.load();
    int idleMs = 0;
    while (takeSwells.hasPending() && ! exitRequested.load())
    {
        juce::Thread::sleep (1);
        takeSwells.freeReplaced(); // the audio thread hands back the set it replaces before it installs the next
        const auto blocks = blocksProcessed.load();
        idleMs = blocks == lastBlockSeen ? idleMs + 1 : 0;
        lastBlockSeen = blocks;
        if (idleMs >= audioThreadIdleMs && installResultBetweenBlocks())
            return;
    }
}

bool SwellEngine::installResultBetweenBlocks()
{
    const juce::ScopedTryLock lock (store.lock());
    if (! lock.isLocked() || ! store.tryBeginInstall())
        return false;
    takeSwells.releaseReplaced (playback);
    takeSwells.freeReplaced();
    installResultIfReady (false);
    publishTakeReading();
    store.endInstall();
    return ! takeSwells.hasPending();
}

void SwellEngine::workerLoop()
{
    while (! exitRequested.load())
    {
        if (! renderBusy.load())
            renderEvent.wait (renderRequestPollMs);
        if (exitRequested.load())
            return;
        // The audio thread hands sets back once no crossfade reads them.
        takeSwells.freeReplaced();
        pass.freeReplacedSets();
        live.freeReplacedSets();
        if (! renderBusy.load())
            continue;

        do
        {
            rerunRequested = false;
            if (takeRenderWanted.exchange (false))
                renderTakeForAudioThread();
            // A request waits while the single take plays: setCaptureScope asks again.
            if (getCaptureScope() == CaptureScope::everyPhrase)
                pass.renderIfWanted (RenderSettings::from (settings), userImpulses);
            if (playsLive())
                live.renderIfWanted (RenderSettings::from (settings), userImpulses);
        } while (rerunRequested.load() && ! exitRequested.load());

        renderBusy = false;
        if (rerunRequested.load() && ! exitRequested.load())
            requestRender();
    }
}
