#pragma once

#include "EngineCopies.h"
#include "TakeFixtures.h"
#include "engine/SwellEngine.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// An engine with a clock the test moves by hand and no user impulse files.
class EngineHarness
{
public:
    explicit EngineHarness (double sampleRate = 48000.0, int channels = 2)
    {
        engine.setClock ([this] { return nowMs; });
        engine.setUserImpulseFolder (emptyImpulseFolder());
        engine.prepare (sampleRate, channels);
    }

    static juce::File emptyImpulseFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesperine-tests-no-irs");
        folder.createDirectory();
        return folder;
    }

    // A noise floor, then a tone burst: a clear word at wordSec.
    static juce::AudioBuffer<float> makeTake (double sampleRate, double seconds, double wordSec, int channels = 2)
    {
        TakeBuilder builder (sampleRate, seconds, channels);
        builder.noise (0.001f).tone (wordSec, 0.6, 220.0, 0.5f);
        return builder.buffer();
    }

    // Three words at 1, 4 and 7 s over a noise floor: a 9 s pass with three phrases.
    static juce::AudioBuffer<float> makeThreeWords (double sampleRate, int channels = 2)
    {
        TakeBuilder builder (sampleRate, 9.0, channels);
        builder.noise (0.001f).tone (1.0, 0.6, 220.0, 0.5f).tone (4.0, 0.6, 220.0, 0.5f).tone (7.0, 0.6, 220.0, 0.5f);
        return builder.buffer();
    }

    // Hands a take in as if restored from saved state, and adopts it.
    static void adoptTake (SwellEngine& engine, const juce::AudioBuffer<float>& take, double takeRate, int64_t startTL)
    {
        juce::AudioBuffer<float> copy;
        copy.makeCopyOf (take);
        engine.handInRestoredTake (PassTakes::ofOneTake (std::move (copy), take.getNumSamples(), takeRate, startTL));
    }

    void adoptTake (const juce::AudioBuffer<float>& take, double takeRate, int64_t startTL)
    {
        adoptTake (engine, take, takeRate, startTL);
    }

    void processBlock (int numSamples = 512, bool hasTimeline = true, bool playing = true)
    {
        juce::AudioBuffer<float> block (engine.snapshot().numChannels, numSamples);
        block.clear();
        engine.process (block, position, playing, hasTimeline);
        if (playing)
            position += numSamples;
    }

    // Blocks of 10 ms, moving the clock along with the audio.
    void run (int milliseconds, int blockSamples = 480)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            processBlock (blockSamples);
            nowMs += 10;
        }
    }

    // Waits for the worker to go idle, installing whatever it hands over. A render takes well under
    // a second, under the sanitizers a few.
    ::testing::AssertionResult settle (int timeoutMs = 15000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (uint32_t) timeoutMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            processBlock (64);
            if (! engine.snapshot().renderBusy)
                return ::testing::AssertionSuccess();
            juce::Thread::sleep (2);
        }
        return ::testing::AssertionFailure() << "the render worker was still busy after " << timeoutMs / 1000 << " s ("
                                             << engine.snapshot().rendersCompleted << " renders completed)";
    }

    SwellEngine engine;
    uint32_t nowMs = 10000;
    int64_t position = 0;
};
