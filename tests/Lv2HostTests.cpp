// The built LV2 bundle in a small lilv host that behaves as real LV2 hosts do: positions sent only when
// the transport starts or on every beat, block lengths in 8-byte integers, generic parameter windows
// that ask for the values they show.
#include "TestPaths.h"

#if VESPERINE_TESTS_HAVE_LV2

 #include "../tools/host/PluginHost.h"
 #include "AllocationAudit.h"
 #include "EngineTestHarness.h"
 #include "HostedTake.h"
 #include "StemTool.h"
 #include "Lv2TestHost.h"
 #include "processor/ParameterIds.h"

 #include <lv2/core/lv2.h>

 #include <gtest/gtest.h>

using lv2test::Lv2Plugin;

namespace
{
const juce::File lv2Bundle() { return juce::File (VESPERINE_LV2_BUNDLE); }

// A failed load comes back as null after the EXPECT has recorded it. An ASSERT could not be used
// here, because it returns without a value, so callers must check the pointer themselves before
// using it.
std::unique_ptr<Lv2Plugin> loadLv2()
{
    juce::String error;
    auto plugin = Lv2Plugin::load (lv2Bundle(), hostedTake::rate, hostedTake::blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// How the host tells the plug-in where the transport is.
enum class PositionMessages
{
    onStartOnly,   // jalv: on start and on a locate
    onEveryBeat,   // Qtractor: on every beat as well, at the beat's frame in the block
    stoppedThenOn, // parked with the transport stopped for a few blocks, then started
};

// Plays the timeline from `from` to 12.0 s through the LV2 with the take as input, offline.
juce::AudioBuffer<float> playThroughLv2 (Lv2Plugin& lv2, int64_t from, PositionMessages messages)
{
    using namespace hostedTake;
    // Sample 0 of this buffer is timeline frame `from`, so sample `start` in the loop below is
    // frame `from + start`. run works in place: the take goes in and the plug-in's output comes
    // back in the same buffer.
    auto audio = takeOnTheTimeline (from);
    lv2test::TransportPosition position;
    position.frame = from;

    // The first message holds the transport at `from` with speed 0 for six blocks, and the one
    // after this branch repeats that frame with speed 1. The parked blocks have their own buffer,
    // so none of the take is used up before the start.
    if (messages == PositionMessages::stoppedThenOn)
    {
        position.speed = 0.0;
        lv2.sendPosition (position);
        juce::AudioBuffer<float> parked (2, blockSize);
        for (int i = 0; i < 6; ++i)
        {
            // run left its output in this buffer, so it is emptied before it serves as input
            // again.
            parked.clear();
            lv2.run (parked, 0, blockSize);
        }
        position.speed = 1.0;
    }
    lv2.sendPosition (position);

    const auto framesPerBeat = (int64_t) (rate * 60.0 / position.bpm);
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, audio.getNumSamples() - start);
        const auto blockFrame = from + start;
        // Rounds up to the first beat at or after the block's start. With 48000 Hz, 120 bpm and
        // 512-sample blocks a beat is 24000 frames: the block at frame 407552 finds 408000, which
        // lies before its end at 408064, so the message goes out at offset 448.
        const auto nextBeat = (blockFrame + framesPerBeat - 1) / framesPerBeat * framesPerBeat;
        // The first block is left out because it already carries the position sent before the
        // loop.
        if (messages == PositionMessages::onEveryBeat && start > 0 && nextBeat < blockFrame + length)
        {
            position.frame = nextBeat;
            lv2.sendPosition (position, (uint32_t) (nextBeat - blockFrame));
        }
        lv2.run (audio, start, length);
    }
    return audio;
}
} // namespace

