// The built VST3 in a real-time host: a setting changed while the swell plays re-renders it, and the
// new swell takes over from the old one without a click or a drop.
#include "../tools/host/PluginHost.h"
#include "HostedTake.h"
#include "processor/VesperineAudioProcessor.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using vesperine::host::PluginHost;
using vesperine::host::ScriptedPlayHead;

using hostedTake::blockSize;
using hostedTake::rate;
using hostedTake::takeStart;
constexpr int64_t playStart = 8 * 48000;
constexpr int64_t playEnd = 11 * 48000;

enum ParameterIndex
{
    swellMs = 1,
    reverbTone = 7,
    lowCutOn = 9,
    lowCutHz = 10,
    gapMs = 15,
    mode = 18
};

juce::AudioBuffer<float> theTake() { return EngineHarness::makeTake (rate, 2.5, 1.0); }

// "Swell Only" with the low cut on, as the plug-in saves it after capturing a word at 10.0 s.
juce::MemoryBlock makeState()
{
    VesperineAudioProcessor reference;
    reference.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reference.setNonRealtime (true);
    reference.prepareToPlay (rate, blockSize);
    EngineHarness::adoptTake (reference.engine, theTake(), rate, takeStart);
    reference.getParameters()[mode]->setValueNotifyingHost (1.0f);
    reference.getParameters()[lowCutOn]->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    reference.getStateInformation (state);
    return vesperine::host::wrapVst3State (state);
}

void setByText (juce::AudioPluginInstance& plugin, int index, const juce::String& text)
{
    auto* parameter = plugin.getParameters()[index];
    const float value = parameter->getValueForText (text);
    ASSERT_EQ (parameter->getText (value, 64), text);
    parameter->setValueNotifyingHost (value);
}

// The timeline from playStart to playEnd with the take as input, in host blocks. At changeAt the
// setting changes, and from there blocks come no faster than real time until the output has
// equalled `settled` for a tenth of a second, so the settings watch and the render worker run as in a host.
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, int64_t changeAt = -1,
                               std::function<void()> change = {}, const juce::AudioBuffer<float>* settled = nullptr)
{
    auto audio = hostedTake::takeOnTheTimeline (playStart, playEnd);

    ScriptedPlayHead playHead;
    playHead.timeInSamples = playStart;
    plugin.setPlayHead (&playHead);
    juce::MidiBuffer midi;
    double pacedFrom = -1.0;
    int settledSamples = 0;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        if (changeAt >= 0 && pacedFrom < 0.0 && playHead.timeInSamples >= changeAt)
        {
            change();
            pacedFrom = juce::Time::getMillisecondCounterHiRes() - double (playHead.timeInSamples) * 1000.0 / rate;
        }
        const bool paced = pacedFrom >= 0.0 && settledSamples < 4800;
        if (paced)
            while (juce::Time::getMillisecondCounterHiRes() < pacedFrom + double (playHead.timeInSamples) * 1000.0 / rate)
                juce::Thread::sleep (1);

        const int length = juce::jmin (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
        plugin.processBlock (block, midi);
        playHead.timeInSamples += length;

        if (paced && settled != nullptr)
        {
            bool same = true;
            for (int c = 0; c < 2; ++c)
                for (int i = start; i < start + length; ++i)
                    same = same && audio.getSample (c, i) == settled->getSample (c, i);
            settledSamples = same ? settledSamples + length : 0;
        }
    }
    plugin.setPlayHead (nullptr);
    return audio;
}

float largestSecondDifference (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    float largest = 0.0f;
    const float* x = audio.getReadPointer (channel);
    for (int i = juce::jmax (1, from); i < juce::jmin (to, audio.getNumSamples() - 1); ++i)
        largest = juce::jmax (largest, std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));
    return largest;
}

float rms (const juce::AudioBuffer<float>& audio, int channel, int from, int length)
{
    return audio.getRMSLevel (channel, from, length);
}

// A real-time instance renders on its worker: plays the timeline until it gives the fresh render.
bool playsSettled (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& fresh)
{
    for (int attempt = 0; attempt < 250; ++attempt)
    {
        if (identical (play (plugin), fresh))
            return true;
        juce::Thread::sleep (20);
    }
    return false;
}

struct Change
{
    const char* name;
    int parameter;
    const char *from, *to;
};

