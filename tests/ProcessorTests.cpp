/*
 * Checks the processor as a host sees it, from its parameter table and bus layouts to the audio it
 * passes through, and checks the functions that turn raw parameter values and play head data into
 * engine settings. Many of the cases are tables of inputs and expected results walked by a loop.
 * The tests of tempo and synced length set up a scripted play head, run a block, and then read the
 * state of the processor or its engine, so the block must come before the reading. No processor is
 * shared between tests.
 */
#include "EngineTestSeam.h"
#include "../tools/host/PluginHost.h"
#include "processor/ParameterLayout.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One row of the expected parameter table. Which columns count depends on the parameter's kind: a
// float parameter uses range, default and label, a choice parameter uses the choices and their
// default index, and a toggle uses only id and name.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float start, end, step, skew, defaultValue;
    const char* label;
    std::vector<const char*> choices;
    // Read only for choice parameters. The toggle rows hold -1 here, but no check looks at it.
    int defaultIndex;
};

// Row order matters, because the table test compares row N with parameter N of the processor.
// Inserting or moving a parameter means doing the same here.
const std::vector<ExpectedParameter> expectedParameters {
    { "sensitivity", "Sensitivity", 0, 100, 1, 1.0f, 50, "%", {}, 0 },
    { "swellMs", "Length", 50, 12000, 1, 0.5f, 1500, "ms", {}, 0 },
    { "swellSync", "Swell Sync", 0, 0, 0, 0, 0, "", { "ms", "Beat" }, 0 },
    { "swellNote", "Swell Note", 0, 0, 0, 0, 0, "", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 2 },
    { "reverbType", "Reverb Type", 0, 0, 0, 0, 0, "", { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" }, 0 },
    { "preDelayMs", "Pre-Delay", 0, 200, 1, 1.0f, 0, "ms", {}, 0 },
    { "decaySec", "Decay", 0.1f, 10, 0.01f, 0.5f, 2.0f, "s", {}, 0 },
    { "reverbTone", "Tone", -100, 100, 1, 1.0f, 0, "%", {}, 0 },
    { "srcMs", "Body", 50, 4000, 1, 0.5f, 1200, "ms", {}, 0 },
    { "lowCutOn", "Low Cut", 0, 0, 0, 0, 0, "", {}, -1 },
    { "lowCutHz", "Low Cut Freq.", 20, 500, 1, 0.4f, 100, "Hz", {}, 0 },
    { "lowCutSlope", "Low Cut Slope", 0, 0, 0, 0, 0, "", { "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" }, 1 },
    { "highCutOn", "High Cut", 0, 0, 0, 0, 0, "", {}, -1 },
    { "highCutHz", "High Cut Freq.", 2000, 20000, 1, 0.4f, 10000, "Hz", {}, 0 },
    { "highCutSlope", "High Cut Slope", 0, 0, 0, 0, 0, "", { "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" }, 1 },
    { "gapMs", "Gap", -500, 200, 1, 1.0f, 0, "ms", {}, 0 },
    { "fadeShape", "Fade", 0, 0, 0, 0, 0, "", { "Linear", "Exponential", "S-Curve" }, 0 },
    { "offsetMs", "Start", -400, 400, 1, 1.0f, 0, "ms", {}, 0 },
    { "mode", "Mode", 0, 0, 0, 0, 0, "", { "Swell + Word", "Swell Only" }, 0 },
    { "swellGainDb", "Level", -24, 12, 0.1f, 1.0f, 0, "dB", {}, 0 },
};

juce::AudioBuffer<float> makeTone (int channels, int samples, float frequencyPerSample = 0.01f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.5f * std::sin (float (i) * frequencyPerSample * float (c + 1)));
    return buffer;
}

// Takes the value in the parameter's own unit, such as milliseconds or a choice index, and
// converts it to the 0 to 1 range that setValueNotifyingHost expects. The id must exist, as the
// looked-up pointer is used unchecked.
void setParameter (VesperineAudioProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

// Sends silence through processBlock, for tests that read the state left behind and not the audio.
void runOneBlock (VesperineAudioProcessor& processor, int samples = 64)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (Processor, ParameterTableMatchesTheProduct)
{
    VesperineAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // A wrong count ends the test here, because the loop below uses the row number as an index
    // into the processor's list.
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size());

    for (size_t index = 0; index < expectedParameters.size(); ++index)
    {
        const auto& row = expectedParameters[index];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        // The limit of 100 characters is longer than the names in the table, so none is cut before
        // the comparison.
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 1);

        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (withId))
        {
            EXPECT_FLOAT_EQ (floatParameter->range.start, row.start);
            EXPECT_FLOAT_EQ (floatParameter->range.end, row.end);
            EXPECT_FLOAT_EQ (floatParameter->range.interval, row.step);
            EXPECT_FLOAT_EQ (floatParameter->range.skew, row.skew);
            // Range, step and skew could all match while a symmetric skew still mapped values
            // differently, by bending both halves around the centre.
            EXPECT_FALSE (floatParameter->range.symmetricSkew);
            EXPECT_FLOAT_EQ (floatParameter->get(), row.defaultValue);
            EXPECT_EQ (floatParameter->getLabel(), row.label);
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (withId))
        {
            // Fatal on a mismatch, since the loop indexes the parameter's choices by the row's
            // count. The texts are compared in order because a choice is stored as its index.
            ASSERT_EQ (choice->choices.size(), (int) row.choices.size());
            for (size_t i = 0; i < row.choices.size(); ++i)
                EXPECT_EQ (choice->choices[(int) i], row.choices[i]);
            EXPECT_EQ (choice->getIndex(), row.defaultIndex);
        }
        else
        {
            // Whatever is neither float nor choice must be a toggle, and toggles must start
            // switched off.
            auto* toggle = dynamic_cast<juce::AudioParameterBool*> (withId);
            ASSERT_NE (toggle, nullptr);
            EXPECT_FALSE (toggle->get());
        }
    }
}