// A processor driven directly by a scripted play head renders the expected samples, then a fresh
// LV2 instance per message style must reproduce them from the same state and input.
TEST (Lv2Host, RestoredTakePlaysItsSwellAtTheTimelinePlaceBetweenPositionMessages)
{
    using namespace hostedTake;
    VesperineAudioProcessor reference;
    const auto state = makeStateWithTake (reference, 1); // "Swell Only"
    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = 8 * 48000;
    reference.setPlayHead (&playHead);
    auto expected = takeOnTheTimeline (8 * 48000);
    vesperine::host::processInBlocks (reference, playHead, expected, blockSize);
    // The play head is declared after the processor and so is destroyed first; taking the pointer
    // back keeps the processor from holding a dead one.
    reference.setPlayHead (nullptr);
    const int length = reference.engine.snapshot().swellLength;
    // The swell ends 0.1 s before the word, and the buffer begins at 8 s. At 48000 Hz, a word at
    // timeline frame 480000 with a swell of 48000 samples would give 480000 - 4800 - 48000 -
    // 384000 = 43200.
    const int first = int (takeStart + reference.engine.snapshot().wordPosition - std::lround (0.1 * rate) - length
                           - 8 * 48000);
    // The checks below cover the swell's range, so a missing or very short swell would let them
    // pass while proving little.
    ASSERT_GT (length, 24000);

    for (auto messages :
         { PositionMessages::onStartOnly, PositionMessages::onEveryBeat, PositionMessages::stoppedThenOn })
    {
        SCOPED_TRACE ("position messages " + juce::String ((int) messages));
        auto lv2 = loadLv2();
        ASSERT_NE (lv2, nullptr);
        // An export: restored while the host runs offline, the swell renders at once.
        lv2->setControl ("freeWheeling", 1.0f);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        // The plug-in sees control values while it runs, so one silent block has to pass between
        // setting the port and restoring the state.
        lv2->run (silence, 0, blockSize);
        ASSERT_TRUE (lv2->restoreState (state));
        const auto played = playThroughLv2 (*lv2, 8 * 48000, messages);

        for (int c = 0; c < 2; ++c)
        {
            // The comparison is with exact zero: in this mode the take itself must not leak
            // through before the swell or after it. The level check between them looks at the
            // second half of the swell and rules out two silent renders agreeing with each other.
            EXPECT_EQ (played.getMagnitude (c, 0, first), 0.0f);
            EXPECT_GT (played.getMagnitude (c, first + length / 2, length / 2), 0.01f);
            EXPECT_EQ (played.getMagnitude (c, first + length, played.getNumSamples() - first - length), 0.0f);
            for (int i = first; i < first + length; ++i)
                ASSERT_NEAR (played.getSample (c, i), expected.getSample (c, i), 1e-6f) << c << ":" << i;
        }
    }
}

TEST (Lv2Host, InstantiatesWithTheBlockLengthInEveryIntegerFormAndRefusesNonsense)
{
    struct Case
    {
        const char* what;
        lv2test::BlockLengthOption option;
        bool loads;
    };
    // Size and type vary independently, so a reader that trusts just one of them fails a row. The
    // last value fits in 8 bytes but would turn into 0 if it were cut to 32 bits.
    const Case cases[] = {
        { "atom:Int, 4 bytes", { LV2_ATOM__Int, 4, 512 }, true },
        { "atom:Long, 8 bytes", { LV2_ATOM__Long, 8, 1024 }, true },
        { "atom:Int in 8 bytes", { LV2_ATOM__Int, 8, 4096 }, true },
        { "atom:Long in 4 bytes", { LV2_ATOM__Long, 4, 256 }, true },
        { "negative", { LV2_ATOM__Int, 4, -512 }, false },
        { "zero", { LV2_ATOM__Long, 8, 0 }, false },
        { "2 bytes", { LV2_ATOM__Int, 2, 512 }, false },
        { "16 bytes", { LV2_ATOM__Long, 16, 512 }, false },
        { "a text", { LV2_ATOM__String, 4, 512 }, false },
        { "2^40 samples", { LV2_ATOM__Long, 8, int64_t (1) << 40 }, false },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        juce::String error;
        auto lv2 = Lv2Plugin::load (lv2Bundle(), 48000.0, testCase.option, error);
        ASSERT_EQ (lv2 != nullptr, testCase.loads) << error;
        // A refusal was expected here, as the assertion above has already compared the outcome
        // with the table.
        if (lv2 == nullptr)
            continue;

        // A whole block of that length passes through.
        const auto blockLength = (int) testCase.option.value;
        juce::AudioBuffer<float> audio (2, blockLength);
        for (int i = 0; i < blockLength; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.25f * std::sin (0.02f * float (i)));
        // run overwrites its buffer, so the input is copied first. The comparison allows no
        // tolerance, since an instance without a take must hand the samples on unchanged.
        const auto original = audio;
        lv2->run (audio, 0, blockLength);
        EXPECT_TRUE (identical (audio, original));
    }
}

