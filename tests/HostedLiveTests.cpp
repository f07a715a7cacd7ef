// The built VST3 in "Live", loaded in-process the way a host loads it: its output, taken back by the
// latency it reports, is the stem tool's stem with its swells, and its audio thread never allocates.
#include "../tools/host/HostedWindow.h"
#include "../tools/host/LivePlayer.h"
#include "SpokenStem.h"
#include "StemTool.h"
#include "TestPaths.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>
#if ! JUCE_WINDOWS
 #include "AllocationAudit.h"
#endif

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using vesperine::host::PluginHost;

struct HostedLiveCase
{
    const char* name;
    double rate;
    int channels;
};

// Real time is played at four times its pace: the render worker still has a quarter of the
// lookahead's margin for each phrase.
constexpr double realTimePace = 4.0;

class HostedLivePlugin : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int channels, bool offline)
    {
        juce::String error;
        auto plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, 512, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return plugin;
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (plugin->setBusesLayout (mono));
        }
        plugin->setNonRealtime (offline);
        vesperine::host::chooseLive (*plugin);
        plugin->prepareToPlay (rate, 512);
        return plugin;
    }

    PluginHost host;
};

class HostedLive : public HostedLivePlugin, public ::testing::WithParamInterface<HostedLiveCase>
{
};
} // namespace

TEST_P (HostedLive, OutputLessTheReportedLatencyIsTheStemWithItsSwells)
{
    if (spokenStem::spokenPhrases().size() != std::size (spokenStem::phraseTexts))
        GTEST_SKIP() << "espeak-ng is not available";
    const auto& param = GetParam();
    const auto stem = spokenStem::makeSpokenStem (param.rate, param.channels).audio;
    VesperineAudioProcessor reference;
    const auto expected = stemTool::withSwells (stem, param.rate, reference.parameters);

    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        auto plugin = load (param.rate, param.channels, offline);
        ASSERT_NE (plugin, nullptr);
        const int latency = vesperine::host::waitForReportedLatency (*plugin);
        EXPECT_EQ (latency,
                   lookaheadSamplesFor (vesperine::render::phraseSettingsFrom (reference.parameters, 120.0).render,
                                        param.rate, 512));

        vesperine::host::LivePlay how;
        how.pace = offline ? 0.0 : realTimePace;
#if ! JUCE_WINDOWS
        // The test host's own buffers grow on its first blocks; from then on only the plug-in counts.
        allocationAudit::reset();
        int blocks = 0;
        how.process = [&plugin, &blocks] (juce::AudioBuffer<float>& block)
        {
            juce::MidiBuffer midi;
            if (blocks++ < 4)
                return plugin->processBlock (block, midi);
            const allocationAudit::Scope audited;
            plugin->processBlock (block, midi);
        };
#endif
        const auto output = vesperine::host::playLive (*plugin, stem, how);
#if ! JUCE_WINDOWS
        if (! offline)
            EXPECT_EQ (allocationAudit::allocations(), 0) << allocationAudit::describeCallers();
#endif
        EXPECT_LE (stemTool::largestDifference (output, expected), 1.0e-5f);
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndChannels, HostedLive,
                          ::testing::Values (HostedLiveCase { "Stereo48k", 48000.0, 2 },
                                             HostedLiveCase { "Mono48k", 48000.0, 1 },
                                             HostedLiveCase { "Stereo44k", 44100.0, 2 },
                                             HostedLiveCase { "Mono44k", 44100.0, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A Length that needs another lookahead reaches the host as a new latency once it rests; a jump of
// the timeline starts a new stream. The audio thread allocates nothing through either.
TEST_F (HostedLivePlugin, ANewLatencyReachesTheHostAndAJumpAllocatesNothing)
{
    auto plugin = load (48000.0, 2, false);
    ASSERT_NE (plugin, nullptr);
    const int before = vesperine::host::waitForReportedLatency (*plugin);
    ASSERT_GT (before, 0);

    auto* length = plugin->getParameters()[1];
    ASSERT_EQ (length->getName (64), "Length");
    vesperine::host::ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
#if ! JUCE_WINDOWS
    allocationAudit::reset();
#endif
    for (int i = 0; i < 400; ++i)
    {
#if ! JUCE_WINDOWS
        if (i == 4)
            allocationAudit::reset(); // the test host's own buffers have grown
#endif
        if (i == 100)
            length->setValueNotifyingHost (length->getValueForText ("2500"));
        playHead.timeInSamples = (i < 200 ? i : i + 10000) * 512; // a jump at block 200
        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < 512; ++s)
                block.setSample (channel, s, 0.3f * std::sin (0.01f * float (i * 512 + s)) * (i % 100 < 30 ? 1.0f : 0.0f));
        {
#if ! JUCE_WINDOWS
            const allocationAudit::Scope audited;
#endif
            plugin->processBlock (block, midi);
        }
        juce::Thread::sleep (1);
    }
#if ! JUCE_WINDOWS
    EXPECT_EQ (allocationAudit::allocations(), 0) << allocationAudit::describeCallers();
#endif
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (plugin->getLatencySamples() == before && juce::Time::getMillisecondCounter() < deadline)
        vesperine::host::pumpMessages (10);
    EXPECT_EQ (plugin->getLatencySamples(), before + 48000);
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();
}

#endif
