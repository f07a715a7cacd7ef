// The built VST3, loaded in-process the way a host loads it.
#include "../tools/host/PluginHost.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using vesperine::host::PluginHost;

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedPlugin, IdentityAsTheHostSeesIt)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Vesperine");
    EXPECT_EQ (description.manufacturerName, "HALVORN");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx|Reverb");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_F (HostedPlugin, TwentyParametersThenBypass)
{
    struct Row
    {
        const char *name, *min, *def, *max;
    };
    const Row rows[] = {
        { "Sensitivity", "0", "50", "100" },
        { "Length", "50", "1500", "12000" },
        { "Swell Sync", "ms", "ms", "Beat" },
        { "Swell Note", "1/1", "1/4", "1/32" },
        { "Reverb Type", "Plate", "Plate", "Cathedral" },
        { "Pre-Delay", "0", "0", "200" },
        { "Decay", "0.10", "2.00", "10.00" },
        { "Tone", "-100", "0", "100" },
        { "Body", "50", "1200", "4000" },
        { "Low Cut", "Off", "Off", "On" },
        { "Low Cut Freq.", "20", "100", "500" },
        { "Low Cut Slope", "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" },
        { "High Cut", "Off", "Off", "On" },
        { "High Cut Freq.", "2000", "10000", "20000" },
        { "High Cut Slope", "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" },
        { "Gap", "-500", "0", "200" },
        { "Fade", "Linear", "Linear", "S-Curve" },
        { "Start", "-400", "0", "400" },
        { "Mode", "Swell + Word", "Swell + Word", "Swell Only" },
        { "Level", "-24.0", "0.0", "12.0" },
    };

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 21);
    for (int i = 0; i < 20; ++i)
    {
        auto* parameter = parameters[i];
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (parameter->getName (64), rows[i].name);
        EXPECT_EQ (parameter->getText (0.0f, 64), rows[i].min);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), rows[i].def);
        EXPECT_EQ (parameter->getText (1.0f, 64), rows[i].max);
    }
    EXPECT_EQ (parameters[20]->getName (64), "Bypass");
}

TEST_F (HostedPlugin, BusLayoutsLatencyAndPassThrough)
{
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));

    plugin->prepareToPlay (48000.0, 512);
    for (bool offline : { true, false })
    {
        plugin->setNonRealtime (offline);
        EXPECT_EQ (plugin->getLatencySamples(), 0);
    }

    vesperine::host::ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.3f * std::sin (0.013f * float (i) * float (c + 1)));
    const auto original = audio;

    vesperine::host::processInBlocks (*plugin, playHead, audio, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i), original.getSample (c, i)) << c << ":" << i;

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
}

#endif
