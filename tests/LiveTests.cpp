// "Live": a swell before every phrase of what the host plays, with nothing captured, through a
// lookahead the plug-in reports as its latency; the delayed output holds the swells where the stem
// tool puts them.
#include "SpokenStem.h"
#include "StemTool.h"
#include "TakeFixtures.h"

#include "../tools/host/HostedWindow.h"
#include "../tools/host/PluginHost.h"
#include "engine/LiveLookahead.h"
#include "engine/capture/LiveRecorder.h"
#include "engine/capture/PassRecorder.h"
#include "engine/playback/LookaheadDelay.h"
#include "processor/ParameterIds.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>
#if ! JUCE_WINDOWS
 #include "AllocationAudit.h"
#endif

#include <functional>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void setParameter (VesperineAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// The plug-in in "Live" with a host's play head.
struct LiveHost
{
    LiveHost (double sampleRate, int channels, bool offline = false, int announcedBlock = blockSize)
        : rate (sampleRate)
    {
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }
        processor.setPlayHead (&playHead);
        processor.setNonRealtime (offline);
        processor.setRateAndBufferSizeDetails (sampleRate, announcedBlock);
        processor.engine.setClock ([this] { return (uint32_t) (1000.0 * double (samplesPlayed) / rate); });
        processor.prepareToPlay (sampleRate, announcedBlock);
        processor.setCaptureScope (CaptureScope::live);
    }
    ~LiveHost() { processor.setPlayHead (nullptr); }

    void processBlock (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
#if ! JUCE_WINDOWS
        const allocationAudit::Scope audited;
#endif
        processor.processBlock (block, midi);
    }

    // Real time: the render worker is given the time its renders take, so that no swell is late.
    void waitForTheWorker()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000u;
        while (processor.engine.snapshot().live.renderBusy && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    // Plays `input` and a lookahead of silence after it in blocks of `block` samples from timeline 0
    // (or where positionOf (sample) puts each block), and returns what came out with the reported
    // latency taken off, as long as the input. The callback allocates nothing in real time.
    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input, int block = blockSize,
                                   const std::function<int64_t (int)>& positionOf = {})
    {
        const int latency = processor.getLatencySamples();
        juce::AudioBuffer<float> stream (input.getNumChannels(), input.getNumSamples() + latency);
        stream.clear();
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            stream.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

#if ! JUCE_WINDOWS
        allocationAudit::reset();
#endif
        playHead.isPlaying = true;
        for (int at = 0; at < stream.getNumSamples(); at += block)
        {
            playHead.timeInSamples = positionOf ? positionOf (at) : at;
            juce::AudioBuffer<float> view (stream.getArrayOfWritePointers(), stream.getNumChannels(), at,
                                           juce::jmin (block, stream.getNumSamples() - at));
            processBlock (view);
            samplesPlayed += view.getNumSamples();
            if (! processor.isNonRealtime())
                waitForTheWorker();
        }
#if ! JUCE_WINDOWS
        if (! processor.isNonRealtime())
            EXPECT_EQ (allocationAudit::allocations(), 0) << allocationAudit::describeCallers();
#endif
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            output.copyFrom (channel, 0, stream, channel, latency, input.getNumSamples());
        return output;
    }

    double rate;
    int64_t samplesPlayed = 0; // the engine's clock runs with the audio, so settings rest as they would in real time
    vesperine::host::ScriptedPlayHead playHead;
    VesperineAudioProcessor processor;
};

juce::AudioBuffer<float> part (const juce::AudioBuffer<float>& audio, int start, int length)
{
    juce::AudioBuffer<float> result (audio.getNumChannels(), length);
    result.clear();
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        result.copyFrom (channel, 0, audio, channel, start, juce::jmin (length, audio.getNumSamples() - start));
    return result;
}

// Three tone phrases over faint noise: a short word, a phrase of 10 s (longer than the lookahead)
// 1.2 s later, and a last word; long swells overlap the phrase before.
juce::AudioBuffer<float> tonePhrases (double rate, int channels)
{
    TakeBuilder builder (rate, 16.0, channels);
    builder.noise (0.001f).tone (1.0, 0.6, 220.0, 0.5f).tone (2.8, 10.0, 180.0, 0.4f).tone (14.5, 0.5, 260.0, 0.5f);
    return builder.buffer();
}

struct LiveCase
{
    const char* name;
    double rate;
    int channels;
    bool offline;
    float lengthMs;
    bool spoken;
};

