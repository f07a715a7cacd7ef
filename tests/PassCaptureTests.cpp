// The whole-pass capture: every phrase of a pass found, kept and rendered as the stem tool does it.
#include "SpokenStem.h"
#include "TakeFixtures.h"
#include "render/PhraseFinder.h"
#include "render/PhraseRender.h"

#include "engine/playback/PassSwellSet.h"
#include "engine/render/PassSwells.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>
#if ! JUCE_WINDOWS
 #include "AllocationAudit.h"
#endif

using namespace vesperine::render;

namespace
{
// Reads the settings from a freshly made processor, so the tests follow the plug-in's current
// parameter defaults.
PhraseSettings defaultSettings()
{
    VesperineAudioProcessor processor;
    return phraseSettingsFrom (processor.parameters, 120.0);
}

// Sensitivity and body come from the same render settings the stem tool gets; with other values
// the two could find or keep different phrases. The 1.0 is the minimum gap in seconds, and slots
// limits how many phrases fit.
PassSettings passSettingsFor (double sampleRate, int channels, const RenderSettings& render, int slots = maxPassPhrases)
{
    return { sampleRate, channels, render.sensitivity, render.bodySec, 1.0, slots };
}

// Plays audio[from, to) into the recorder as a host does, in blocks of blockSize from timeline sample `at`.
void play (PassRecorder& pass, const juce::AudioBuffer<float>& audio, int from, int to, int64_t at, int blockSize = 480)
{
    // Feed and timeline advance together, so the recorder sees an unbroken timeline within one
    // call. The last block is shortened to what is left: 1000 samples arrive as 480, 480 and 40.
    juce::AudioBuffer<float> block (audio.getNumChannels(), blockSize);
    for (int fed = from; fed < to; fed += blockSize, at += blockSize)
    {
        const int count = juce::jmin (blockSize, to - fed);
        // The last argument keeps the existing memory when the block shrinks.
        block.setSize (audio.getNumChannels(), count, false, false, true);
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, audio, channel, fed, count);
        pass.recordBlock (block, at, true, true);
    }
}

// Every phrase of the pass against the stem tool's own run over the same stem: the same start, the
// same kept take, the same swell at the same place on the timeline.
void expectSameAsTheStemTool (const PassRecorder& pass, const juce::AudioBuffer<float>& stem, int stemLength,
                              double sampleRate, const PhraseSettings& settings, int64_t timelineStart = 0)
{
    // Searches only the first stemLength samples, so a pass that ended early can be compared with
    // a stem cut at the same place. The gap is taken from the pass itself, as some tests change
    // it.
    const auto starts =
        findPhrases (stem, stemLength, sampleRate, settings.render.sensitivity, pass.getSettings().minGapSec);
    // The counts must agree because the loop below indexes starts and swells by phrase number. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ (pass.numPhrases(), (int) starts.size());

    UserImpulses noUserImpulses;
    const auto swells = renderPassSwells (pass, settings.render, noUserImpulses);
    ASSERT_EQ (swells.size(), starts.size());
    PhraseRenderer tool (sampleRate, stem.getNumChannels(), settings, {});

    for (int i = 0; i < pass.numPhrases(); ++i)
    {
        SCOPED_TRACE ("phrase " + std::to_string (i + 1));
        const auto& phrase = pass.phrase (i);
        EXPECT_EQ (phrase.start.onset, starts[(size_t) i].onset);
        EXPECT_EQ (phrase.start.quietFrom, starts[(size_t) i].quietFrom);

        const auto expected = tool.render (stem, stemLength, phraseWindowStart (starts[(size_t) i], sampleRate));
        EXPECT_EQ (phrase.windowStart, expected.windowStart);
        // The tool's take may reach past the end of the stem, while the pass keeps only what it
        // heard. A window from 100000 with a take of 60000 in a stem of 150000 samples leaves
        // 50000.
        EXPECT_EQ (phrase.length, juce::jmin (expected.takeLength, stemLength - expected.windowStart));

        const auto& placed = swells[(size_t) i].placed;
        ASSERT_GT (expected.swellLength, 0);
        // The tool counts from the start of the stem and the pass from the start of the timeline.
        // With a timelineStart of 192000, an onset at 96000 in the stem is expected at 288000.
        EXPECT_EQ (placed.onset, timelineStart + expected.onset);
        EXPECT_EQ (placed.word, timelineStart + expected.word);
        EXPECT_EQ (placed.start, timelineStart + expected.swellStart);
        ASSERT_EQ (placed.length, expected.swellLength);

        // Keeps the largest difference over all channels and samples, so a mismatch gives one
        // failure per phrase and not one per sample. The tool's swell is read from swellSkipped
        // on, the placed one from 0.
        float worst = 0.0f;
        for (int channel = 0; channel < stem.getNumChannels(); ++channel)
            for (int s = 0; s < placed.length; ++s)
                worst = juce::jmax (worst, std::abs (swells[(size_t) i].swell.getSample (channel, s)
                                                     - tool.swell().getSample (channel, expected.swellSkipped + s)));
        // 1.0e-5 is 100 dB below full scale: room for rounding, but not for a swell shifted or
        // rendered differently.
        EXPECT_LE (worst, 1.0e-5f);
    }
}

