// The built VST3's audio callback, called through the plug-in's own VST3 entry point by the test
// host, never allocates or frees: the audit counts the plug-in module's allocations too, the
// framework's VST3 wrapper included.
#include "../tools/host/PluginHost.h"
#include "AllocationAudit.h"
#include "BoundedWait.h"
#include "EngineTestHarness.h"
#include "HostedWindow.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using namespace hostedWindow;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const juce::String moduleFileName = "/Vesperine.so";

// The host's audio thread: processes one block whenever the test asks, audited, while the test's
// own thread goes on as the message thread.
class AudioThread : public juce::Thread
{
public:
    AudioThread() : juce::Thread ("audio") { startThread(); }

    ~AudioThread() override
    {
        signalThreadShouldExit();
        request.signal();
        stopThread (5000);
    }

    // Processes one block on the audio thread, pumping the message loop until it is done.
    void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
    {
        pending = { &plugin, &block, &midi };
        request.signal();
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (! done.wait (0))
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                stopBecauseAThreadIsStuck ("the plug-in's audio callback did not return within 10 s");
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
            juce::Thread::yield();
        }
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            request.wait (-1);
            if (threadShouldExit())
                break;
            {
                allocationAudit::Scope audit;
                pending.plugin->processBlock (*pending.block, *pending.midi);
            }
            done.signal();
        }
    }

    struct Job
    {
        juce::AudioPluginInstance* plugin = nullptr;
        juce::AudioBuffer<float>* block = nullptr;
        juce::MidiBuffer* midi = nullptr;
    };
    Job pending;
    juce::WaitableEvent request, done;
};

class HostedRealtime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (rate, blockSize);
        plugin->setPlayHead (&playHead);
        block.setSize (2, blockSize);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
        {
            plugin->releaseResources();
            plugin->setPlayHead (nullptr);
        }
    }

    // One audited block at the play head; returns its peak. `source` (if given) is copied in first.
    float processAudited (const juce::AudioBuffer<float>* source = nullptr, int sourceStart = 0)
    {
        block.clear();
        if (source != nullptr)
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, *source, c, sourceStart,
                                juce::jmax (0, juce::jmin (blockSize, source->getNumSamples() - sourceStart)));
        audioThread.process (*plugin, block, midi);
        if (playHead.isPlaying)
            playHead.timeInSamples += blockSize;
        ++auditedBlocks;
        return block.getMagnitude (0, blockSize);
    }

    // Audited blocks for a while, the play head looping over [from, to), with the message loop
    // pumped between them so the worker's renders arrive and install meanwhile. Returns the peak.
    float playLooped (int64_t from, int64_t to, int milliseconds)
    {
        float peak = 0.0f;
        playHead.timeInSamples = from;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (playHead.timeInSamples + blockSize > to)
                playHead.timeInSamples = from;
            peak = juce::jmax (peak, processAudited());
            pumpMessages (1);
        }
        return peak;
    }

    void setParameter (int index, float value)
    {
        plugin->getParameters()[index]->setValueNotifyingHost (value);
    }

    static void expectNoAllocations (const char* phase)
    {
        EXPECT_EQ (allocationAudit::allocations(), 0) << phase << "\n" << allocationAudit::describeCallers();
        EXPECT_EQ (allocationAudit::frees(), 0) << phase;
        allocationAudit::reset();
    }

    // The test host's own buffers grow on its first blocks; from then on only the plug-in counts.
    void warmUp()
    {
        playHead.isPlaying = false;
        for (int i = 0; i < 4; ++i)
            processAudited();
    }

    vesperine::host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    vesperine::host::ScriptedPlayHead playHead;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    AudioThread audioThread;
    int auditedBlocks = 0;
};
} // namespace

// The audit must see allocations made inside the plug-in module, or a zero below proves nothing.
TEST_F (HostedRealtime, TheAuditSeesAllocationsMadeInsideThePluginModule)
{
    allocationAudit::reset();
    juce::MemoryBlock state;
    {
        allocationAudit::Scope audit;
        plugin->getStateInformation (state);
    }
    EXPECT_GT (state.getSize(), 0u);
    EXPECT_GT (allocationAudit::allocationsCalledFrom (moduleFileName), 0);
}

