// The built VST3, loaded in-process the way a host loads it.
#include "../tools/host/PluginHost.h"
#include "HostedTake.h"
#include "processor/VesperineAudioProcessor.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using vesperine::host::PluginHost;

// GoogleTest builds a new fixture for each test, so a parameter, state or play head set in one
// test can't leak into another. A failed ASSERT in SetUp keeps the test body from running, which
// is why the tests below use plugin without a null check.
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Must stay declared before plugin: members are destroyed in reverse order, so the instance
    // goes first and the host that loaded it last.
    PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedPlugin, IdentityAsTheHostSeesIt)
{
    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (description.name, "Vesperine");
    EXPECT_EQ (description.manufacturerName, "HALVORN");
    EXPECT_EQ (description.version, VESPERINE_VERSION);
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
    // A row's place is the parameter's index, and other tests rely on it: 7 is Tone, 15 is Gap and
    // 18 is Mode when they set values by number. Inserting or moving a parameter therefore breaks
    // those tests as well as this table.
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
    // One second is 93 blocks of 512 plus 384 samples, so the length is not a whole number of
    // blocks. Channel 1 carries twice the frequency of channel 0, which makes swapped or mixed
    // channels show up in the comparison.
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
    // The play head is a local and the plug-in outlives it, so the pointer must be cleared before
    // the test returns.
    plugin->setPlayHead (nullptr);
}

namespace
{
using hostedTake::blockSize;
using hostedTake::rate;
using hostedTake::takeStart;

juce::MemoryBlock makeStateWithTake (VesperineAudioProcessor& reference, int mode)
{
    // The reference is the processor class itself and saves its bare state, while the hosted
    // plug-in reads and writes the VST3 form, hence the wrapping here and unwrapVst3State on the
    // way back. The reference stays prepared, offline and holding the take, so callers can play it
    // for the expected output.
    return vesperine::host::wrapVst3State (hostedTake::makeStateWithTake (reference, mode));
}

// Plays the timeline from `from` to 12.0 s with the take as input, after `parkedBlocks` blocks
// with the transport stopped at `from`, the way hosts start playback and exports.
juce::AudioBuffer<float> playFrom (juce::AudioProcessor& processor, int64_t from, int parkedBlocks)
{
    auto audio = hostedTake::takeOnTheTimeline (from);

    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = from;
    playHead.isPlaying = false;
    processor.setPlayHead (&playHead);
    juce::MidiBuffer midi;
    for (int i = 0; i < parkedBlocks; ++i)
    {
        // A new copy for each block, since processBlock writes its output over it. setSize keeps
        // the first blockSize samples, so the stopped plug-in gets the input found at `from` again
        // and again while the play head stands still.
        juce::AudioBuffer<float> parked;
        parked.makeCopyOf (audio);
        parked.setSize (2, blockSize, true);
        processor.processBlock (parked, midi);
    }

    playHead.isPlaying = true;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The block refers to audio's own memory, so the output replaces the input in place and
        // audio ends up as the recording that is returned. From 8.0 s the 192000 samples make
        // exactly 375 blocks; from other points jmin may shorten the last one.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, audio.getNumSamples() - start));
        processor.processBlock (block, midi);
        // The position must advance by what was just processed, or the input would no longer sit
        // at its timeline place and the swell would be heard at the wrong sample.
        playHead.timeInSamples += block.getNumSamples();
    }
    processor.setPlayHead (nullptr);
    return audio;
}

// Plays the timeline from 8.0 s to 12.0 s with the take as input, in host blocks.
juce::AudioBuffer<float> playAcrossTheSwell (juce::AudioProcessor& processor)
{
    return playFrom (processor, 8 * 48000, 0);
}

// Real-time hosts get the swell from the render worker: give it time, with the transport stopped.
void waitForTheWorker (juce::AudioProcessor& processor)
{
    vesperine::host::ScriptedPlayHead stopped;
    stopped.isPlaying = false;
    processor.setPlayHead (&stopped);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // At least 4 s in all (400 × 10 ms), a fixed wait with no check of its own: whether the render
    // finished shows in the caller's comparison. The callback keeps being called during it, as in
    // a host with a stopped transport.
    for (int i = 0; i < 400; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
        juce::Thread::sleep (10);
    }
    processor.setPlayHead (nullptr);
}

} // namespace