// Tone bursts (a word each) over faint noise: onsets in seconds, each `length` long.
juce::AudioBuffer<float> bursts (double sampleRate, double seconds, std::initializer_list<double> onsets,
                                 double length = 0.4)
{
    // One channel only; tests that need two copy it to both.
    TakeBuilder builder (sampleRate, seconds, 1);
    builder.noise (0.002f);
    for (const double onset : onsets)
        builder.tone (onset, length, 220.0, 0.4f);
    return builder.buffer();
}
} // namespace

//==============================================================================
class PassOfASpokenStem : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (PassOfASpokenStem, KeepsEveryPhraseAndRendersItAsTheStemToolDoes)
{
    // If the synthesiser gave fewer phrases than there are texts, there is no complete stem to
    // compare, so the test is skipped and does not fail.
    if (spokenStem::spokenPhrases().size() != std::size (spokenStem::phraseTexts))
        GTEST_SKIP() << "espeak-ng is not available";

    const auto [rate, channels] = GetParam();
    const auto stem = spokenStem::makeSpokenStem (rate, channels);
    const int length = stem.audio.getNumSamples();
    const auto settings = defaultSettings();

    PassRecorder pass;
    pass.arm (passSettingsFor (rate, channels, settings.render));
    play (pass, stem.audio, 0, length, 0);
    // Stopping by hand finishes the pass, which the checks of state and endReason below rely on.
    pass.stop();

    ASSERT_EQ (pass.state.load(), PassRecorder::State::finished);
    EXPECT_EQ (pass.endReason.load(), PassEnd::stopped);
    EXPECT_EQ (pass.recordedSamples.load(), length);
    EXPECT_EQ (pass.phrasesFound.load(), (int) std::size (spokenStem::phraseTexts));
    // Adds up the phrases as if each had its own audio. Two phrases of 50000 samples that share
    // 10000 add up to 100000 but need only 90000 in storage.
    int kept = 0;
    for (int i = 0; i < pass.numPhrases(); ++i)
        kept += pass.phrase (i).length;
    EXPECT_LE (pass.getStorage().samplesUsed(), kept); // overlapping phrases share their audio
    expectSameAsTheStemTool (pass, stem.audio, length, rate, settings);
}

// Two rates times two channel counts: four runs.
INSTANTIATE_TEST_SUITE_P (RatesAndChannels, PassOfASpokenStem,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0), ::testing::Values (1, 2)));

