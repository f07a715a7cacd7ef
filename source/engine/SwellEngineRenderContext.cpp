// The render worker's buffers and what it keeps between renders.
#include "SwellEngine.h"

#include "engine/impulse/ImpulseGenerator.h"

void SwellEngine::RenderContext::allocate (int channels, int swellCapacity)
{
    // The impulse and the render output take their lengths when a render needs them, so a short
    // swell does not hold thirteen seconds of memory; a re-preparation gives the old storage back.
    impulse.setSize (channels, 1);
    impulse.clear();
    impulseStorage = 1;

    render.renderOutput.setSize (channels, 1);
    render.renderOutput.clear();
    render.capacity = swellCapacity;
    forgetStages();
}

std::vector<SwellEngine::BufferFootprint> SwellEngine::memoryFootprint() const
{
    auto bytesOf = [] (const juce::AudioBuffer<float>& buffer)
    { return sizeof (float) * (size_t) buffer.getNumChannels() * (size_t) buffer.getNumSamples(); };

    size_t userFiles = 0;
    for (const auto& user : userImpulses.userImpulses)
        userFiles += bytesOf (user);

    const auto take = store.footprint();
    return { { "capture (take being recorded)", take.live },
             { "render take (a restored take's copy at the engine's rate)", take.workerCopy },
             { "restored take on its way in", take.staged },
             { "installed swell (and one on its way in or out)", takeSwells.bytesHeld() },
             { "render output", bytesOf (workerContext.render.renderOutput) },
             { "impulse (storage of the longest tail since prepare)",
               sizeof (float) * (size_t) workerContext.impulse.getNumChannels()
                   * (size_t) workerContext.impulseStorage },
             { "kept take (saved, and rendered from)", take.original },
             { "user impulse files", userFiles },
             { "render caches (spectra, plans, kept convolution)", workerContext.cache.bytesHeld() },
             { "\"Live\": delay, phrase slots and swells", live.bytesHeld() },
             { "offline render buffers", offlineContext == nullptr ? 0
                                                                   : bytesOf (offlineContext->impulse)
                                                                         + bytesOf (offlineContext->render.renderOutput)
                                                                         + offlineContext->cache.bytesHeld() } };
}

void SwellEngine::RenderContext::forgetStages()
{
    impulseValid = false;
    cache.reset();
}

void SwellEngine::RenderContext::buildImpulseFor (const RenderSettings& settings, int capacity, double rate,
                                                  const UserImpulses& users)
{
    const auto recipe = impulseRecipeFor (impulse.getNumChannels(), capacity, rate, settings, users);

    if (impulseValid && recipe == impulseRecipe)
        return;

    impulseValid = false;
    // Sized on this thread to what the impulse needs; the storage only grows, so a render after
    // a longer one does not allocate.
    const int needed = impulseSamplesNeeded (recipe, users);
    impulse.setSize (impulse.getNumChannels(), needed, false, false, true);
    impulseStorage = juce::jmax (impulseStorage, needed);
    impulseLength = buildImpulse (impulse, capacity, rate, settings, users);
    impulseRecipe = recipe;
    impulseValid = true;
    ++impulseVersion;
}