// The number of decimals follows the parameter's step: 0.01 for the decay gives "2.00", 0.1 for
// the level gives "-24.0", and a step of 1 gives "1500" with no decimals.
TEST (Processor, ValueTextsUseTheStepsDecimals)
{
    VesperineAudioProcessor processor;
    const auto text = [&processor] (const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->getText (parameter->convertTo0to1 (realValue), 64);
    };
    EXPECT_EQ (text ("decaySec", 2.0f), "2.00");
    EXPECT_EQ (text ("swellGainDb", -24.0f), "-24.0");
    EXPECT_EQ (text ("swellMs", 1500.0f), "1500");
    EXPECT_EQ (text ("swellSync", 1.0f), "Beat");
    EXPECT_EQ (text ("lowCutOn", 1.0f), "On");
}

TEST (Processor, IdentityProgramsTailAndLatency)
{
    VesperineAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vesperine");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // Selecting a program that does not exist and renaming the only one must both leave the
    // reported program state as it was.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    processor.prepareToPlay (48000.0, 512);
    // Offline mode is switched on, off and on again so that both directions are covered. The
    // engine has to follow each switch, while the latency reported to the host stays at 0.
    for (bool offline : { true, false, true })
    {
        processor.setNonRealtime (offline);
        EXPECT_EQ (processor.getLatencySamples(), 0);
        EXPECT_EQ (SwellEngineTestSeam::isOffline (processor.engine), offline);
    }
}

// Equal input and output is not enough to be accepted: 5.1 to 5.1 is refused. Mono may widen to
// stereo, but stereo may not shrink to mono, and a disabled input or output is refused.
TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },      { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    VesperineAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST (SettingsSnapshot, ClampsTestTheLowerBoundFirst)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (clampLowerFirst (-5.0, 0.0, 1.0), 0.0);
    EXPECT_EQ (clampLowerFirst (5.0, 0.0, 1.0), 1.0);
    EXPECT_EQ (clampLowerFirst (0.25, 0.0, 1.0), 0.25);
    // NaN compares false with both bounds, so the result depends on how the clamp is written. It
    // must come out as the upper bound, a finite number.
    EXPECT_EQ (clampLowerFirst (nan, 0.0, 1.0), 1.0);
    EXPECT_EQ (clampLowerFirst (3.0, 2.0, 1.0), 1.0); // reversed bounds: the upper bound wins
    // 0.0 lies below the lower bound and gives 2.0, although that exceeds the upper bound of 1.0.
    // The result of the lower test is therefore not tested again, which a clamp that applies both
    // bounds in turn would get wrong.
    EXPECT_EQ (clampLowerFirst (0.0, 2.0, 1.0), 2.0);
    EXPECT_EQ (truncateAndClamp (2.9, 0, 5), 2);
    EXPECT_EQ (truncateAndClamp (-0.7, 0, 5), 0);
    EXPECT_EQ (truncateAndClamp (9.0, 0, 5), 5);
}