// Played in place on the timeline, a pass's swells are what the stem tool writes as its swells file.
TEST (PassSwellSet, PlayedInPlaceGivesTheStemToolsSwells)
{
    if (spokenStem::spokenPhrases().size() != std::size (spokenStem::phraseTexts))
        GTEST_SKIP() << "espeak-ng is not available";

    constexpr double rate = 48000.0;
    const auto stem = spokenStem::makeSpokenStem (rate, 2);
    const int length = stem.audio.getNumSamples();
    const auto settings = defaultSettings();
    PassRecorder pass;
    pass.arm (passSettingsFor (rate, 2, settings.render));
    play (pass, stem.audio, 0, length, 0);
    pass.stop();
    UserImpulses noUserImpulses;
    PassSwellSet set;
    set.build (renderPassSwells (pass, settings.render, noUserImpulses), rate, settings.render.gapSec);
    ASSERT_EQ (set.size(), (int) std::size (spokenStem::phraseTexts));

    // The reference is built by adding every swell of the tool into silence, so swells that
    // overlap are summed, and the playback has to do the same.
    juce::AudioBuffer<float> expected (2, length);
    expected.clear();
    PhraseRenderer tool (rate, 2, settings, {});
    // The minimum gap of 1.0 has to equal the one in passSettingsFor, or the tool could find other
    // phrases than the pass.
    for (const auto& start : findPhrases (stem.audio, length, rate, settings.render.sensitivity, 1.0))
        tool.addSwellTo (expected, tool.render (stem.audio, length, phraseWindowStart (start, rate)));

    TimelinePlayback playback;
    playback.reset (settings.render.gapSec);
    TimelinePlayback::Block block;
    block.hasTimeline = true;
    block.mode = 1; // swells only
    block.gapSec = settings.render.gapSec;
    block.swellGain = settings.swellGain;
    juce::AudioBuffer<float> played (2, length);
    played.clear();
    for (int at = 0; at < length; at += 512)
    {
        // The view points into `played` at sample `at` and copies nothing, so each block is
        // written straight to its place. The last one is as short as the remainder.
        juce::AudioBuffer<float> view (played.getArrayOfWritePointers(), 2, at, juce::jmin (512, length - at));
        block.timelineSample = at;
        playback.play (view, block, set.getSources(), set.size());
    }

    float worst = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            worst = juce::jmax (worst, std::abs (played.getSample (channel, i) - expected.getSample (channel, i)));
    EXPECT_LE (worst, 1.0e-5f);
    // Two silent buffers would pass the comparison above, so the reference must contain something
    // audible.
    EXPECT_GT (expected.getMagnitude (0, length), 0.01f);
}

//==============================================================================
TEST (PassRecorder, WaitsForPlayAndPlacesPhrasesOnTheTimeline)
{
    constexpr double rate = 48000.0;
    const auto stem = bursts (rate, 16.0, { 2.0, 7.0, 13.0 }, 0.6); // no swell reaches the stem's start
    const auto settings = defaultSettings();
    // 4 * 48000 = 192000, so positions counted from the stem's start differ clearly from positions
    // on the timeline.
    const int64_t timelineStart = 4 * (int64_t) rate;

    PassRecorder pass;
    pass.arm (passSettingsFor (rate, 1, settings.render));
    juce::AudioBuffer<float> block (1, 480);
    block.clear();
    pass.recordBlock (block, 0, false, true); // the transport has not started yet
    EXPECT_EQ (pass.state.load(), PassRecorder::State::armed);

    play (pass, stem, 0, stem.getNumSamples(), timelineStart);
    EXPECT_EQ (pass.state.load(), PassRecorder::State::recording);
    // Sits exactly where the timeline would go on, so the stopped transport is the only reason
    // left for the pass to end.
    pass.recordBlock (block, timelineStart + stem.getNumSamples(), false, true);

    EXPECT_EQ (pass.endReason.load(), PassEnd::transportStopped);
    EXPECT_EQ (pass.timelineStart(), timelineStart);
    // The stem has 768000 samples, so the storage used must stay below 512000.
    EXPECT_LT (pass.getStorage().samplesUsed(), stem.getNumSamples() * 2 / 3); // the phrases, not the pass
    expectSameAsTheStemTool (pass, stem, stem.getNumSamples(), rate, settings, timelineStart);
}

