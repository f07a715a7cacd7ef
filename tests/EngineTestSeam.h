#pragma once

#include "engine/SwellEngine.h"

// The few engine internals tests set up or look at directly: a take and swell placed by hand, the
// recording flag for painting, and the worker's hand-off. Nothing here runs while the audio thread does.
class SwellEngineTestSeam
{
public:
    static juce::AudioBuffer<float>& liveTake (SwellEngine& engine) { return engine.store.liveTake(); }
    // Installs a swell of length samples for the take, as a finished render would, and hands out its
    // storage to fill.
    static juce::AudioBuffer<float>& swell (SwellEngine& engine, int length)
    {
        auto set = std::make_unique<RenderedSwells>();
        set->generation = engine.store.generation();
        set->length = length;
        set->swells.hold (juce::AudioBuffer<float> (engine.numChannels, length), {});
        engine.takeSwells.reset();
        engine.takeSwells.publish (std::move (set));
        const auto* installed =
            engine.takeSwells.installIfReady (engine.store.generation(), false, engine.playback, false, engine.sampleRate,
                                              [] (const RenderedSwells&, SwellHandOff::Sources&) { return 0; });
        return const_cast<juce::AudioBuffer<float>&> (installed->swells.getStorage());
    }

    static void place (SwellEngine& engine, int takeLength, int64_t startTL, int swellLength, int wordPosition)
    {
        engine.recorder.takeLength = takeLength;
        engine.recorder.startTL = startTL;
        engine.swellLength = swellLength;
        engine.wordPosition = wordPosition;
        engine.publishTakeReading();
    }

    static void setRecording (SwellEngine& engine, bool recording)
    {
        engine.recorder.recording = recording ? 1 : 0;
        engine.publishTakeReading();
    }
    static bool resultWaiting (const SwellEngine& engine) { return engine.takeSwells.hasPending(); }
    static bool isOffline (const SwellEngine& engine) { return engine.offline.load(); }
};
