// The audio callback must never allocate or free memory: every operator new and delete of this
// test program is counted while the audio thread is being audited.
#include "../tools/host/PluginHost.h"
#include "AllocationAudit.h"
#include "EngineTestHarness.h"
#include "editor/VesperineAudioProcessorEditor.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct AuditedProcessor
{
    AuditedProcessor()
    {
        processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, blockSize);
        block.setSize (2, blockSize);
    }

    ~AuditedProcessor() { processor.setPlayHead (nullptr); }

    // One audited audio callback; `source` (if given) is copied in first, outside the audit.
    void processBlock (const juce::AudioBuffer<float>* source = nullptr, int sourceStart = 0)
    {
        block.clear();
        if (source != nullptr)
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, *source, c, sourceStart,
                                juce::jmax (0, juce::jmin (blockSize, source->getNumSamples() - sourceStart)));

        if (auditing)
        {
            allocationAudit::Scope audit;
            processor.processBlock (block, midi);
        }
        else
            processor.processBlock (block, midi);
        playHead.timeInSamples += blockSize;
        ++blocks;
    }

    // Arms a capture and plays `take` in until the detector finishes it.
    void captureUntilFinished (const juce::AudioBuffer<float>& take)
    {
        auto& engine = processor.engine;
        engine.postCommand (EngineCommand::startCapture);
        for (int start = 0; start < take.getNumSamples() && (start == 0 || engine.recording.load() == 1);
             start += blockSize)
            processBlock (&take, start);
    }

    // Plays blocks until a render finished after `rendersBefore` renders (by default, one that finishes
    // from now on) is installed and nothing else is pending.
    void waitForInstalledRender (int rendersBefore = -1)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        const int before = rendersBefore >= 0 ? rendersBefore : processor.engine.rendersCompleted.load();
        while (juce::Time::getMillisecondCounter() < deadline
               && (processor.engine.renderBusy.load() || processor.engine.resultReady.load()
                   || processor.engine.rendersCompleted.load() == before))
        {
            processBlock();
            juce::Thread::sleep (1);
        }
    }

    VesperineAudioProcessor processor;
    vesperine::host::ScriptedPlayHead playHead;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int blocks = 0;
    bool auditing = true; // off for offline blocks, which render in the callback by design
};
} // namespace

TEST (Realtime, ProcessBlockNeverAllocatesWhileRecordingInstallingAndPlaying)
{
    AuditedProcessor audited;
    auto& engine = audited.processor.engine;
    allocationAudit::reset();

    // Recording until the detector finishes the take by itself.
    const auto take = EngineHarness::makeTake (rate, 4.0, 1.0);
    audited.playHead.timeInSamples = (int64_t) (8.0 * rate);
    audited.captureUntilFinished (take);
    ASSERT_EQ (engine.getCaptureState(), CaptureState::ready);

    // The render is handed over and installed.
    audited.waitForInstalledRender();
    ASSERT_GT (engine.swellLength.load(), 0);

    // Playing across the swell, then a gap change while it plays (crossfade), then a re-render
    // installed while the playhead is inside the swell (install fade).
    const int64_t end = engine.startTL.load() + engine.wordPosition.load();
    audited.playHead.timeInSamples = end - engine.swellLength.load() - blockSize;
    for (int i = 0; i < 40; ++i)
        audited.processBlock();

    audited.processor.parameters.getParameter ("gapMs")->setValueNotifyingHost (
        audited.processor.parameters.getParameter ("gapMs")->convertTo0to1 (100.0f));
    audited.playHead.timeInSamples = end - engine.swellLength.load() / 2;
    audited.waitForInstalledRender();
    for (int i = 0; i < 20; ++i)
        audited.processBlock();

    EXPECT_EQ (allocationAudit::allocations(), 0);
    EXPECT_EQ (allocationAudit::frees(), 0);
    EXPECT_GT (audited.blocks, 100);
}