TEST_F (HostedRealtime, ProcessNeverAllocatesFromCaptureToPlaybackOfflineAndRestore)
{
    ScreenClicker clicker;
    if (! clicker.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";

    constexpr int gap = 15, mode = 18;
    setParameter (mode, 1.0f); // "Swell Only": what plays is the swell alone
    const int64_t captureStart = (int64_t) (8.0 * rate);
    const int64_t word = captureStart + (int64_t) rate;

    warmUp();
    playHead.isPlaying = true;
    playHead.timeInSamples = captureStart;
    auto editor = openOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    pumpMessages (300);
    clicker.click (captureButtonCentre (*editor));
    pumpMessages (300);
    allocationAudit::reset();

    // Recording until the detector ends the take by itself, the window ticking meanwhile.
    const auto take = EngineHarness::makeTake (rate, 4.0, 1.0);
    for (int start = 0; start < take.getNumSamples(); start += blockSize)
    {
        processAudited (&take, start);
        pumpMessages (1);
    }
    expectNoAllocations ("recording");

    // Stopped while the worker renders and the render installs, then playing across the swell.
    playHead.isPlaying = false;
    playLooped (0, 1, 1500);
    expectNoAllocations ("rendering and installing");
    playHead.isPlaying = true;
    const float swellPeak = playLooped (word - (int64_t) (2.0 * rate), word, 1000);
    EXPECT_GT (swellPeak, 0.001f) << "no swell played: the capture or its render did not happen";
    expectNoAllocations ("playing");

    // A gap change while the swell plays (crossfade, then the re-render fades in on install).
    setParameter (gap, plugin->getParameters()[gap]->getValue() + 0.1f);
    playLooped (word - (int64_t) (1.0 * rate), word, 1500);
    expectNoAllocations ("gap change while playing");

    // Offline for an export, where the host waits while a render runs in its callback, and back.
    plugin->setNonRealtime (true);
    playLooped (word - (int64_t) (2.0 * rate), word, 800);
    plugin->setNonRealtime (false);
    allocationAudit::reset();
    playLooped (word - (int64_t) (2.0 * rate), word, 800);
    expectNoAllocations ("back in real time");

    // Saved and restored while playing; the restored take renders and installs again.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    const float restoredPeak = playLooped (word - (int64_t) (2.0 * rate), word, 1500);
    EXPECT_GT (restoredPeak, 0.001f);
    expectNoAllocations ("restored while playing");
    EXPECT_GT (auditedBlocks, 500);
    close (*plugin, editor);
}

TEST_F (HostedRealtime, ProcessNeverAllocatesThroughAWholePassItsSwellsAndARestore)
{
    ScreenClicker clicker;
    if (! clicker.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";

    constexpr int gap = 15, mode = 18;
    setParameter (mode, 1.0f); // "Swell Only"

    warmUp();
    auto editor = openOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    pumpMessages (300);
    armAWholePass (clicker, *editor);
    allocationAudit::reset();

    // Three words a few seconds apart, played from timeline 0 into the armed pass.
    const auto stem = EngineHarness::makeThreeWords (rate);
    playHead.isPlaying = true;
    playHead.timeInSamples = 0;
    for (int start = 0; start < stem.getNumSamples(); start += blockSize)
    {
        processAudited (&stem, start);
        pumpMessages (1);
    }
    expectNoAllocations ("recording a pass");

    // The transport stops, which ends the pass; the worker renders its swells and they install.
    playHead.isPlaying = false;
    playLooped (0, 1, 2000);
    expectNoAllocations ("rendering and installing the pass's swells");
    playHead.isPlaying = true;
    const auto end = (int64_t) stem.getNumSamples();
    EXPECT_GT (playLooped (0, end, 1500), 0.001f) << "no swell played: the pass or its render did not happen";
    expectNoAllocations ("playing the pass");

    setParameter (gap, plugin->getParameters()[gap]->getValue() + 0.1f);
    playLooped (0, end, 2000);
    expectNoAllocations ("gap change while the pass plays");

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_GT (playLooped (0, end, 2000), 0.001f);
    expectNoAllocations ("restored while playing");
    close (*plugin, editor);
}

#endif