class LiveAsTheStemTool : public ::testing::TestWithParam<LiveCase>
{
};
} // namespace

// The lookahead covers the swell and the phrase's capture, in half seconds, and seldom changes.
TEST (Live, LookaheadCoversTheSwellAndTheCaptureInHalfSeconds)
{
    RenderSettings defaults;
    defaults.swellLengthSec = 1.5;
    EXPECT_DOUBLE_EQ (lookaheadSecondsFor (defaults, 48000.0, 512), 6.5);
    EXPECT_EQ (lookaheadSamplesFor (defaults, 44100.0, 512), 6 * 44100 + 22050);

    auto longer = defaults;
    longer.swellLengthSec = 1.8;
    EXPECT_DOUBLE_EQ (lookaheadSecondsFor (longer, 48000.0, 512), 6.5) << "a small turn of Length keeps it";
    longer.swellLengthSec = 2.5;
    EXPECT_DOUBLE_EQ (lookaheadSecondsFor (longer, 48000.0, 512), 7.5);

    auto early = defaults;
    early.gapSec = -0.5;
    early.offsetSec = 0.4;
    EXPECT_DOUBLE_EQ (lookaheadSecondsFor (early, 48000.0, 512), 5.5) << "a swell that ends later needs less";

    auto longest = defaults;
    longest.swellLengthSec = 60.0;
    longest.bodySec = longestBodySeconds;
    longest.gapSec = 0.2;
    longest.offsetSec = -0.4;
    EXPECT_DOUBLE_EQ (lookaheadSecondsFor (longest, 44100.0, 512), 21.0);
    EXPECT_DOUBLE_EQ (lookaheadSecondsFor (longest, 44100.0, 65536), longestLookaheadSeconds);
}

// The delay gives the input back a delay later, silence before the stream's start, in parts of any
// size, and a new delay takes over in a crossfade.
TEST (Live, DelayLineGivesTheInputBackLaterAndCrossfadesToANewDelay)
{
    const double rate = 48000.0;
    LookaheadDelay delay;
    delay.prepare (2, 10000, rate);
    const auto input = TakeBuilder (rate, 0.5, 2).noise (0.5f).buffer();

    juce::AudioBuffer<float> output;
    output.makeCopyOf (input);
    for (int at = 0, part = 1; at < output.getNumSamples(); at += part, part = part * 3 % 4096 + 1)
        delay.process (output, at, juce::jmin (part, output.getNumSamples() - at), 3000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (channel, i), i < 3000 ? 0.0f : input.getSample (channel, i - 3000)) << i;

    // From 3000 to 1000 samples: the old delay fades out over 10 ms, then the new one plays alone.
    delay.restart();
    juce::AudioBuffer<float> again;
    again.makeCopyOf (input);
    for (int at = 0; at < 24000; at += 4000)
        delay.process (again, at, 4000, at < 12000 ? 3000 : 1000);
    const int fade = 480;
    EXPECT_NEAR (again.getSample (0, 12000), input.getSample (0, 9000), 0.01f);
    for (int i = 12000 + fade; i < 24000; ++i)
        ASSERT_EQ (again.getSample (0, i), input.getSample (0, i - 1000)) << i;
}