TEST_F (HostedPlugin, RestoredTakePlaysItsSwellAtTheTimelinePlace)
{
    VesperineAudioProcessor reference;
    const auto state = makeStateWithTake (reference, 1);
    // The reference plays before its snapshot is read, because Gap, Mode and Tone were changed
    // after the take was adopted; the length and word position are then those of the swell just
    // heard.
    const auto expected = playAcrossTheSwell (reference);
    const int length = reference.engine.snapshot().swellLength;
    // The swell ends one Gap before the word: 0.1 s is 4800 samples. With the word at 48000 in the
    // take and a length of 72000, it starts at 432000 + 48000 - 4800 - 72000 = 403200 on the
    // timeline, which is index 19200 of a recording begun at 8.0 s.
    const int64_t swellStart =
        takeStart + reference.engine.snapshot().wordPosition - (int) std::lround (0.1 * rate) - length;
    ASSERT_GT (length, 24000);

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, blockSize);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    const auto offline = playAcrossTheSwell (*plugin);

    // "Swell Only": silence outside [start, start + length), the swell inside, to the sample.
    const int first = int (swellStart - 8 * 48000);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (offline.getMagnitude (c, 0, first), 0.0f);
        // A sounding last sample together with the exact silence after it pins the end of the
        // swell to one sample; a shift by one either way would fail one of the two checks.
        EXPECT_GT (std::abs (offline.getSample (c, first + length - 1)), 0.0f);
        EXPECT_EQ (offline.getMagnitude (c, first + length, offline.getNumSamples() - first - length), 0.0f);
        for (int i = first; i < first + length; ++i)
            ASSERT_NEAR (offline.getSample (c, i), expected.getSample (c, i), 1e-6f) << c << ":" << i;
    }

    // Saved by the host and restored into a fresh instance: the same output.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (
        vesperine::host::unwrapVst3State (saved).getData(), (int) vesperine::host::unwrapVst3State (saved).getSize());
    ASSERT_NE (savedXml, nullptr);
    ASSERT_NE (savedXml->getChildByName ("CAPTURE"), nullptr);
    juce::String error;
    auto fresh = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
    ASSERT_NE (fresh, nullptr) << error;
    fresh->setNonRealtime (true);
    fresh->prepareToPlay (rate, blockSize);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (identical (playAcrossTheSwell (*fresh), offline));

    // A real-time run that waited for its render gives what the offline run gave at once.
    auto realtime = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
    ASSERT_NE (realtime, nullptr) << error;
    realtime->setNonRealtime (false);
    realtime->prepareToPlay (rate, blockSize);
    realtime->setStateInformation (saved.getData(), (int) saved.getSize());
    waitForTheWorker (*realtime);
    EXPECT_TRUE (identical (playAcrossTheSwell (*realtime), offline));
}

TEST_F (HostedPlugin, SwellPlusWordAddsTheSwellToTheInput)
{
    VesperineAudioProcessor reference;
    const auto state = makeStateWithTake (reference, 0);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (rate, blockSize);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    const auto withWord = playAcrossTheSwell (*plugin);

    plugin->getParameters()[18]->setValueNotifyingHost (1.0f); // "Swell Only"
    const auto swellOnly = playAcrossTheSwell (*plugin);

    const auto take = EngineHarness::makeTake (rate, 2.5, 1.0);
    for (int i = 0; i < withWord.getNumSamples(); i += 7)
    {
        // Playback starts at 8.0 s and the take at 9.0 s, so take sample 0 lands at output index
        // 48000; before it and after the take's end the input is silent.
        const float dry = i >= 48000 && i - 48000 < take.getNumSamples() ? take.getSample (0, i - 48000) : 0.0f;
        ASSERT_NEAR (withWord.getSample (0, i), dry + swellOnly.getSample (0, i), 1e-6f) << i;
    }
}

namespace
{
// Real-time instances in "Swell Only": plays silent probe blocks inside the swell until the render
// worker's swell is heard.
bool waitForTheSwell (juce::AudioProcessor& processor, int64_t insideTheSwell)
{
    vesperine::host::ScriptedPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    bool heard = false;
    // Gives up after 1000 blocks, at least 5 s of sleeping. The input is silent, so the first
    // non-zero output has to come from the swell.
    for (int i = 0; i < 1000 && ! heard; ++i)
    {
        // The play head alternates between two neighbouring blocks, so insideTheSwell needs 1024
        // samples of swell after it. Callers pass the middle of a swell longer than 24000 samples,
        // which leaves about 12000 or more.
        playHead.timeInSamples = insideTheSwell + (i % 2) * blockSize;
        block.clear();
        processor.processBlock (block, midi);
        heard = block.getMagnitude (0, 0, blockSize) > 0.0f;
        juce::Thread::sleep (5);
    }
    processor.setPlayHead (nullptr);
    return heard;
}
} // namespace

