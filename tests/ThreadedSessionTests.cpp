// A session the way a host runs one: the audio callback on its own thread, the render worker on
// its, and the test's thread as the message thread opening the window, loading presets and
// saving and restoring while the audio runs. The sanitizer builds run it for data races and
// memory faults in the hand-offs between the three.
#include "EngineTestHarness.h"
#include "../tools/host/PluginHost.h"
#include "editor/VesperineAudioProcessorEditor.h"
#include "processor/PresetLibrary.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Calls processBlock under the processor's callback lock, as the plug-in wrappers do, about every
// millisecond. The input is a take looped from the capture start, so a capture records a word.
class HostAudioThread : public juce::Thread
{
public:
    HostAudioThread (VesperineAudioProcessor& p, const juce::AudioBuffer<float>& input, int64_t loopStart)
        : juce::Thread ("host audio"), processor (p), take (input), start (loopStart)
    {
        block.setSize (2, blockSize);
        playHead.timeInSamples = start;
        processor.setPlayHead (&playHead);
        startThread();
    }

    ~HostAudioThread() override
    {
        stopThread (10000);
        processor.setPlayHead (nullptr);
    }

    std::atomic<int> blocks { 0 };

private:
    void run() override
    {
        juce::MidiBuffer midi;
        while (! threadShouldExit())
        {
            const auto offset = (int) (playHead.timeInSamples - start);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, take, c, offset, blockSize);
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (block, midi);
            }
            playHead.timeInSamples += blockSize;
            if (playHead.timeInSamples - start + blockSize > take.getNumSamples())
                playHead.timeInSamples = start;
            ++blocks;
            juce::Thread::sleep (1);
        }
    }

    VesperineAudioProcessor& processor;
    const juce::AudioBuffer<float>& take;
    const int64_t start;
    vesperine::host::ScriptedPlayHead playHead;
    juce::AudioBuffer<float> block;
};

void pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    }
}

// Opens the window, lets it tick and paint a few times, and closes it again.
void openTickPaintAndClose (VesperineAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* window = dynamic_cast<VesperineAudioProcessorEditor*> (editor.get());
    ASSERT_NE (window, nullptr);
    juce::Image canvas (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);
    for (int i = 0; i < 3; ++i)
    {
        window->timerCallback();
        juce::Graphics g (canvas);
        window->paintEntireComponent (g, false);
    }
    processor.editorBeingDeleted (editor.get());
}

// Saves the state, checks it holds the given element, and restores it into the same processor.
void saveCheckAndRestore (VesperineAudioProcessor& processor, const char* heldElement)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_NE (xml->getChildByName (heldElement), nullptr);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessagesUntil ([] { return false; }, 50);
}
} // namespace

TEST (ThreadedSession, CaptureWindowPresetsAndStateWhileTheAudioThreadRuns)
{
    VesperineAudioProcessor processor;
    processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    processor.prepareToPlay (rate, blockSize);
    auto& engine = processor.engine;
    const auto take = EngineHarness::makeTake (rate, 4.0, 1.0);
    HostAudioThread audio (processor, take, (int64_t) (8.0 * rate));

    // "Capture" from the window while the audio runs, until the take is finished and rendered.
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* window = dynamic_cast<VesperineAudioProcessorEditor*> (editor.get());
        ASSERT_NE (window, nullptr);
        window->getCaptureButton().onClick();
        pumpMessagesUntil ([&] { return engine.getCaptureState() == CaptureState::ready; }, 20000);
        processor.editorBeingDeleted (editor.get());
    }
    ASSERT_EQ (engine.getCaptureState(), CaptureState::ready)
        << "the capture from the window did not finish within 20 s";

    // The window opened and closed while renders run: every preset change asks for one.
    const auto names = PresetLibrary::listPresetNames();
    ASSERT_FALSE (names.isEmpty());
    for (int round = 0; round < 3; ++round)
        for (const auto& name : names)
        {
            EXPECT_TRUE (PresetLibrary::loadPreset (processor.parameters, name));
            openTickPaintAndClose (processor);
            pumpMessagesUntil ([] { return false; }, 30);
        }

    // Saved and restored while playing; every save holds the take.
    for (int i = 0; i < 5; ++i)
        saveCheckAndRestore (processor, "CAPTURE");

    // Clear, capture again and let its render install.
    engine.postCommand (EngineCommand::clearTake);
    pumpMessagesUntil ([&] { return engine.snapshot().takeLength == 0; }, 5000);
    // A press right after a finished take is ignored for a moment, as a double click would be.
    pumpMessagesUntil ([&]
                       {
                           engine.postCommand (EngineCommand::startCapture);
                           juce::Thread::sleep (50);
                           return engine.getCaptureState() != CaptureState::empty;
                       }, 5000);
    pumpMessagesUntil ([&] { return engine.getCaptureState() == CaptureState::ready; }, 20000);
    EXPECT_EQ (engine.getCaptureState(), CaptureState::ready) << "the second capture did not finish within 20 s";
    pumpMessagesUntil ([&] { return engine.snapshot().swellLength > 0; }, 20000);
    EXPECT_GT (engine.snapshot().swellLength, 0) << "take " << engine.snapshot().takeLength << " word "
                                             << engine.snapshot().wordPosition << " renders "
                                             << engine.snapshot().rendersCompleted;
    EXPECT_GT (audio.blocks.load(), 100);
}

TEST (ThreadedSession, WholePassWithWindowMutesSavesAndRestoresWhileTheAudioThreadRuns)
{
    VesperineAudioProcessor processor;
    processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    processor.prepareToPlay (rate, blockSize);
    auto& engine = processor.engine;
    const auto stem = EngineHarness::makeThreeWords (rate);
    engine.setCaptureScope (CaptureScope::everyPhrase);
    HostAudioThread audio (processor, stem, 0);

    // A pass ends when the looped stem jumps back to its start. One armed after the last word ends
    // without a phrase, and is armed again.
    const auto passRendered = [&]
    {
        const auto pass = engine.snapshot().pass;
        return pass.recorderState == PassRecorder::State::finished && pass.phrases > 0 && pass.renderedPhrases == pass.phrases;
    };
    const auto recordAPass = [&] (const std::function<void()>& arm)
    {
        arm();
        pumpMessagesUntil ([&]
                           {
                               const auto pass = engine.snapshot().pass;
                               if (pass.recorderState == PassRecorder::State::finished && pass.phrases == 0
                                   && ! pass.renderBusy)
                                   arm();
                               return passRendered();
                           }, 30000);
        return passRendered();
    };
    {
        // "Capture" from the window.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* window = dynamic_cast<VesperineAudioProcessorEditor*> (editor.get());
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (recordAPass ([window] { window->getCaptureButton().onClick(); }))
            << "the pass from the window was not recorded and rendered within 30 s";
        processor.editorBeingDeleted (editor.get());
    }
    ASSERT_TRUE (passRendered());

    // Mutes, the window, saves and restores while the swells play and re-render.
    for (int round = 0; round < 4; ++round)
    {
        engine.setPhraseEnabled (round % 3, round % 2 == 1);
        openTickPaintAndClose (processor);
        saveCheckAndRestore (processor, "PHRASES");
    }
    pumpMessagesUntil (passRendered, 20000);
    EXPECT_TRUE (passRendered());

    // Cleared and captured again while everything runs.
    engine.clearWholePass();
    EXPECT_EQ (engine.snapshot().pass.phrases, 0);
    EXPECT_TRUE (recordAPass ([&] { engine.startPassCapture(); }))
        << "the second pass was not recorded and rendered within 30 s";
    EXPECT_GT (audio.blocks.load(), 100);
}