TEST (SettingsSnapshot, ConvertsAndClampsEveryField)
{
    // One conversion check: `set` changes a single raw field and `get` reads the matching engine
    // setting back as a double, so fields of different types fit one table.
    struct Case
    {
        const char* what;
        std::function<void (RawParameterValues&)> set;
        std::function<double (const SwellSettings&)> get;
        double expected;
    };
    // Raw values arrive in parameter units and leave as fractions, seconds, indexes or linear
    // gain: 75 % becomes 0.75 and 150 ms becomes 0.15 s. Several inputs lie outside the
    // parameter's range to show that the snapshot clamps by itself, as when 900 ms becomes 0.2 s.
    // Its bounds need not equal the parameter's: the high cut stops at 1000 Hz here, though its
    // parameter starts at 2000. A toggle counts as on only above 0.5.
    const std::vector<Case> cases {
        { "sensitivity", [] (auto& r) { r.sensitivity = 75; }, [] (auto& s) { return s.sensitivity.load(); }, 0.75 },
        { "sensitivity high", [] (auto& r) { r.sensitivity = 250; }, [] (auto& s) { return s.sensitivity.load(); }, 1.0 },
        { "reverbType", [] (auto& r) { r.reverbType = 4.9f; }, [] (auto& s) { return s.reverbType.load(); }, 4 },
        { "reverbType high", [] (auto& r) { r.reverbType = 9; }, [] (auto& s) { return s.reverbType.load(); }, 5 },
        { "preDelay", [] (auto& r) { r.preDelayMs = 150; }, [] (auto& s) { return s.preDelaySec.load(); }, 0.15 },
        { "preDelay high", [] (auto& r) { r.preDelayMs = 900; }, [] (auto& s) { return s.preDelaySec.load(); }, 0.2 },
        { "decay low", [] (auto& r) { r.decaySec = 0.0f; }, [] (auto& s) { return s.decaySec.load(); }, 0.1 },
        { "tone", [] (auto& r) { r.reverbTone = -50; }, [] (auto& s) { return s.tone.load(); }, -0.5 },
        { "body", [] (auto& r) { r.srcMs = 10; }, [] (auto& s) { return s.bodySec.load(); }, 0.05 },
        { "lowCutOn", [] (auto& r) { r.lowCutOn = 0.6f; }, [] (auto& s) { return s.lowCutOn.load() ? 1 : 0; }, 1 },
        { "lowCutOn half", [] (auto& r) { r.lowCutOn = 0.5f; }, [] (auto& s) { return s.lowCutOn.load() ? 1 : 0; }, 0 },
        { "lowCutHz", [] (auto& r) { r.lowCutHz = 5; }, [] (auto& s) { return s.lowCutHz.load(); }, 20 },
        { "lowCutSlope", [] (auto& r) { r.lowCutSlope = 2; }, [] (auto& s) { return s.lowCutSlope.load(); }, 2 },
        { "highCutHz", [] (auto& r) { r.highCutHz = 500; }, [] (auto& s) { return s.highCutHz.load(); }, 1000 },
        { "highCutSlope", [] (auto& r) { r.highCutSlope = 7; }, [] (auto& s) { return s.highCutSlope.load(); }, 2 },
        { "gap", [] (auto& r) { r.gapMs = -800; }, [] (auto& s) { return s.gapSec.load(); }, -0.5 },
        { "gap high", [] (auto& r) { r.gapMs = 300; }, [] (auto& s) { return s.gapSec.load(); }, 0.2 },
        { "fade", [] (auto& r) { r.fadeShape = 1; }, [] (auto& s) { return s.fadeShape.load(); }, 1 },
        { "offset", [] (auto& r) { r.offsetMs = -400; }, [] (auto& s) { return s.offsetSec.load(); }, -0.4 },
        { "mode", [] (auto& r) { r.mode = 1; }, [] (auto& s) { return s.mode.load(); }, 1 },
        { "gain -24 dB", [] (auto& r) { r.swellGainDb = -24; }, [] (auto& s) { return s.swellGain.load(); },
          0.0630957 },
        { "gain 0 dB", [] (auto& r) { r.swellGainDb = 0; }, [] (auto& s) { return s.swellGain.load(); }, 1.0 },
        { "gain -100 dB", [] (auto& r) { r.swellGainDb = -100; }, [] (auto& s) { return s.swellGain.load(); }, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Fresh raw values for every case keep one case's change from leaking into the next.
        RawParameterValues raw;
        c.set (raw);
        SwellSettings settings;
        writeSettingsSnapshot (raw, settings);
        // The tolerance absorbs float rounding yet still tells silence from a very low gain: -100
        // dB converted plainly is 0.00001, ten times the tolerance, so that case passes only if
        // the gain is cut to zero.
        EXPECT_NEAR (c.get (settings), c.expected, 1e-6) << c.what;
    }
}

TEST (SettingsSnapshot, SwellLengthInMillisecondsAndBeats)
{
    struct Case
    {
        float sync, note, ms;
        double bpm, expected;
    };
    // With sync 0 the milliseconds count, and 20 ms is raised to the minimum of 0.05 s. With sync
    // 1 the note index and tempo count: a 1/4 note at 120 BPM lasts 0.5 s, a 1/32 at 300 BPM would
    // last 0.025 s and is raised to 0.05, and a whole note at 10 BPM would last 24 s but gives 12.
    const Case cases[] = {
        { 0, 2, 1500, 120, 1.5 },   { 0, 2, 20, 120, 0.05 },  { 1, 5, 1500, 300, 0.05 },
        { 1, 0, 1500, 10, 12.0 },   { 1, 2, 1500, 120, 0.5 }, { 1, 1, 1500, 60, 2.0 },
        { 1, 9, 1500, 120, 0.0625 }, // note index clamps to "1/32"
    };
    for (const auto& c : cases)
        EXPECT_NEAR (swellLengthSeconds (c.sync, c.note, c.ms, c.bpm), c.expected, 1e-12)
            << c.sync << " " << c.note << " " << c.bpm;
}

TEST (SettingsSnapshot, BarPositionBefore)
{
    struct Case
    {
        double time, bpm;
        int numerator, denominator;
        bool valid;
        int bar;
        double start;
    };
    // The result is the bar before the one that holds the time. In 4/4 at 120 BPM a bar lasts 2 s,
    // so 5.0 s falls in bar 2 and gives bar 1, starting at 2.0 s. In the first bar there is none
    // before, so 1.0 s gives bar 0. Invalid results still carry bar 0 and start 0.
    const Case cases[] = {
        { 1.0, 120, 4, 4, true, 0, 0.0 },     { 3.0, 120, 4, 4, true, 0, 0.0 }, { 5.0, 120, 4, 4, true, 1, 2.0 },
        { 9.0, 120, 4, 4, true, 3, 6.0 },     { -1.0, 120, 4, 4, false, 0, 0.0 },
        { 5.0, 120000, 4, 4, false, 0, 0.0 }, // a bar of 0.008 s is too short
        { 5.0, 120, 6, 8, true, 2, 3.0 },     // 6/8: bars of 1.5 s
    };
    for (const auto& c : cases)
    {
        const auto result = barPositionBefore (c.time, 48000.0, c.bpm, c.numerator, c.denominator);
        EXPECT_EQ (result.valid, c.valid) << c.time;
        EXPECT_EQ (result.barIndex, c.bar) << c.time;
        EXPECT_NEAR (result.startSec, c.start, 1e-9) << c.time;
    }
}

TEST (HostFacts, WithoutPlayHeadPositionTempoOrSignature)
{
    // Locals are destroyed in reverse order, so the play head outlives the processor that keeps a
    // raw pointer to it.
    vesperine::host::ScriptedPlayHead playHead;
    VesperineAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    // No play head is attached yet, so this block must fall back to 120 BPM and 4/4.
    runOneBlock (processor);
    EXPECT_EQ (processor.bpm.load(), 120.0);
    EXPECT_EQ (processor.timeSigNumerator.load(), 4);

    processor.setPlayHead (&playHead);
    playHead.bpm = 90.0;
    playHead.numerator = 7;
    playHead.denominator = 8;
    runOneBlock (processor);
    EXPECT_EQ (processor.bpm.load(), 90.0);
    EXPECT_EQ (processor.timeSigNumerator.load(), 7);
    EXPECT_EQ (processor.timeSigDenominator.load(), 8);

    playHead.hasPosition = false; // tempo falls back, the signature keeps its last value
    runOneBlock (processor);
    EXPECT_EQ (processor.bpm.load(), 120.0);
    EXPECT_EQ (processor.timeSigNumerator.load(), 7);

    // A position is present again, but with zeros for tempo and signature. Unlike a missing
    // position, which keeps the last signature of 7/8, zeros reset it to 4/4.
    playHead.hasPosition = true;
    playHead.bpm = 0.0;
    playHead.numerator = 0;
    playHead.denominator = 0;
    runOneBlock (processor);
    EXPECT_EQ (processor.bpm.load(), 120.0);
    EXPECT_EQ (processor.timeSigNumerator.load(), 4);
    EXPECT_EQ (processor.timeSigDenominator.load(), 4);
    processor.setPlayHead (nullptr);
}

TEST (HostFacts, ReadFromThePlayHead)
{
    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = 123456;
    playHead.isPlaying = false;
    // The last two arguments are the signature to fall back on. The play head is stopped here, yet
    // the timeline position must still be reported.
    auto facts = readHostFacts (&playHead, 3, 4);
    EXPECT_TRUE (facts.hasTimeline);
    EXPECT_FALSE (facts.isPlaying);
    EXPECT_EQ (facts.timelineSample, 123456);

    // With no play head the facts are empty, except that the signature passed in comes back.
    facts = readHostFacts (nullptr, 3, 4);
    EXPECT_FALSE (facts.hasTimeline);
    EXPECT_FALSE (facts.isPlaying);
    EXPECT_EQ (facts.timelineSample, 0);
    EXPECT_EQ (facts.timeSigNumerator, 3);
}

TEST (Processor, BeatSyncedLengthReachesTheEngine)
{
    vesperine::host::ScriptedPlayHead playHead;
    playHead.bpm = 120.0;
    VesperineAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);
    setParameter (processor, "swellSync", 1.0f);
    setParameter (processor, "swellNote", 2.0f);
    runOneBlock (processor);
    // Note index 2 is "1/4", which lasts 0.5 s at 120 BPM. If sync were ignored, the default
    // length of 1500 ms would give 1.5 s.
    EXPECT_NEAR (processor.engine.getSettings().swellLengthSec.load(), 0.5, 1e-12);
    processor.setPlayHead (nullptr);
}