void PrintTo (const Change& change, std::ostream* out)
{
    *out << change.name << " from " << change.from << " to " << change.to;
}

class HostedInstallCrossfade : public ::testing::TestWithParam<Change>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (bool offline, const juce::String& value)
    {
        juce::String error;
        auto plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return nullptr;
        plugin->setNonRealtime (offline);
        plugin->prepareToPlay (rate, blockSize);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        setByText (*plugin, GetParam().parameter, value);
        return plugin;
    }

    // A swell rendered at once with one value, as an offline bounce plays it.
    juce::AudioBuffer<float> freshRender (const juce::String& value)
    {
        auto plugin = load (true, value);
        return plugin == nullptr ? juce::AudioBuffer<float>() : play (*plugin);
    }

    PluginHost host;
    const juce::MemoryBlock state = makeState();
};

// Where the swell sounds in a fresh render: its first and one past its last non-zero sample.
std::pair<int, int> audibleSpan (const juce::AudioBuffer<float>& audio)
{
    int first = -1, last = -1;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample (0, i) != 0.0f)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    return { first, last + 1 };
}
} // namespace

TEST_P (HostedInstallCrossfade, NewSwellTakesOverWithoutAClickOrADrop)
{
    const auto& change = GetParam();
    const auto before = freshRender (change.from);
    const auto after = freshRender (change.to);
    const auto [start, end] = audibleSpan (before);
    const auto [startAfter, endAfter] = audibleSpan (after);
    ASSERT_GT (end - start, 48000);
    const int swellStart = juce::jmax (start, startAfter), swellEnd = juce::jmin (end, endAfter);

    for (const double at : { 0.15, 0.4, 0.65 })
    {
        SCOPED_TRACE (juce::String (change.name) + " changed at " + juce::String (at));
        const int changeAt = swellStart + int (at * (swellEnd - swellStart));

        // A machine busy with other work may render too late for the swell: that run shows nothing
        // but the gap's own crossfade, so it is tried again.
        juce::AudioBuffer<float> out;
        int transitionEnd = 0;
        const auto tooLateOrTooEarly = [&]
        { return transitionEnd >= swellEnd - 480 || transitionEnd <= changeAt + int (0.1 * rate); };
        for (int attempt = 0; attempt < 3 && (attempt == 0 || tooLateOrTooEarly()); ++attempt)
        {
            auto plugin = load (false, change.from);
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (playsSettled (*plugin, before)) << "the worker never rendered the restored take";
            out = play (
                *plugin, playStart + changeAt, [&] { setByText (*plugin, change.parameter, change.to); }, &after);

            // The transition lasts from the change until the output is the new swell for good.
            transitionEnd = changeAt;
            for (int i = changeAt; i < out.getNumSamples(); ++i)
                if (out.getSample (0, i) != after.getSample (0, i) || out.getSample (1, i) != after.getSample (1, i))
                    transitionEnd = i + 1;
        }
        ASSERT_LT (transitionEnd, swellEnd - 480) << "the new swell was installed after the swell had played";
        ASSERT_GT (transitionEnd, changeAt + int (0.1 * rate)) << "the new swell came before the settings rested";

        for (int c = 0; c < 2; ++c)
        {
            const float freshLargest = juce::jmax (largestSecondDifference (before, c, changeAt, transitionEnd),
                                                   largestSecondDifference (after, c, changeAt, transitionEnd));
            EXPECT_LE (largestSecondDifference (out, c, changeAt, transitionEnd), 2.0f * freshLargest) << "channel " << c;

            constexpr int window = 480; // 10 ms
            for (int i = changeAt; i + window <= transitionEnd; i += window / 2)
            {
                const float floor = juce::jmin (rms (before, c, i, window), rms (after, c, i, window));
                ASSERT_GE (rms (out, c, i, window), 0.5f * floor)
                    << "channel " << c << ", " << double (playStart + i) / rate << " s";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SettingsThatReRender, HostedInstallCrossfade,
                          ::testing::Values (Change { "Gap", gapMs, "0", "40" },
                                             Change { "Length", swellMs, "1500", "2000" },
                                             Change { "Tone", reverbTone, "0", "-60" },
                                             Change { "LowCutFrequency", lowCutHz, "100", "300" }),
                          [] (const auto& info) { return std::string (info.param.name); });

#endif