TEST (PassRecorder, EndsWhenTheHostJumpsButNotForASmallDrift)
{
    constexpr double rate = 44100.0;
    const auto stem = bursts (rate, 6.0, { 0.5, 3.0 }); // the second phrase's capture is cut by the jump
    const auto settings = defaultSettings();
    // 3.3 * 44100 = 145530, which is 330 blocks of 441 samples. The second burst started 0.3 s
    // before, so its phrase is already found when the host jumps.
    const int half = (int) (3.3 * rate);

    // Pins the tolerance from both sides: resuming 16 samples late is still taken as drift, while
    // 17 samples early or a full second late ends the pass.
    const struct
    {
        int64_t resumeAt;
        PassEnd reason;
    } cases[] = {
        { half + 16, PassEnd::none },
        { half - 17, PassEnd::timelineJumped },
        { half + 44100, PassEnd::timelineJumped },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("resumed at " + std::to_string (c.resumeAt));
        PassRecorder pass;
        pass.arm (passSettingsFor (rate, 1, settings.render));
        play (pass, stem, 0, half, 0, 441);
        play (pass, stem, half, stem.getNumSamples(), c.resumeAt, 441);

        // The tolerated drift leaves the pass recording, and nothing stops it here, so only its
        // state and the number of phrases are checked.
        if (c.reason == PassEnd::none)
        {
            EXPECT_EQ (pass.state.load(), PassRecorder::State::recording);
            EXPECT_EQ (pass.phrasesFound.load(), 2);
            continue;
        }
        EXPECT_EQ (pass.endReason.load(), c.reason);
        // The block that arrives at the wrong position is not recorded; the count stays at the
        // samples before the jump.
        EXPECT_EQ (pass.recordedSamples.load(), half);
        ASSERT_EQ (pass.numPhrases(), 2);
        EXPECT_TRUE (pass.phrase (0).wholeTake);
        EXPECT_FALSE (pass.phrase (1).wholeTake);
        // Both are kept as the stem tool makes them from a stem that ends there.
        expectSameAsTheStemTool (pass, stem, half, rate, settings);
    }
}