// The live recorder keeps, for every phrase, the window a whole pass keeps, and hands each over once.
TEST (Live, RecorderKeepsThePhrasesAWholePassKeeps)
{
    const double rate = 48000.0;
    auto stem = tonePhrases (rate, 2);
    stem.setSize (2, stem.getNumSamples() + 4 * 48000, true, true); // the last phrase's capture ends
    RenderSettings settings;

    PassRecorder pass;
    pass.arm ({ rate, 2, settings.sensitivity, settings.bodySec, 1.0, maxPassPhrases });
    LiveRecorder live;
    live.prepare (rate, 2, settings.sensitivity, settings.bodySec);
    live.restart (7);

    std::vector<PassPhraseTake> heard;
    for (int at = 0; at < stem.getNumSamples(); at += blockSize)
    {
        const int count = juce::jmin (blockSize, stem.getNumSamples() - at);
        juce::AudioBuffer<float> block (const_cast<float**> (stem.getArrayOfReadPointers()), 2, at, count);
        pass.recordBlock (block, at, true, true);
        live.recordBlock (block, 0, count);
        live.takeReady (7,
                        [&] (const LivePhraseSlot& slot)
                        {
                            auto& take = heard.emplace_back();
                            take.audio.makeCopyOf (slot.audio);
                            take.audio.setSize (2, slot.length, true);
                            take.startTL = slot.windowStart;
                            take.wholeTake = slot.wholeTake;
                        });
    }
    pass.stop();

    ASSERT_EQ (pass.numPhrases(), 3);
    ASSERT_EQ ((int) heard.size(), 3);
    EXPECT_EQ (live.phrasesHeard(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& phrase = pass.phrase (i);
        EXPECT_EQ (heard[(size_t) i].startTL, phrase.windowStart);
        ASSERT_EQ (heard[(size_t) i].audio.getNumSamples(), phrase.length);
        EXPECT_TRUE (heard[(size_t) i].wholeTake);
        for (int channel = 0; channel < 2; ++channel)
            for (int s = 0; s < phrase.length; s += 7)
                ASSERT_EQ (heard[(size_t) i].audio.getSample (channel, s),
                           pass.getStorage().getAudio().getSample (channel, phrase.storageOffset + s));
    }
    EXPECT_EQ (live.takeReady (7, [] (const LivePhraseSlot&) {}), 0) << "handed over twice";
}

// The output with the latency taken off is the stem tool's stem with swells: in real time and
// offline, mono and stereo, with swells that overlap the phrase before and a phrase longer than
// the lookahead.
TEST_P (LiveAsTheStemTool, OutputLessTheLatencyIsTheStemWithItsSwells)
{
    const auto& param = GetParam();
    if (param.spoken && spokenStem::spokenPhrases().size() != std::size (spokenStem::phraseTexts))
        GTEST_SKIP() << "espeak-ng is not available";
    const auto stem = param.spoken ? spokenStem::makeSpokenStem (param.rate, param.channels).audio
                                   : tonePhrases (param.rate, param.channels);

    LiveHost host (param.rate, param.channels, param.offline);
    setParameter (host.processor, ParameterIds::swellMs, param.lengthMs);
    host.processor.setCaptureScope (CaptureScope::live); // the lookahead for that Length
    const auto expected = stemTool::withSwells (stem, param.rate, host.processor.parameters);
    EXPECT_EQ (host.processor.getLatencySamples(),
               lookaheadSamplesFor (RenderSettings::from (host.processor.engine.getSettings()), param.rate, blockSize));

    const auto output = host.play (stem);
    EXPECT_LE (stemTool::largestDifference (output, expected), 1.0e-5f);
    const auto live = host.processor.engine.snapshot().live;
    EXPECT_GE (live.phrasesHeard, 3);
    EXPECT_EQ (live.phrasesMissed, 0);
    EXPECT_GT (live.latestTail, 0);
}

INSTANTIATE_TEST_SUITE_P (Live, LiveAsTheStemTool,
                          ::testing::Values (LiveCase { "SpokenStereo48kRealTime", 48000.0, 2, false, 1500.0f, true },
                                             LiveCase { "SpokenMono44kOffline", 44100.0, 1, true, 1500.0f, true },
                                             LiveCase { "TonesStereo48kOfflineLongSwells", 48000.0, 2, true, 3000.0f, false },
                                             LiveCase { "TonesMono44kRealTimeLongSwells", 44100.0, 1, false, 3000.0f, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A block larger than the lookahead is worked through in parts: offline, the output is the same.
TEST (Live, ABlockLongerThanTheLookaheadGivesTheSameOutput)
{
    const double rate = 48000.0;
    const auto stem = tonePhrases (rate, 2);
    LiveHost host (rate, 2, true);
    const auto expected = stemTool::withSwells (stem, rate, host.processor.parameters);
    const int longBlock = host.processor.getLatencySamples() + 48000;
    EXPECT_LE (stemTool::largestDifference (host.play (stem, longBlock), expected), 1.0e-5f);
}

// A jump of the host's timeline while it plays, a start elsewhere or a reset starts a new stream:
// nothing of what was in the delay is heard after it. A resume where the host stopped carries on, and a
// position held at the start (Ardour's pre-roll at 0) is no jump.
TEST (Live, AJumpOrAStartElsewhereDropsWhatWasInFlight)
{
    const double rate = 48000.0;
    const auto stem = tonePhrases (rate, 2);
    const int fiveSeconds = 469 * blockSize;
    enum class Then { jump, stopAndStartElsewhere, stopAndResume, hostReset };
    for (const auto then : { Then::jump, Then::stopAndStartElsewhere, Then::stopAndResume, Then::hostReset })
    {
        SCOPED_TRACE ((int) then);
        LiveHost host (rate, 2);
        juce::AudioBuffer<float> block (2, blockSize);
        // Five seconds of the stem (the long phrase under way), then silence.
        for (int at = 0; at < fiveSeconds; at += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, stem, channel, at, blockSize);
            host.playHead.timeInSamples = at;
            host.processBlock (block);
        }
        if (then == Then::hostReset)
            host.processor.reset();
        else if (then != Then::jump)
        {
            host.playHead.isPlaying = false;
            block.clear();
            host.processBlock (block);
            host.playHead.isPlaying = true;
        }
        const int64_t next = then == Then::stopAndResume || then == Then::hostReset ? fiveSeconds : 60 * 48000;
        float heard = 0.0f;
        for (int at = 0; at < host.processor.getLatencySamples(); at += blockSize)
        {
            block.clear();
            host.playHead.timeInSamples = next + at;
            host.processBlock (block);
            heard = juce::jmax (heard, block.getMagnitude (0, blockSize));
        }
        if (then == Then::stopAndResume)
            EXPECT_GT (heard, 0.1f) << "the stem goes on after the resume";
        else
            EXPECT_EQ (heard, 0.0f);
    }

    // Ardour's pre-roll repeats position 0 (the positions before the start read as 0), then counts on
    // from the start: at 0 from a stop at 0, and, exporting a session that starts at 256, from 256.
    for (const int start : { 0, 256 })
    {
        SCOPED_TRACE (start);
        LiveHost host (rate, 2, true);
        const int preRoll = 2048;
        juce::AudioBuffer<float> withPreRoll (2, stem.getNumSamples() + preRoll);
        withPreRoll.clear();
        for (int channel = 0; channel < 2; ++channel)
            withPreRoll.copyFrom (channel, preRoll, stem, channel, 0, stem.getNumSamples());
        const auto output = host.play (withPreRoll, blockSize,
                                       [&] (int at) { return (int64_t) juce::jmax (0, at - preRoll + start); });
        EXPECT_LE (stemTool::largestDifference (output, stemTool::withSwells (withPreRoll, rate, host.processor.parameters)),
                   1.0e-5f);
    }
}

// A settings change renders the phrases still ahead of the output again, crossfading a swell that is
// already sounding; a change that needs another lookahead takes over once the settings rest, and
// the plug-in reports it.
TEST (Live, SettingsChangesRenderThePhrasesAheadAgainAndTheLookaheadFollows)
{
    const double rate = 48000.0;
    const auto stem = tonePhrases (rate, 2);
    const int changeAt = 8 * 48000;
    struct Change
    {
        const char* id;
        float value;
    };
    for (const auto change : { Change { ParameterIds::decaySec, 4.0f }, Change { ParameterIds::swellMs, 2500.0f } })
    {
        SCOPED_TRACE (change.id);
        LiveHost host (rate, 2, true);
        const int before = host.processor.getLatencySamples();
        const auto expectedBefore = stemTool::withSwells (stem, rate, host.processor.parameters);
        int after = before;
        int changedAtBlock = -1;
        const auto output = host.play (stem, blockSize,
                                       [&] (int at)
                                       {
                                           if (at == changeAt)
                                               setParameter (host.processor, change.id, change.value);
                                           if (changedAtBlock < 0 && host.processor.engine.lookaheadSamples() != before)
                                           {
                                               changedAtBlock = at;
                                               after = host.processor.engine.lookaheadSamples();
                                           }
                                           return (int64_t) at;
                                       });
        const auto expectedAfter = stemTool::withSwells (stem, rate, host.processor.parameters);
        // `output` is the stream less the first lookahead: up to the change it holds the old swells.
        EXPECT_LE (stemTool::largestDifference (part (output, 0, changeAt - before), part (expectedBefore, 0, changeAt - before)),
                   1.0e-5f);
        if (change.id == ParameterIds::decaySec)
        {
            EXPECT_EQ (changedAtBlock, -1) << "the lookahead stays";
            // From the render after the rest (110 ms) and the install crossfade (40 ms) on, the new swells.
            const int from = changeAt - before + (int) (0.2 * rate);
            EXPECT_LE (stemTool::largestDifference (part (output, from, stem.getNumSamples() - from),
                                                    part (expectedAfter, from, stem.getNumSamples() - from)),
                       1.0e-5f);
            EXPECT_GT (stemTool::largestDifference (expectedAfter, expectedBefore), 0.01f);
            continue;
        }
        // Length 2.5 s needs a second more, once the settings rest: the output then lies a second later.
        EXPECT_EQ (after, before + 48000);
        EXPECT_GT (changedAtBlock, changeAt);
        EXPECT_LT (changedAtBlock, changeAt + (int) (0.2 * rate));
        juce::AudioBuffer<float> stream (2, stem.getNumSamples() + before);
        stream.clear();
        for (int channel = 0; channel < 2; ++channel)
            stream.copyFrom (channel, before, output, channel, 0, stem.getNumSamples());
        const int from = changedAtBlock + 480;
        const int length = stem.getNumSamples() + before - from;
        EXPECT_LE (stemTool::largestDifference (part (stream, from, length), part (expectedAfter, from - after, length)),
                   1.0e-5f);
        vesperine::host::pumpMessages (3 * 100);
        EXPECT_EQ (host.processor.getLatencySamples(), after) << "reported to the host";
    }
}

// The scope is saved and nothing else is for "Live"; a state of "Live" restored before or after
// prepare opens in "Live" with the same latency, and the other scopes report none.
TEST (Live, StateKeepsTheScopeAndRestoresTheLatencyBeforeOrAfterPrepare)
{
    LiveHost host (48000.0, 2);
    const int latency = host.processor.getLatencySamples();
    EXPECT_EQ (latency, 312000);
    juce::MemoryBlock live;
    host.processor.getStateInformation (live);
    const auto liveXml = juce::AudioProcessor::getXmlFromBinary (live.getData(), (int) live.getSize());
    ASSERT_NE (liveXml, nullptr);
    EXPECT_EQ (liveXml->getStringAttribute ("captureScope"), "live");

    host.processor.setCaptureScope (CaptureScope::onePhrase);
    EXPECT_EQ (host.processor.getLatencySamples(), 0);
    juce::MemoryBlock single;
    host.processor.getStateInformation (single);
    liveXml->removeAttribute ("captureScope");
    EXPECT_TRUE (liveXml->isEquivalentTo (juce::AudioProcessor::getXmlFromBinary (single.getData(), (int) single.getSize()).get(), false));

    for (const bool beforePrepare : { true, false })
    {
        SCOPED_TRACE (beforePrepare ? "restored before prepare" : "restored after prepare");
        VesperineAudioProcessor restored;
        if (! beforePrepare)
            restored.prepareToPlay (48000.0, blockSize);
        restored.setStateInformation (live.getData(), (int) live.getSize());
        EXPECT_EQ (restored.engine.getCaptureScope(), CaptureScope::live);
        if (beforePrepare)
        {
            EXPECT_EQ (restored.getLatencySamples(), 0) << "no rate yet";
            restored.prepareToPlay (48000.0, blockSize);
        }
        EXPECT_EQ (restored.getLatencySamples(), latency);
    }

    // Prepared at another rate, "Live" is sized and reports its lookahead anew.
    host.processor.setCaptureScope (CaptureScope::live);
    host.processor.prepareToPlay (96000.0, blockSize);
    EXPECT_EQ (host.processor.getLatencySamples(), 2 * latency);
    EXPECT_GE (host.processor.engine.liveFootprint().delay, sizeof (float) * 2u * (size_t) longestLookaheadSamples (96000.0));
}

// Recording, rendering, mixing, a latency change and a jump: the audio thread never allocates.
TEST (Live, TheAudioThreadNeverAllocatesThroughALatencyChangeAndAJump)
{
    const double rate = 48000.0;
    const auto stem = tonePhrases (rate, 2);
    LiveHost host (rate, 2);
    const int before = host.processor.getLatencySamples();
    host.play (stem, blockSize,
               [&] (int at)
               {
                   if (at == 375 * blockSize)
                       setParameter (host.processor, ParameterIds::swellMs, 2500.0f);
                   return (int64_t) (at < 9 * 48000 ? at : at + 60 * 48000);
               });
    EXPECT_NE (host.processor.engine.lookaheadSamples(), before);
    EXPECT_GE (host.processor.engine.snapshot().live.phrasesHeard, 3);
}
