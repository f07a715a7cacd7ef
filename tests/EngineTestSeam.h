#pragma once

#include "engine/SwellEngine.h"

// The few engine internals tests set up or look at directly: a take and swell placed by hand, the
// recording flag for painting, and the worker's hand-off. Nothing here runs while the audio thread does.
class SwellEngineTestSeam
{
public:
    static juce::AudioBuffer<float>& liveTake (SwellEngine& engine) { return engine.store.liveTake(); }
    // The installed swell's storage, grown to hold length samples as a render grows it.
    static juce::AudioBuffer<float>& swell (SwellEngine& engine, int length)
    {
        auto& swell = engine.playbackSwell;
        if (swell.getNumSamples() < length)
            swell.setSize (swell.getNumChannels(), length, true, true, true);
        return swell;
    }

    static void place (SwellEngine& engine, int takeLength, int64_t startTL, int swellLength, int wordPosition)
    {
        engine.recorder.takeLength = takeLength;
        engine.recorder.startTL = startTL;
        engine.swellLength = swellLength;
        engine.wordPosition = wordPosition;
    }

    static void setRecording (SwellEngine& engine, bool recording) { engine.recorder.recording = recording ? 1 : 0; }
    static bool resultWaiting (const SwellEngine& engine) { return engine.resultReady.load(); }
    static bool isOffline (const SwellEngine& engine) { return engine.offline.load(); }
};