TEST (PassRecorder, FullSlotsOrStorageStopTheRecordingAndKeepThePhrasesFound)
{
    constexpr double rate = 32000.0;
    const auto settings = defaultSettings();

    // Three words 4 s apart with room for two phrases.
    const auto three = bursts (rate, 12.0, { 1.0, 5.0, 9.0 });
    // A word, then after 60 ms a note held for half a minute: the note starts a phrase for the tracker
    // (minimum gap 50 ms), but its own capture never hears enough quiet to know its floor, so it
    // records on and fills the storage sized for two phrases.
    TakeBuilder held (rate, 36.0, 1);
    // The first tone ends at 0.8 s and the second runs from 0.86 s to 34.86 s, inside the 36 s of
    // the take.
    held.noise (0.002f).tone (0.5, 0.3, 220.0, 0.4f).tone (0.86, 34.0, 330.0, 0.4f);

    const struct
    {
        const char* name;
        const juce::AudioBuffer<float>* stem;
        double minGapSec;
        PassEnd reason;
        int phrases;
    } cases[] = {
        { "slots", &three, 1.0, PassEnd::phraseSlotsFull, 2 },
        { "storage", &held.buffer(), 0.05, PassEnd::storageFull, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PassRecorder pass;
        // Two slots for both cases, so the slots case runs out at its third word.
        auto passSettings = passSettingsFor (rate, 1, settings.render, 2);
        passSettings.minGapSec = c.minGapSec;
        pass.arm (passSettings);
        // Feeds the whole stem even though the pass finishes on the way; the blocks after that
        // must not add to what was recorded, which the check against the full length shows.
        play (pass, *c.stem, 0, c.stem->getNumSamples(), 0);

        ASSERT_EQ (pass.state.load(), PassRecorder::State::finished);
        EXPECT_EQ (pass.endReason.load(), c.reason);
        ASSERT_EQ (pass.numPhrases(), c.phrases);
        EXPECT_LT (pass.recordedSamples.load(), c.stem->getNumSamples());

        const auto& storage = pass.getStorage();
        const auto& last = pass.phrase (c.phrases - 1);
        // The last phrase has to lie within the part of the storage that was filled, also when the
        // recording was cut short.
        EXPECT_LE (last.storageOffset + last.length, storage.samplesUsed());
        if (c.reason == PassEnd::storageFull)
            EXPECT_EQ (storage.room(), 0);

        // The phrases kept are those of a stem that ends where the recording stopped (before the
        // sample that found a phrase with no slot left).
        const int heard = pass.recordedSamples.load() - (c.reason == PassEnd::phraseSlotsFull ? 1 : 0);
        expectSameAsTheStemTool (pass, *c.stem, heard, rate, settings);
    }
}

TEST (PassRecorder, StopsAfterTwentyMinutes)
{
    constexpr double rate = 8000.0;
    PassRecorder pass;
    pass.arm ({ rate, 1, 0.5, 1.2, 1.0, maxPassPhrases });
    juce::AudioBuffer<float> block (1, 4000);
    block.clear();
    int64_t at = 0;
    // The body runs first because the pass is only armed until its first block; a test at the top
    // would end the loop at once.
    do
    {
        pass.recordBlock (block, at, true, true);
        at += block.getNumSamples();
    } while (pass.state.load() == PassRecorder::State::recording);
    EXPECT_EQ (pass.endReason.load(), PassEnd::timeLimit);
    // 20 * 60 * 8000 = 9600000 samples, or 2400 blocks of 4000, so the limit falls on the edge of
    // a block.
    EXPECT_EQ (pass.recordedSamples.load(), (int) (20 * 60 * rate));
    EXPECT_EQ (pass.numPhrases(), 0);
}

// The allocation audit counts through this program's own operators, which the Windows build leaves out.
#if ! JUCE_WINDOWS
TEST (PassRecorder, RecordingDoesNotAllocate)
{
    if (! allocationAudit::isCounting())
        GTEST_SKIP() << "this build's sanitizer brings its own allocation operators";

    constexpr double rate = 48000.0;
    const auto stem = bursts (rate, 8.0, { 1.0, 2.0, 3.5, 6.0 });
    PassRecorder pass;
    // Arming and the block buffer come before the audit starts, so the memory they take is not
    // counted. The gap of 0.5 s is shorter than the 0.6 s between the end of the first burst and
    // the second, and all four are expected as phrases.
    pass.arm ({ rate, 2, 0.5, 1.2, 0.5, maxPassPhrases });
    juce::AudioBuffer<float> block (2, 512);

    allocationAudit::reset();
    {
        // Counts only while in scope, which covers recording and stop but not the checks below,
        // since those may allocate.
        allocationAudit::Scope audit;
        // Feeds whole blocks only; 8 s at 48 kHz is 384000 samples, exactly 750 blocks of 512, so
        // nothing is left out.
        for (int fed = 0; fed + 512 <= stem.getNumSamples(); fed += 512)
        {
            block.copyFrom (0, 0, stem, 0, fed, 512);
            block.copyFrom (1, 0, stem, 0, fed, 512);
            pass.recordBlock (block, fed, true, true);
        }
        pass.stop();
    }
    EXPECT_EQ (pass.numPhrases(), 4);
    EXPECT_EQ (allocationAudit::allocations(), 0) << allocationAudit::describeCallers();
    EXPECT_EQ (allocationAudit::frees(), 0);
}
#endif
