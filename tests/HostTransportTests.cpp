// The single take through the processor under the ways hosts start their transport, and a restored
// take in a host that runs no block until the user plays (or, for a capture, presses play).
#include "EngineTestHarness.h"
#include "HostTransport.h"
#include "processor/ParameterIds.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using hostTransport::Start;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct TakeHost
{
    TakeHost()
    {
        processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, blockSize);
    }
    ~TakeHost() { processor.setPlayHead (nullptr); }

    void process (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    void standStill (int blocks)
    {
        playHead.hasPosition = true;
        playHead.isPlaying = false;
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            process (block);
        }
    }

    // Capture armed while the host stands at 0, the take played in from there, and the swell
    // installed once the transport stopped.
    ::testing::AssertionResult captureFromTheStart (Start start)
    {
        processor.engine.postCommand (EngineCommand::startCapture);
        standStill (2);
        auto take = EngineHarness::makeTake (rate, 4.0, 2.0);
        hostTransport::playFrom (playHead, start, take, 0, blockSize, [this] (auto& block) { process (block); });
        return waitForSwell();
    }

    ::testing::AssertionResult waitForSwell()
    {
        for (const auto deadline = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < deadline;)
        {
            standStill (1);
            const auto engine = processor.engine.snapshot();
            if (! engine.recording && engine.swellLength > 0 && ! engine.renderBusy)
                return ::testing::AssertionSuccess();
            juce::Thread::sleep (5);
        }
        return ::testing::AssertionFailure() << "no swell within 15 s";
    }

    // What the plug-in plays in "Swell Only" from timeline 0 with a position every block.
    juce::AudioBuffer<float> playSwellOnly (int seconds)
    {
        processor.parameters.getParameter (ParameterIds::mode)->setValueNotifyingHost (1.0f);
        juce::AudioBuffer<float> output (2, seconds * (int) rate);
        output.clear();
        hostTransport::playFrom (playHead, Start::positionEveryBlock, output, 0, blockSize,
                                 [this] (auto& block) { process (block); });
        return output;
    }

    vesperine::host::ScriptedPlayHead playHead;
    VesperineAudioProcessor processor;
};
} // namespace

TEST (HostTransport, ATakeCapturedFromTheSongsStartPlaysItsSwellInPlaceHoweverTheHostStarts)
{
    TakeHost reference;
    ASSERT_TRUE (reference.captureFromTheStart (Start::positionEveryBlock));
    const auto expected = reference.processor.engine.snapshot();
    EXPECT_EQ (expected.startTL, 0);
    const auto expectedSwell = reference.playSwellOnly (4);
    ASSERT_GT (expectedSwell.getMagnitude (0, expectedSwell.getNumSamples()), 0.01f);

    for (const auto start : { Start::preRolledFromZero, Start::noPosition })
    {
        SCOPED_TRACE (hostTransport::describe (start));
        TakeHost host;
        ASSERT_TRUE (host.captureFromTheStart (start));
        const auto engine = host.processor.engine.snapshot();
        EXPECT_EQ (engine.startTL, 0);
        EXPECT_EQ (engine.wordPosition, expected.wordPosition);
        EXPECT_EQ (engine.swellLength, expected.swellLength);

        const auto played = host.playSwellOnly (4);
        float worst = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < played.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (played.getSample (channel, i) - expectedSwell.getSample (channel, i)));
        EXPECT_LE (worst, 1.0e-6f);
    }
}

// A host that runs the plug-in only while it plays (or not before the first play after a project
// opens): the restored take's swell is rendered and installed all the same, so the window shows it
// and Drag & Drop can export it at once.
TEST (HostTransport, ARestoredTakeShowsItsSwellBeforeTheHostRunsABlock)
{
    TakeHost recorded;
    ASSERT_TRUE (recorded.captureFromTheStart (Start::positionEveryBlock));
    juce::MemoryBlock state;
    recorded.processor.getStateInformation (state);
    const auto expected = recorded.processor.engine.snapshot();

    VesperineAudioProcessor reopened;
    reopened.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reopened.prepareToPlay (rate, blockSize);
    reopened.setStateInformation (state.getData(), (int) state.getSize());

    auto engine = reopened.engine.snapshot();
    for (const auto deadline = juce::Time::getMillisecondCounter() + 15000u;
         engine.swellLength == 0 && juce::Time::getMillisecondCounter() < deadline; engine = reopened.engine.snapshot())
        juce::Thread::sleep (10);

    EXPECT_EQ (engine.takeLength, expected.takeLength);
    EXPECT_EQ (engine.wordPosition, expected.wordPosition);
    EXPECT_EQ (engine.swellLength, expected.swellLength);
    EXPECT_DOUBLE_EQ (engine.swellStartSeconds, expected.swellStartSeconds);
}