TEST (Lv2Host, PresetsDeclaredForThePluginHaveNames)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    for (const auto& name : lv2->presetNames())
        EXPECT_TRUE (name.trim().isNotEmpty()) << "a preset without a name";
}

namespace
{
// If a parameter is reported more than once in a block, the later message wins, which is the value
// a host would end up showing.
std::map<juce::String, float> valuesIn (const std::vector<lv2test::ParameterMessage>& messages)
{
    std::map<juce::String, float> values;
    for (const auto& message : messages)
        values[message.parameterId] = message.value;
    return values;
}

// Sends the request, runs one silent block and reads what came out of it. An empty id asks for all
// parameters. The result holds whatever values the block reported, so changes still waiting to be
// sent would appear among the answers.
std::map<juce::String, float> answerTo (Lv2Plugin& lv2, const juce::String& parameterId = {})
{
    lv2.sendPatchGet (parameterId);
    juce::AudioBuffer<float> block (2, hostedTake::blockSize);
    block.clear();
    lv2.run (block, 0, hostedTake::blockSize);
    return valuesIn (lv2.parameterMessages());
}
} // namespace

TEST (Lv2Host, AnswersPatchGetWithTheCurrentValuesInTheDescriptionsUnits)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);

    // Never touched: every parameter at the default its description declares, a choice as its index.
    const auto all = answerTo (*lv2);
    VesperineAudioProcessor processor;
    // With equal counts here and each id found once below, the answer can hold neither a missing
    // nor an unknown parameter.
    ASSERT_EQ (all.size(), (size_t) processor.getParameters().size());
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        SCOPED_TRACE (id);
        ASSERT_EQ (all.count (id), 1u);
        const auto declaredDefault = lv2->declared (id, LV2_CORE__default);
        ASSERT_TRUE (declaredDefault.has_value());
        EXPECT_FLOAT_EQ (all.at (id), *declaredDefault);
        EXPECT_GE (all.at (id), *lv2->declared (id, LV2_CORE__minimum));
        EXPECT_LE (all.at (id), *lv2->declared (id, LV2_CORE__maximum));
    }
    // These two pin the units: a choice travels as its index and a frequency in hertz, where a
    // normalised value would lie between 0 and 1.
    EXPECT_FLOAT_EQ (all.at (ParameterIds::swellNote), 2.0f); // "1/4"
    EXPECT_FLOAT_EQ (all.at (ParameterIds::highCutHz), 10000.0f);

    // A value the host set is not sent back to it, and is what it reads afterwards.
    lv2->sendPatchSet (ParameterIds::swellGainDb, -6.5f);
    lv2->sendPatchSet (ParameterIds::reverbType, 3.0f);
    juce::AudioBuffer<float> block (2, hostedTake::blockSize);
    block.clear();
    lv2->run (block, 0, hostedTake::blockSize);
    // An echo would show up in this very block, because it is the one that delivers both values.
    EXPECT_TRUE (lv2->parameterMessages().empty());
    using Values = std::map<juce::String, float>;
    // Comparing whole maps also fails if the reply names a second parameter. Both test values have
    // exact float forms, so plain equality is enough.
    EXPECT_EQ (answerTo (*lv2, ParameterIds::swellGainDb), (Values { { "swellGainDb", -6.5f } }));
    EXPECT_EQ (answerTo (*lv2, ParameterIds::reverbType), (Values { { "reverbType", 3.0f } }));
    EXPECT_TRUE (answerTo (*lv2, "noSuchParameter").empty());
}