TEST_F (HostedPlugin, PlaybackAndExportsFromAnyPointEqualTheSettledSwell)
{
    VesperineAudioProcessor reference;
    const auto state = makeStateWithTake (reference, 1); // "Swell Only"
    playAcrossTheSwell (reference);
    const int length = reference.engine.snapshot().swellLength;
    ASSERT_GT (length, 24000);
    const int64_t word = takeStart + reference.engine.snapshot().wordPosition;
    const int64_t swellStart = word - (int) std::lround (0.1 * rate) - length;

    juce::String error;
    const auto load = [&]
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // lambda that returns the instance. Callers must check for null themselves.
        auto instance = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    };

    // Real-time playback of the settled swell, from 8.0 s on.
    auto settledInstance = load();
    ASSERT_NE (settledInstance, nullptr);
    settledInstance->prepareToPlay (rate, blockSize);
    settledInstance->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (waitForTheSwell (*settledInstance, swellStart + length / 2))
        << "the restored take's swell was not heard within 5 s";
    waitForTheWorker (*settledInstance); // the render with the restored settings follows the first one
    const auto settled = playFrom (*settledInstance, 8 * 48000, 0);
    // Maps sample i of a run begun at `from` to the settled recording, which begins at 8.0 s: from
    // 9.0 s, sample 10 is index 48010. `from` must not lie before 8.0 s.
    const auto settledFrom = [&] (int64_t from, int c, int i)
    { return settled.getSample (c, int (from - 8 * 48000) + i); };
    // Guards the comparisons below against passing on silence alone.
    ASSERT_GT (settled.getMagnitude (0, int (swellStart - 8 * 48000), length), 0.01f);

    enum class Start
    {
        offlineAfterRestore,
        realTime,            // one instance, played from point to point as a user does
        offlineAfterRealTime // an export started while the swell was installed in real time
    };
    // The four starts are before the swell, a third of the way in, 100 samples before its end so
    // that the first block of 512 crosses it, and after the word, where "Swell Only" should be
    // silent.
    const int64_t points[] = { 8 * 48000, swellStart + length / 3, swellStart + length - 100, word + 2000 };

    std::unique_ptr<juce::AudioPluginInstance> instance;
    for (auto how : { Start::offlineAfterRestore, Start::realTime, Start::offlineAfterRealTime })
    {
        if (how != Start::offlineAfterRestore)
        {
            instance = load();
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (rate, blockSize);
            instance->setStateInformation (state.getData(), (int) state.getSize());
            ASSERT_TRUE (waitForTheSwell (*instance, swellStart + length / 2))
                << "the restored take's swell was not heard within 5 s";
            waitForTheWorker (*instance);
        }

        for (const auto from : points)
        {
            for (int parkedBlocks : { 0, 6 })
            {
                SCOPED_TRACE (juce::String ("start ") + juce::String ((int) how) + " at " + juce::String (from)
                              + ", parked " + juce::String (parkedBlocks));
                // No wait here: the new instance is offline from the start and must render within
                // the playback itself, giving the right swell from its first block even when that
                // block lies in the middle of it.
                if (how == Start::offlineAfterRestore)
                {
                    instance = load();
                    ASSERT_NE (instance, nullptr);
                    instance->setNonRealtime (true);
                    instance->prepareToPlay (rate, blockSize);
                    instance->setStateInformation (state.getData(), (int) state.getSize());
                }
                else if (how == Start::offlineAfterRealTime)
                {
                    // The previous run left the instance offline. It returns to real time until
                    // the swell is heard again, so each export starts from an installed swell.
                    instance->setNonRealtime (false);
                    ASSERT_TRUE (waitForTheSwell (*instance, swellStart + length / 2))
                        << "the installed swell was not heard within 5 s";
                    instance->setNonRealtime (true);
                }

                const auto out = playFrom (*instance, from, parkedBlocks);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                        ASSERT_EQ (out.getSample (c, i), settledFrom (from, c, i)) << "channel " << c << ", sample " << i;
            }
        }
    }
}

#ifdef VESPERINE_LV2_BUNDLE
TEST (HostedLv2, LoadsWithTheSameParametersAndPassesAudio)
{
    PluginHost lv2Host;
    juce::String error;
    auto lv2 = lv2Host.load (juce::File (VESPERINE_LV2_BUNDLE), rate, blockSize, error);
    ASSERT_NE (lv2, nullptr) << error;
    EXPECT_EQ (lv2->getName(), "Vesperine");
    juce::StringArray names; // LV2 hosts list the parameters in their own order
    for (auto* parameter : lv2->getParameters())
        names.add (parameter->getName (64));
    // The sort is case-sensitive (ignoreCase is false). Comparing sorted names proves the set of
    // 21 without relying on positions, so the VST3 indices must not be used on this instance.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","),
               "Body,Bypass,Decay,Fade,Gap,High Cut,High Cut Freq.,High Cut Slope,Length,Level,Low Cut,"
               "Low Cut Freq.,Low Cut Slope,Mode,Pre-Delay,Reverb Type,Sensitivity,Start,Swell Note,Swell Sync,Tone");

    lv2->prepareToPlay (rate, blockSize);
    vesperine::host::ScriptedPlayHead playHead;
    lv2->setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 8 * blockSize);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.25f * std::sin (0.02f * float (i)));
    const auto original = audio;
    vesperine::host::processInBlocks (*lv2, playHead, audio, blockSize);
    EXPECT_TRUE (identical (audio, original));
    lv2->releaseResources();
    lv2->setPlayHead (nullptr);
}

#endif

#endif
