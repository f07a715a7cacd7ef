// One project, two systems: a host project saved with the Linux VST3 opens with the Windows one
// and the other way round, take included, and plays the same swell. The Windows build's CTest runs
// these in both builds' test programs with VESPERINE_STATE_EXCHANGE naming a folder they share;
// without it they skip.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "processor/VesperineAudioProcessor.h"
#include "TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const int64_t takeStart = 9 * 48000;
const int64_t playStart = 8 * 48000;
const int64_t playEnd = 12 * 48000;

#if JUCE_WINDOWS
constexpr auto thisSystem = "windows";
#else
constexpr auto thisSystem = "linux";
#endif

juce::File exchangeFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("VESPERINE_STATE_EXCHANGE", {}));
}

std::unique_ptr<juce::AudioPluginInstance> loadOffline (vesperine::host::PluginHost& host)
{
    juce::String error;
    auto plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
    {
        plugin->setNonRealtime (true);
        plugin->prepareToPlay (rate, blockSize);
    }
    return plugin;
}

// The timeline from 8 s to 12 s, the take playing as the input from 9 s on.
juce::AudioBuffer<float> playAcrossTheSwell (juce::AudioPluginInstance& plugin)
{
    const auto take = EngineHarness::makeTake (rate, 2.5, 1.0);
    juce::AudioBuffer<float> audio (2, int (playEnd - playStart));
    audio.clear();
    for (int c = 0; c < 2; ++c)
        audio.copyFrom (c, int (takeStart - playStart), take, c, 0, take.getNumSamples());

    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = playStart;
    plugin.setPlayHead (&playHead);
    vesperine::host::processInBlocks (plugin, playHead, audio, blockSize);
    plugin.setPlayHead (nullptr);
    return audio;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The take element of a state as the host saved it.
std::unique_ptr<juce::XmlElement> captureOf (const juce::MemoryBlock& hostState)
{
    const auto pluginState = vesperine::host::unwrapVst3State (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    if (xml == nullptr || xml->getChildByName ("CAPTURE") == nullptr)
        return {};
    return std::make_unique<juce::XmlElement> (*xml->getChildByName ("CAPTURE"));
}
} // namespace

// Captures a word in the reference processor, hands the state to the built VST3 as a host would,
// and leaves the host's project state and the plug-in's output in the exchange folder.
TEST (StateExchange, SavesAProjectWithATake)
{
    const auto folder = exchangeFolder();
    if (folder == juce::File())
        GTEST_SKIP() << "VESPERINE_STATE_EXCHANGE is not set";
    ASSERT_TRUE (folder.createDirectory());

    VesperineAudioProcessor reference;
    reference.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reference.setNonRealtime (true);
    reference.prepareToPlay (rate, blockSize);
    EngineHarness::adoptTake (reference.engine, EngineHarness::makeTake (rate, 2.5, 1.0), rate, takeStart);
    juce::MemoryBlock referenceState;
    reference.getStateInformation (referenceState);

    vesperine::host::PluginHost host;
    auto plugin = loadOffline (host);
    ASSERT_NE (plugin, nullptr);
    const auto wrapped = vesperine::host::wrapVst3State (referenceState);
    plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    const auto output = playAcrossTheSwell (*plugin);
    ASSERT_GT (output.getMagnitude (0, output.getNumSamples()), 0.1f);

    juce::MemoryBlock project;
    plugin->getStateInformation (project);
    ASSERT_NE (captureOf (project), nullptr);
    ASSERT_TRUE (folder.getChildFile (juce::String (thisSystem) + ".state").replaceWithData (project.getData(),
                                                                                            project.getSize()));
    ASSERT_TRUE (writeFloatWav (folder.getChildFile (juce::String (thisSystem) + ".wav"), output));
}

// Opens the project the other system saved (VESPERINE_STATE_FROM names it): the same take comes
// back and plays the same swell at the same place.
TEST (StateExchange, RestoresTheOtherSystemsProject)
{
    const auto folder = exchangeFolder();
    const auto from = juce::SystemStats::getEnvironmentVariable ("VESPERINE_STATE_FROM", {});
    if (folder == juce::File() || from.isEmpty())
        GTEST_SKIP() << "VESPERINE_STATE_EXCHANGE or VESPERINE_STATE_FROM is not set";

    // The other system's build may be missing (CTest then reports its save as skipped).
    juce::MemoryBlock project;
    if (! folder.getChildFile (from + ".state").loadFileAsData (project))
        GTEST_SKIP() << "no project saved on " << from;
    const auto expected = readWav (folder.getChildFile (from + ".wav"));
    ASSERT_EQ (expected.getNumSamples(), int (playEnd - playStart));

    vesperine::host::PluginHost host;
    auto plugin = loadOffline (host);
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (project.getData(), (int) project.getSize());
    const auto output = playAcrossTheSwell (*plugin);

    float difference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (output.getSample (c, i) - expected.getSample (c, i)));
    EXPECT_LE (difference, 1.0e-5f);

    // Saved again here, the take is the one the other system saved, sample for sample.
    juce::MemoryBlock savedAgain;
    plugin->getStateInformation (savedAgain);
    const auto original = captureOf (project);
    const auto again = captureOf (savedAgain);
    ASSERT_NE (original, nullptr);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->isEquivalentTo (original.get(), false));
}

#endif