TEST (Lv2Host, ValuesThePluginChangesItselfReachTheHost)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    VesperineAudioProcessor reference;
    ASSERT_TRUE (lv2->restoreState (hostedTake::makeStateWithTake (reference, 1)));

    juce::AudioBuffer<float> block (2, hostedTake::blockSize);
    block.clear();
    lv2->run (block, 0, hostedTake::blockSize);
    // A restore happens outside run, so the new values can leave on the output port no sooner than
    // the next block. A parameter that was not sent makes `at` throw, which fails the test.
    const auto sent = valuesIn (lv2->parameterMessages());
    EXPECT_FLOAT_EQ (sent.at (ParameterIds::gapMs), 100.0f);
    EXPECT_FLOAT_EQ (sent.at (ParameterIds::mode), 1.0f);
    EXPECT_FLOAT_EQ (sent.at (ParameterIds::reverbTone), 30.0f);
}

TEST (Lv2Host, RunsWithoutAllocatingWhileItFollowsTheTransportAndAnswersTheHost)
{
    if (! allocationAudit::isCounting())
        GTEST_SKIP() << "this build's sanitizer brings its own allocation operators";
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    juce::AudioBuffer<float> block (2, hostedTake::blockSize);
    block.clear();
    // One block runs before counting starts, so that work done once on the first run is not
    // charged to the loop.
    lv2->run (block, 0, hostedTake::blockSize);

    int allocations = 0;
    for (int i = 0; i < 16; ++i)
    {
        // The messages are written before the audit begins, because building their URIs and
        // mapping them may allocate on the host's side. The later value change arrives in a block
        // of its own, apart from the first block's position and query.
        if (i == 0)
        {
            lv2->sendPosition ({ 48000 });
            lv2->sendPatchGet();
        }
        if (i == 8)
            lv2->sendPatchSet (ParameterIds::swellGainDb, -3.0f);
        allocationAudit::reset();
        {
            // The scope also covers the host's own part of run, which works in buffers sized at
            // load and so adds nothing to the count.
            const allocationAudit::Scope audited;
            lv2->run (block, 0, hostedTake::blockSize);
        }
        allocations += allocationAudit::allocations();
    }
    EXPECT_EQ (allocations, 0) << allocationAudit::describeCallers();
}


// "Live" in the LV2: a project saved in "Live" restores its lookahead onto the latency port, and an
// offline bounce (the host free-wheeling) gives the stem tool's stem with swells that much later.
TEST (Lv2Host, LiveReportsItsLookaheadOnTheLatencyPortAndPlaysTheStemToolsSwells)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    VesperineAudioProcessor reference;
    juce::MemoryBlock saved;
    reference.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("captureScope", "live");
    juce::MemoryBlock live;
    juce::AudioProcessor::copyXmlToBinary (*xml, live);

    const auto stem = EngineHarness::makeThreeWords (hostedTake::rate);
    lv2->setControl ("freeWheeling", 1.0f);
    juce::AudioBuffer<float> audio (2, hostedTake::blockSize);
    audio.clear();
    lv2->run (audio, 0, hostedTake::blockSize);
    ASSERT_TRUE (lv2->restoreState (live));
    // The latency is an output control port, so the restored value can be read only after another
    // block has run. The expected 312000 samples are 6.5 s at 48000 Hz.
    lv2->run (audio, 0, hostedTake::blockSize);
    const int latency = (int) lv2->control ("latency");
    EXPECT_EQ (latency, 312000);

    // From timeline 0, the position sent once as jalv sends it.
    juce::AudioBuffer<float> stream (2, stem.getNumSamples() + latency);
    stream.clear();
    for (int c = 0; c < 2; ++c)
        stream.copyFrom (c, 0, stem, c, 0, stem.getNumSamples());
    lv2test::TransportPosition position;
    lv2->sendPosition (position);
    for (int start = 0; start < stream.getNumSamples(); start += hostedTake::blockSize)
        lv2->run (stream, start, juce::jmin (hostedTake::blockSize, stream.getNumSamples() - start));
    juce::AudioBuffer<float> output (2, stem.getNumSamples());
    // Skipping the first `latency` samples lines the result up with the stem: output sample 0 is
    // stream sample 312000.
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, 0, stream, c, latency, stem.getNumSamples());
    EXPECT_LE (stemTool::largestDifference (output, stemTool::withSwells (stem, hostedTake::rate, reference.parameters)),
               1.0e-5f);
}
#endif