TEST (Realtime, ProcessBlockNeverAllocatesWithTheWindowOpenAndRepainting)
{
    AuditedProcessor audited;
    auto& engine = audited.processor.engine;
    std::unique_ptr<juce::AudioProcessorEditor> editor (audited.processor.createEditorIfNeeded());
    auto* window = dynamic_cast<VesperineAudioProcessorEditor*> (editor.get());
    ASSERT_NE (window, nullptr);
    juce::Image canvas (juce::Image::ARGB, window->getWidth(), window->getHeight(), true);

    // Between audio blocks the window ticks and paints, as its timer and the host's repaints do.
    const auto tickAndPaint = [&]
    {
        window->timerCallback();
        juce::Graphics g (canvas);
        window->paintEntireComponent (g, false);
    };

    allocationAudit::reset();
    const auto take = EngineHarness::makeTake (rate, 4.0, 1.0);
    audited.playHead.timeInSamples = (int64_t) (8.0 * rate);
    window->getCaptureButton().onClick();
    for (int start = 0; start < take.getNumSamples() && (start == 0 || engine.recording.load() == 1);
         start += blockSize)
    {
        audited.processBlock (&take, start);
        if (audited.blocks % 4 == 0)
            tickAndPaint();
    }
    ASSERT_EQ (engine.getCaptureState(), CaptureState::ready);

    audited.waitForInstalledRender();
    ASSERT_GT (engine.swellLength.load(), 0);

    // Playing across the swell while the length is switched to the beat and back in the window.
    audited.playHead.timeInSamples = engine.startTL.load() + engine.wordPosition.load() - engine.swellLength.load();
    auto* sync = audited.processor.parameters.getParameter ("swellSync");
    // The re-render may finish while the window paints, before the wait below begins.
    const int rendersBeforeSync = engine.rendersCompleted.load();
    for (int i = 0; i < 60; ++i)
    {
        audited.processBlock();
        if (i % 20 == 10)
            sync->setValueNotifyingHost (sync->getValue() > 0.5f ? 0.0f : 1.0f);
        tickAndPaint();
    }
    audited.waitForInstalledRender (rendersBeforeSync);
    tickAndPaint();

    EXPECT_EQ (allocationAudit::allocations(), 0);
    EXPECT_EQ (allocationAudit::frees(), 0);
    audited.processor.editorBeingDeleted (editor.get());
}

TEST (Realtime, ProcessBlockNeverAllocatesAroundAnOfflineBounceOrARestoreWhilePlaying)
{
    AuditedProcessor audited;
    auto& engine = audited.processor.engine;
    const auto take = EngineHarness::makeTake (rate, 4.0, 1.0);
    audited.playHead.timeInSamples = (int64_t) (8.0 * rate);
    audited.captureUntilFinished (take);
    audited.waitForInstalledRender();
    const int64_t swellStart = engine.startTL.load() + engine.wordPosition.load() - engine.swellLength.load();
    allocationAudit::reset();

    // Offline and back: the offline blocks render in the callback and are not audited.
    audited.processor.setNonRealtime (true);
    audited.auditing = false;
    audited.playHead.timeInSamples = swellStart;
    for (int i = 0; i < 20; ++i)
        audited.processBlock();
    audited.processor.setNonRealtime (false);
    audited.auditing = true;
    audited.playHead.timeInSamples = swellStart;
    for (int i = 0; i < 20; ++i)
        audited.processBlock();
    audited.waitForInstalledRender();

    // Saved and restored while playing through the swell; the restored take renders and installs.
    juce::MemoryBlock state;
    audited.processor.getStateInformation (state);
    audited.playHead.timeInSamples = swellStart;
    for (int i = 0; i < 10; ++i)
        audited.processBlock();
    audited.processor.setStateInformation (state.getData(), (int) state.getSize());
    audited.waitForInstalledRender();
    for (int i = 0; i < 20; ++i)
        audited.processBlock();

    EXPECT_GT (engine.swellLength.load(), 0);
    EXPECT_EQ (allocationAudit::allocations(), 0);
    EXPECT_EQ (allocationAudit::frees(), 0);
}

TEST (Realtime, SetNonRealtimeOnEveryBlockDoesNotAllocate)
{
    AuditedProcessor audited;
    audited.processor.setNonRealtime (false);
    allocationAudit::reset();
    {
        allocationAudit::Scope audit;
        for (int i = 0; i < 100; ++i)
            audited.processor.setNonRealtime (false);
    }
    EXPECT_EQ (allocationAudit::allocations(), 0);
}

#if VESPERINE_REALTIME_SANITIZER
namespace
{
void* (*volatile allocateBytes) (std::size_t) = std::malloc;

void allocateInTheCallback() VESPERINE_NONBLOCKING
{
    std::free (allocateBytes (64));
}
} // namespace

// The RealtimeSanitizer build must stop at an allocation in a non-blocking function, or its zero
// reports prove nothing.
TEST (Realtime, TheRealtimeSanitizerStopsAnAllocationInTheCallback)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (allocateInTheCallback(), "RealtimeSanitizer");
}
#endif

TEST (Realtime, TheAuditSeesAnAllocation)
{
    if (! allocationAudit::isCounting())
        GTEST_SKIP() << "this build's sanitizer brings its own allocation operators";
    allocationAudit::reset();
    {
        allocationAudit::Scope audit;
        void* probe = ::operator new (16); // a direct call, which the compiler may not elide
        ::operator delete (probe);
    }
    EXPECT_EQ (allocationAudit::allocations(), 1);
    EXPECT_EQ (allocationAudit::frees(), 1);
}
