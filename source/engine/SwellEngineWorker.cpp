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

void SwellEngine::renderTakeForAudioThread()
{
    if (! store.copyForWorker())
        return; // no take, or it is being replaced: a new take asks for its own render
    const int generation = store.workerTakeGeneration();
    waitUntilOutgoingSwellIsReleased();
    renderJob (workerContext, store.workerTake(), store.workerTakeLength(), store.workerTakeVersion());
    if (store.generation() == generation)
    {
        resultGeneration = generation;
        resultReady = true;
        waitForInstall();
    }
}

// The audio thread installs a result at its next block. A host that runs no blocks while its
// transport is stopped (or before the first play after a project opens) would leave it waiting,
// so once no block has come for a while the result is installed here, between two blocks.
void SwellEngine::waitForInstall()
{
    auto lastBlockSeen = blocksProcessed.load();
    int idleMs = 0;
    while (resultReady.load() && ! exitRequested.load())
    {
        juce::Thread::sleep (1);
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
    installResultIfReady (false);
    store.endInstall();
    return ! resultReady.load();
}

void SwellEngine::workerLoop()
{
    while (! exitRequested.load())
    {
        if (! renderBusy.load())
            renderEvent.wait (renderRequestPollMs);
        if (exitRequested.load())
            return;
        pass.freeReplacedSets(); // the audio thread hands sets back once no crossfade reads them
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
        } while (rerunRequested.load() && ! exitRequested.load());

        renderBusy = false;
        if (rerunRequested.load() && ! exitRequested.load())
            requestRender();
    }
}
