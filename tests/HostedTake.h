#pragma once

// One restored take for the tests of the built bundles: a word at 1.0 s into a take recorded from
// 9.0 s on the timeline, and the timeline's input around it.
#include "EngineTestHarness.h"
#include "processor/VesperineAudioProcessor.h"

namespace hostedTake
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const int64_t takeStart = 9 * 48000;
const int64_t timelineEnd = 12 * 48000;

inline void setRealValue (juce::AudioProcessor& processor, int index, float realValue, float start, float end)
{
    // Linear parameters only: the host sees normalised values.
    processor.getParameters()[index]->setValueNotifyingHost ((realValue - start) / (end - start));
}

// The plug-in's own state after capturing the take, with Gap 100 ms, Tone 30 % and the given Mode.
inline juce::MemoryBlock makeStateWithTake (VesperineAudioProcessor& reference, int mode)
{
    reference.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reference.setNonRealtime (true);
    reference.prepareToPlay (rate, blockSize);
    EngineHarness::adoptTake (reference.engine, EngineHarness::makeTake (rate, 2.5, 1.0), rate, takeStart);

    setRealValue (reference, 15, 100.0f, -500.0f, 200.0f); // Gap 100 ms
    setRealValue (reference, 18, float (mode), 0.0f, 1.0f);
    setRealValue (reference, 7, 30.0f, -100.0f, 100.0f); // Tone

    juce::MemoryBlock state;
    reference.getStateInformation (state);
    return state;
}

// The input from timeline position `from` to `to`: the take at its place, silence around it.
inline juce::AudioBuffer<float> takeOnTheTimeline (int64_t from, int64_t to = timelineEnd)
{
    const auto take = EngineHarness::makeTake (rate, 2.5, 1.0);
    juce::AudioBuffer<float> audio (2, int (to - from));
    audio.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (const auto k = from + i - takeStart; k >= 0 && k < take.getNumSamples())
                audio.setSample (c, i, take.getSample (c, (int) k));
    return audio;
}
} // namespace hostedTake