TEST (Processor, MonoInputFansOutToStereo)
{
    VesperineAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (48000.0, 256);

    auto buffer = makeTone (2, 256);
    // processBlock works in place, so the buffer needs both output channels although only the
    // first carries input. Silencing the second proves that its later content was copied from the
    // first.
    buffer.clear (1, 0, 256);
    const auto input = makeTone (1, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        // Compared without tolerance, because the input has to come through bit for bit.
        EXPECT_EQ (buffer.getSample (0, i), input.getSample (0, i));
        EXPECT_EQ (buffer.getSample (1, i), input.getSample (0, i));
    }
}

TEST (Processor, PassesAudioAtEveryBlockSizeAndBeforePreparation)
{
    VesperineAudioProcessor processor;
    juce::MidiBuffer midi;

    auto early = makeTone (2, 300);
    const auto earlyCopy = early;
    processor.processBlock (early, midi); // before prepareToPlay
    // Before preparation only the peak level is compared, not each sample.
    EXPECT_EQ (early.getMagnitude (0, 300), earlyCopy.getMagnitude (0, 300));

    processor.prepareToPlay (48000.0, 512);
    // The same processor takes all these sizes after a single prepareToPlay, as a host may vary
    // its block length while running.
    for (int size : { 1, 2, 64, 480, 512, 4096, 8192 }) // 4096 and 8192 are longer than prepared
    {
        auto block = makeTone (2, size);
        const auto original = block;
        processor.processBlock (block, midi);
        // ASSERT stops at the first wrong sample, which avoids thousands of failure messages for
        // one bad block.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_EQ (block.getSample (c, i), original.getSample (c, i)) << "block size " << size;
    }
}
