/*
 * Plays synthetic signals into a CaptureRecorder block by block and checks which samples it
 * stores, where on the timeline the take starts and when it ends by itself. makeTake() joins
 * Segments into one signal, SimulatedHost cuts that into blocks and moves the timeline position
 * along, and the tests then read the recorder's buffer, counters and state. A take has to be armed
 * before each run, since a finished recorder takes nothing more. The expected lengths are sample
 * counts at the test rate, so changing the rate, the default Body or the default sensitivity
 * invalidates them.
 */
#include "engine/capture/CaptureRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A low rate keeps 30-second takes quick: 5 ms = 40 samples, 15 ms = 120, 60 ms = 480.
constexpr double testRate = 8000.0;
constexpr int loudRunSamples = 120;

// Samples recorded after the end of the 15 ms loud run: Body + 50 ms + 300 ms.
int recordAfterWord (double bodySec)
{
    // For a Body of 0.2 s this is 1600 + 400 + 2400 = 4400 samples, for 1.0 s it is 10800.
    return (int) (bodySec * testRate) + 400 + 2400;
}

// One stretch of a test take. Noise ignores both levels; the other shapes move linearly from level
// to endLevel, so equal values mean a steady one.
struct Segment
{
    enum class Shape
    {
        noise,
        square,
        sine
    };

    Shape shape;
    double seconds;
    float level = 0.0f;
    float endLevel = 0.0f;

    static Segment noise (double seconds) { return { Shape::noise, seconds }; }
    static Segment square (double seconds, float level) { return { Shape::square, seconds, level, level }; }
    static Segment sine (double seconds, float level) { return { Shape::sine, seconds, level, level }; }
    // A ramp is a square wave whose two levels differ, so its loudness grows smoothly without a
    // sine's dips towards zero.
    static Segment ramp (double seconds, float from, float to) { return { Shape::square, seconds, from, to }; }
};

// Test takes: a faint noise floor (|x| about 0.0005), square-wave bursts whose level is steady
// sample by sample (or ramps linearly), and sine tones. Every channel carries the same signal.
juce::AudioBuffer<float> makeTake (const std::vector<Segment>& segments, int channels = 1)
{
    // Rounds each segment exactly as the fill loop below does. Rounding the summed seconds instead
    // could leave the buffer a sample short or long.
    int total = 0;
    for (const auto& segment : segments)
        total += (int) std::lround (segment.seconds * testRate);

    juce::AudioBuffer<float> take (channels, total);
    // The fixed seed gives the same noise in each run, so the points where the detector triggers
    // are repeatable.
    juce::Random random (7);
    int position = 0;

    for (const auto& segment : segments)
    {
        const int length = (int) std::lround (segment.seconds * testRate);

        for (int i = 0; i < length; ++i, ++position)
        {
            // A ramp from 0.1 to 0.9 over 5 s is at 0.5 after 20000 of its 40000 samples. Since i
            // stays below length, endLevel itself is not quite reached.
            const float level = segment.level + (segment.endLevel - segment.level) * (float) i / (float) length;
            float value = 0.0f;

            // The square changes sign every 10 samples, a 400 Hz tone at this rate, while its
            // absolute value stays at the level. An average over any window inside a burst is
            // therefore exact, unlike that of a sine.
            if (segment.shape == Segment::Shape::noise)
                value = (random.nextFloat() * 2.0f - 1.0f) * 0.001f;
            else if (segment.shape == Segment::Shape::square)
                value = (i / 10) % 2 == 0 ? level : -level;
            else
                value = level * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / testRate);

            for (int channel = 0; channel < channels; ++channel)
                take.setSample (channel, position, value);
        }
    }

    return take;
}

// Feeds a recorder the way a host's audio callback does: consecutive blocks, with the timeline
// position advancing while the transport plays.
struct SimulatedHost
{
    // Keeps a reference to the recorder, which has to outlive the host. A new host starts with the
    // transport playing and a usable timeline.
    explicit SimulatedHost (CaptureRecorder& recorderToDrive, int64_t startPosition = 0)
        : recorder (recorderToDrive), position (startPosition)
    {
    }

    // Plays input[from, from + count) in blocks; returns true when a block finished the take.
    bool play (const juce::AudioBuffer<float>& input, int blockSize, int from = 0, int count = -1)
    {
        // A negative count means "to the end of the input".
        const int end = count < 0 ? input.getNumSamples() : from + count;

        for (int start = from; start < end; start += blockSize)
        {
            const int length = juce::jmin (blockSize, end - start);
            // The last argument reuses the storage when it is big enough. The old contents are not
            // kept or cleared, which is fine because the copy below fills the whole block.
            block.setSize (input.getNumChannels(), length, false, false, true);

            for (int channel = 0; channel < input.getNumChannels(); ++channel)
                block.copyFrom (channel, 0, input, channel, start, length);

            // The rest of the input is not played once a take has finished, so a following play()
            // would have to be told where to go on.
            if (playBlock (block))
                return true;
        }

        return false;
    }

    bool playBlock (const juce::AudioBuffer<float>& hostBlock)
    {
        // The recorder gets the position of the block's first sample, so the position may only
        // advance after this call.
        const auto result = recorder.recordBlock (hostBlock, position, playing, hasTimeline, bodySec, sensitivity);

        // A stopped transport repeats the same position block after block, as a host does.
        if (playing)
            position += hostBlock.getNumSamples();

        // The state is only sampled between blocks. A block long enough to hold both the word and
        // the stop point would pass over it, so only runs with small blocks can rely on this flag.
        if (recorder.getCaptureState() == CaptureState::finishing)
            sawFinishing = true;

        return result == CaptureRecorder::BlockResult::finished;
    }

    CaptureRecorder& recorder;
    int64_t position;
    bool playing = true;
    bool hasTimeline = true;
    double bodySec = 0.2;
    double sensitivity = 0.5;
    bool sawFinishing = false;
    juce::AudioBuffer<float> block;
};

::testing::AssertionResult captureMatches (const CaptureRecorder& recorder, int captureStart,
                                           const juce::AudioBuffer<float>& expected, int expectedStart, int count)
{
    // Walks the channels of the expected buffer, not those of the recorder, so a mono input can be
    // compared with a stereo capture. The comparison is exact: recording has to copy samples
    // without any change.
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < count; ++i)
            if (recorder.capture.getSample (channel, captureStart + i) != expected.getSample (channel, expectedStart + i))
                return ::testing::AssertionFailure() << "channel " << channel << " differs at take sample " << captureStart + i;

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult captureIsSilent (const CaptureRecorder& recorder, int start, int count)
{
    // Here all of the recorder's channels have to be zero. A count of 0 succeeds without reading a
    // sample, which the drift cases without a gap make use of.
    for (int channel = 0; channel < recorder.capture.getNumChannels(); ++channel)
        for (int i = start; i < start + count; ++i)
            if (recorder.capture.getSample (channel, i) != 0.0f)
                return ::testing::AssertionFailure() << "channel " << channel << " not silent at " << i;

    return ::testing::AssertionSuccess();
}

class CaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder reads the time through this function, so a test moves time by assigning
        // clockMs and does not have to wait.
        recorder.setClock ([this] { return clockMs; });
        recorder.prepare (1, testRate);
        arm();
    }

    // Clears the previous take first and then starts a new one. Tests that call prepare() again
    // arm again after it.
    void arm()
    {
        recorder.resetTake();
        recorder.startRecording();
    }

    // A burst after a noise floor, played until the recorder finishes by itself.
    void finishByWord()
    {
        // The burst starts at sample 2000 and the stop point lies near 2001 + 120 + 4400 = 6521,
        // well before the 18000 samples run out.
        const auto take = makeTake ({ Segment::noise (0.25), Segment::square (2.0, 0.3f) });
        SimulatedHost host (recorder);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE (host.play (take, 512));
    }

    uint32_t clockMs = 100000;
    // Has to stay above the recorder, which is constructed from it: members are initialised in the
    // order of their declaration.
    juce::AudioBuffer<float> take;
    CaptureRecorder recorder { take };
};

//==============================================================================
class CaptureBlockSizes : public CaptureTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (CaptureBlockSizes, TakeEqualsInputAndStartsAtFirstPosition)
{
    // SetUp() prepared one channel only, so the recorder is prepared for two and armed once more.
    recorder.prepare (2, testRate);
    arm();
    // A tone that is there from the first sample leaves the detector no quiet to measure a floor
    // from. No word is found, and the take runs on until it is stopped by hand.
    auto input = makeTake ({ Segment::sine (1.3, 0.5f) }, 2);
    input.applyGain (1, 0, input.getNumSamples(), -0.5f);  // different channels must stay apart

    SimulatedHost host (recorder, 12345);
    EXPECT_FALSE (host.play (input, GetParam()));

    // The start is the position of the first recorded block and does not move with the later ones.
    EXPECT_EQ (recorder.startTL.load(), 12345);
    EXPECT_EQ (recorder.recordedSamples.load(), input.getNumSamples());
    EXPECT_EQ (recorder.getCaptureState(), CaptureState::recording);
    EXPECT_TRUE (captureMatches (recorder, 0, input, 0, input.getNumSamples()));

    EXPECT_EQ (recorder.stopRecording(), input.getNumSamples());
    EXPECT_EQ (recorder.takeLength.load(), input.getNumSamples());
    EXPECT_EQ (recorder.getCaptureState(), CaptureState::ready);
    // Nothing is recording any more, so a second stop reports -1 instead of a length and can be
    // told apart from an empty take.
    EXPECT_EQ (recorder.stopRecording(), -1);
}

// The input has 10400 samples, which neither 512 nor 4096 divides. At 4096 the third and last
// block holds only 2208, so short final blocks are covered too.
INSTANTIATE_TEST_SUITE_P (Capture, CaptureBlockSizes, ::testing::Values (1, 64, 512, 4096));

TEST_F (CaptureTest, MonoInputLeavesExtraChannelsSilent)
{
    recorder.prepare (2, testRate);
    arm();
    const auto input = makeTake ({ Segment::sine (0.2, 0.5f) }, 1);

    SimulatedHost (recorder).play (input, 256);

    EXPECT_TRUE (captureMatches (recorder, 0, input, 0, input.getNumSamples()));
    // The capture has a second channel that the input does not; it has to hold zeros and not a
    // copy of the first.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (recorder.capture.getSample (1, i), 0.0f);
}

TEST_F (CaptureTest, StoppedTransportRecordsNothing)
{
    const auto input = makeTake ({ Segment::noise (0.5) });
    SimulatedHost host (recorder, 5000);
    // With a timeline present, blocks that arrive while the transport stands still are dropped.
    host.playing = false;

    host.play (input, 512);
    EXPECT_EQ (recorder.recordedSamples.load(), 0);

    // The position moves while nothing is recorded. The take has to start at 9000, where playing
    // began, and not at 5000, where the recorder was armed.
    host.position = 9000;
    host.playing = true;
    host.play (input, 512);
    EXPECT_EQ (recorder.startTL.load(), 9000);
    EXPECT_EQ (recorder.recordedSamples.load(), input.getNumSamples());
}

TEST_F (CaptureTest, HostWithoutPositionRecordsEveryBlock)
{
    const auto input = makeTake ({ Segment::noise (0.5) });
    SimulatedHost host (recorder, 777777);
    // Without a timeline the playing flag means nothing either, so blocks have to be recorded
    // although it is false.
    host.hasTimeline = false;
    host.playing = false;

    for (int start = 0; start < input.getNumSamples(); start += 400)
    {
        // The first three positions are 0, 67507 and 35011. With a timeline, the second would
        // count as a skip to fill with zeros and the third as a jump back.
        host.position = (start * 7919) % 100003;  // positions without meaning must not matter
        host.play (input, 400, start, 400);
    }

    EXPECT_EQ (recorder.startTL.load(), 0);
    EXPECT_EQ (recorder.recordedSamples.load(), input.getNumSamples());
    EXPECT_TRUE (captureMatches (recorder, 0, input, 0, input.getNumSamples()));
}

TEST_F (CaptureTest, SmallDriftIsIgnoredAndForwardSkipsAreFilledWithZeros)
{
    struct Case
    {
        int drift;
        int expectedGap;
    };

    // The tolerance ends at 16 samples in either direction. A drift of 16 is ignored and leaves
    // 2250 recorded samples, while a drift of 17 is filled and gives 2267.
    for (const auto& c : { Case { 100, 100 }, Case { 17, 17 }, Case { 16, 0 }, Case { -16, 0 } })
    {
        SCOPED_TRACE ("drift " + std::to_string (c.drift));
        arm();
        const auto input = makeTake ({ Segment::sine (0.5, 0.4f) });
        SimulatedHost host (recorder, 1000);

        // Eight whole blocks are recorded before the position is shifted, so the gap can only
        // appear at take sample 2000.
        host.play (input, 250, 0, 2000);
        host.position += c.drift;
        host.play (input, 250, 2000, 250);

        EXPECT_EQ (recorder.startTL.load(), 1000);
        EXPECT_EQ (recorder.recordedSamples.load(), 2250 + c.expectedGap);
        // The take is checked in three parts: the audio before the skip, the zeros in its place,
        // and the audio after it moved back by the gap.
        EXPECT_TRUE (captureMatches (recorder, 0, input, 0, 2000));
        EXPECT_TRUE (captureIsSilent (recorder, 2000, c.expectedGap));
        EXPECT_TRUE (captureMatches (recorder, 2000 + c.expectedGap, input, 2000, 250));
    }
}

// A skip shorter than the 5 ms averaging window: the window after the gap still holds loud
// samples from before it, and the detector must not lose track of them.
TEST_F (CaptureTest, ShortSkipDuringLoudPassageKeepsDetectorLevelTrue)
{
    // The loud part lasts 1600 samples, followed by half a second of noise and a burst at only a
    // fifth of the first level. That burst is found only if the measured level has fallen back to
    // the noise in between.
    const auto input = makeTake ({ Segment::square (0.2, 0.5f), Segment::noise (0.5), Segment::square (1.0, 0.1f) });
    SimulatedHost host (recorder);

    host.play (input, 100, 0, 1600);
    // 20 samples are more than the 16 that are ignored and fewer than the 40 of the averaging
    // window, so zeros are inserted while loud samples are still being averaged.
    host.position += 20;
    host.play (input, 100, 1600);

    EXPECT_TRUE (recorder.wordDetected.load());
}

TEST_F (CaptureTest, JumpBeforeWordRestartsAndAfterWordFinishes)
{
    struct Case
    {
        const char* name;
        bool wordFirst;
        int64_t jump;
    };

    // The buffer holds 30 s, so a skip of 40 s cannot be filled with zeros and is treated like a
    // jump back.
    const Case cases[] = { { "back 1 s before the word", false, -8000 },
                           { "past the buffer before the word", false, 40 * 8000 },
                           { "back 1 s after the word", true, -8000 },
                           { "past the buffer after the word", true, 40 * 8000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        arm();
        // Both inputs last 3600 samples. In the one with a word, the burst is recognised near
        // sample 2121, but the stop point near 6521 is not reached, so the take is still running
        // when the jump comes.
        const auto input = c.wordFirst ? makeTake ({ Segment::noise (0.25), Segment::square (0.2, 0.3f) })
                                       : makeTake ({ Segment::noise (0.45) });
        SimulatedHost host (recorder, 50000);
        ASSERT_FALSE (host.play (input, 200));
        ASSERT_EQ (recorder.wordDetected.load(), c.wordFirst);

        const int before = recorder.recordedSamples.load();
        const int64_t newPosition = host.position + c.jump;
        host.position = newPosition;
        juce::AudioBuffer<float> silence (1, 300);
        // A buffer flagged clear invites skipping the copy. After a restart the recorder still has
        // to write these zeros, because the start of its buffer holds the previous samples.
        silence.clear();  // flagged clear, as hosts pass silence

        const bool finished = host.playBlock (silence);

        if (c.wordFirst)
        {
            EXPECT_TRUE (finished);
            // The block after the jump is not part of the take: it ends with the last sample
            // before the jump and keeps its old start.
            EXPECT_EQ (recorder.takeLength.load(), before);
            EXPECT_EQ (recorder.startTL.load(), 50000);
            EXPECT_EQ (recorder.getCaptureState(), CaptureState::ready);
        }
        else
        {
            EXPECT_FALSE (finished);
            // Without a word there is nothing worth keeping, so the same recording begins again at
            // the new position, with this block as its first 300 samples.
            EXPECT_EQ (recorder.startTL.load(), newPosition);
            EXPECT_EQ (recorder.recordedSamples.load(), 300);
            EXPECT_TRUE (captureIsSilent (recorder, 0, 300));  // the old samples were overwritten
            EXPECT_EQ (recorder.getCaptureState(), CaptureState::recording);
        }
    }
}

TEST_F (CaptureTest, SilenceRunsUntilTheBufferIsFull)
{
    // 31 s are 248000 samples, more than the 240000 the buffer holds, and noise alone makes no
    // word. Only the full buffer can end this take.
    const auto input = makeTake ({ Segment::noise (31.0) });
    SimulatedHost host (recorder);

    EXPECT_TRUE (host.play (input, 4096));
    EXPECT_EQ (recorder.capacity(), 240000);
    // In blocks of 4096 the buffer fills up inside the 59th block: 58 blocks make 237568 samples,
    // and only 2432 more are stored.
    EXPECT_EQ (recorder.takeLength.load(), 240000);
    EXPECT_FALSE (recorder.wordDetected.load());
    EXPECT_EQ (recorder.getCaptureState(), CaptureState::ready);
    EXPECT_TRUE (captureMatches (recorder, 0, input, 0, 240000));
}

//==============================================================================
struct DetectorCase
{
    const char* name;
    std::vector<Segment> segments;
    double bodySec;
    double sensitivity;
    int expectedTakeLength;  // 0: no word, still recording when the input ends
};

TEST_F (CaptureTest, LiveDetectorStopsAfterTheWord)
{
    // stopAfter is 4400. The first case has its burst at sample 2000, crosses the threshold about
    // one sample later and ends near 2001 + 120 + 4400 = 6521. The louder burst of the third case
    // starts at 6000 and reaches its full average one 40-sample window later, so the count begins
    // anew at 6040. The ramp would keep moving the stop, but the limit of 2 s, or 16000 samples,
    // ends it near 22524.
    const int stopAfter = recordAfterWord (0.2);

    // The loud run begins a few samples into a burst, once the 5 ms average crosses the threshold.
    const DetectorCase cases[] = {
        { "burst after a noise floor", { Segment::noise (0.25), Segment::square (2.0, 0.3f) }, 0.2, 0.5,
          2001 + loudRunSamples + stopAfter },
        { "longer Body", { Segment::noise (0.25), Segment::square (2.0, 0.3f) }, 1.0, 0.5,
          2001 + loudRunSamples + recordAfterWord (1.0) },
        { "later peak pushes the stop", { Segment::noise (0.25), Segment::square (0.5, 0.3f), Segment::square (2.0, 0.6f) },
          0.2, 0.5, 6040 + stopAfter },
        { "rising level stops 2 s after the first stop point", { Segment::noise (0.25), Segment::ramp (5.0, 0.1f, 0.9f) },
          0.2, 0.5, 2004 + loudRunSamples + stopAfter + 16000 },
        { "steady tone from the first sample", { Segment::sine (3.0, 0.3f) }, 0.2, 0.5, 0 },
        { "steady square from the first sample", { Segment::square (3.0, 0.3f) }, 0.2, 1.0, 0 },
        { "quiet burst at sensitivity 1", { Segment::noise (0.25), Segment::square (1.0, 0.01f) }, 0.2, 1.0,
          2004 + loudRunSamples + stopAfter },
        { "quiet burst at sensitivity 0", { Segment::noise (0.25), Segment::square (1.0, 0.01f) }, 0.2, 0.0, 0 },
        { "moderate burst at sensitivity 0", { Segment::noise (0.25), Segment::square (1.0, 0.05f) }, 0.2, 0.0,
          2015 + loudRunSamples + stopAfter },
        { "noise alone at sensitivity 1", { Segment::noise (2.0) }, 0.2, 1.0, 0 },
        // The first burst comes before 60 ms of quiet: it neither makes a word nor restarts the
        // quiet count, so the floor is ready when the second burst begins at sample 800.
        { "loud samples before the floor is known",
          { Segment::noise (0.04), Segment::square (0.02, 0.3f), Segment::noise (0.04), Segment::square (1.0, 0.3f) },
          0.2, 0.5, 801 + loudRunSamples + stopAfter },
    };

    // The two steady signals give no word, since they have no quiet stretch before them. In the
    // last case the two noise parts are 320 samples each, and neither alone reaches the 480
    // samples of quiet that are needed. Together they make 640, so the floor is known at sample
    // 800 only because the count carries on across the burst.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        arm();
        const auto input = makeTake (c.segments);
        SimulatedHost host (recorder);
        host.bodySec = c.bodySec;
        host.sensitivity = c.sensitivity;

        const bool finished = host.play (input, 1);  // one-sample blocks: the take ends at the stop point

        if (c.expectedTakeLength == 0)
        {
            EXPECT_FALSE (finished);
            EXPECT_FALSE (recorder.wordDetected.load());
            EXPECT_EQ (recorder.getCaptureState(), CaptureState::recording);
        }
        else
        {
            ASSERT_TRUE (finished);
            // The stop comes thousands of samples after the word, so one-sample blocks are bound
            // to see the state in between.
            EXPECT_TRUE (host.sawFinishing);
            // The allowance of 8 samples is 1 ms. The exact crossing depends on the noise still in
            // the averaging window.
            EXPECT_NEAR (recorder.takeLength.load(), c.expectedTakeLength, 8);
            EXPECT_EQ (recorder.getCaptureState(), CaptureState::ready);
        }
    }
}

TEST_F (CaptureTest, NonFiniteInputIsStoredAsSilence)
{
    auto clean = makeTake ({ Segment::noise (0.25), Segment::square (2.0, 0.3f) }, 2);
    auto poisoned = clean;
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    // Puts a bad value at every 37th sample. The channel alternates by k % 2 and the value by k %
    // 3, so after six steps each kind of value has been in both channels.
    for (int i = 5, k = 0; i < clean.getNumSamples(); i += 37, ++k)
    {
        poisoned.setSample (k % 2, i, badValues[k % 3]);
        // The reference has zeros in the same places and is therefore the exact content expected
        // from the poisoned take.
        clean.setSample (k % 2, i, 0.0f);
    }

    recorder.prepare (2, testRate);
    arm();
    // The reference runs first, to learn where the detector stops on harmless input.
    ASSERT_TRUE (SimulatedHost (recorder).play (clean, 64));
    const int cleanLength = recorder.takeLength.load();

    arm();
    ASSERT_TRUE (SimulatedHost (recorder).play (poisoned, 64));
    // An equal length shows that the bad values did not reach the detector either: a single NaN in
    // a running average would stay there and spoil each later comparison.
    EXPECT_EQ (recorder.takeLength.load(), cleanLength);
    EXPECT_TRUE (captureMatches (recorder, 0, clean, 0, cleanLength));
}

//==============================================================================
TEST_F (CaptureTest, RearmGuardRefusesRestartsWithinOneAndAHalfSecondsOfAnAutomaticFinish)
{
    struct Case
    {
        uint32_t finishedAt;
        uint32_t askedAt;
        bool allowed;
    };

    // The limit itself is allowed: after 1499 ms a restart is refused, after 1500 ms it is
    // accepted. In the wrapped cases 0xffffff00 + 500 comes out as 244, and only an unsigned
    // difference still gives 500. The last case finishes at time 0, so zero cannot stand for "no
    // finish yet".
    const Case cases[] = { { 100000, 100500, false },         { 100000, 101499, false },
                           { 100000, 101500, true },          { 100000, 101600, true },
                           { 0xffffff00u, 0xffffff00u + 500u, false },  // the counter wraps
                           { 0xffffff00u, 0xffffff00u + 1600u, true },
                           { 0, 500, false } };

    // Before any automatic finish there is nothing to guard against.
    EXPECT_TRUE (recorder.rearmGuardAllows());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.finishedAt) + " -> " + std::to_string (c.askedAt));
        arm();
        // The clock has to be set before the take runs, because the finish is stamped with the
        // time at which it happens.
        clockMs = c.finishedAt;
        finishByWord();
        clockMs = c.askedAt;
        EXPECT_EQ (recorder.rearmGuardAllows(), c.allowed);
    }
}

TEST_F (CaptureTest, ManualStopOpensNoRearmWindow)
{
    // The input ends after the word is recognised but before the automatic stop point, so the
    // recording is still open when it is stopped by hand.
    const auto input = makeTake ({ Segment::noise (0.25), Segment::square (0.2, 0.3f) });
    SimulatedHost (recorder).play (input, 256);
    ASSERT_TRUE (recorder.wordDetected.load());

    EXPECT_EQ (recorder.stopRecording(), input.getNumSamples());
    EXPECT_EQ (recorder.takeLength.load(), input.getNumSamples());
    // The guard depends on how the take ended, not on whether it held a word.
    EXPECT_TRUE (recorder.rearmGuardAllows());
}

//==============================================================================
TEST_F (CaptureTest, PrepareSizesThirtySecondsAndKeepsUnchangedStorage)
{
    struct Case
    {
        double sampleRate;
        int expectedCapacity;
    };

    // The capacity is 30 times the rate: 44100.5 gives 1323015. A rate of 0 falls back to 44100,
    // and 0.01, which would give 0.3 samples, still yields a buffer of one.
    for (const auto& c : { Case { 8000.0, 240000 }, Case { 44100.0, 1323000 }, Case { 44100.5, 1323015 },
                           Case { 0.0, 1323000 }, Case { 0.01, 1 } })
    {
        SCOPED_TRACE (c.sampleRate);
        juce::AudioBuffer<float> freshTake;
        CaptureRecorder fresh { freshTake };
        fresh.prepare (2, c.sampleRate);
        EXPECT_EQ (fresh.capacity(), c.expectedCapacity);
        EXPECT_EQ (fresh.capture.getNumChannels(), 2);
    }

    // A marker sample and the storage address show whether prepare() touched the buffer. An
    // unchanged channel count and rate have to leave both alone.
    recorder.capture.setSample (0, 10, 0.25f);
    const float* storage = recorder.capture.getReadPointer (0);
    recorder.prepare (1, testRate);
    EXPECT_EQ (recorder.capture.getReadPointer (0), storage);
    EXPECT_EQ (recorder.capture.getSample (0, 10), 0.25f);

    recorder.prepare (2, testRate);
    // A different channel count does rebuild the buffer, and the marker has to be gone: the new
    // storage starts out silent.
    EXPECT_EQ (recorder.capture.getSample (0, 10), 0.0f);
}

TEST_F (CaptureTest, InstalledTakeIsReadyAndClearedByReset)
{
    // The arguments are the length and the timeline start. The record position goes to the end of
    // the take, and recording is off.
    recorder.installTake (5000, 777);
    EXPECT_EQ (recorder.takeLength.load(), 5000);
    EXPECT_EQ (recorder.recordedSamples.load(), 5000);
    EXPECT_EQ (recorder.getRecordPosition(), 5000);
    EXPECT_EQ (recorder.startTL.load(), 777);
    EXPECT_EQ (recorder.recording.load(), 0);
    EXPECT_EQ (recorder.getCaptureState(), CaptureState::ready);

    // A length beyond the buffer is cut to its capacity, here from 240010 to 240000, so readers
    // that trust takeLength stay inside the storage.
    recorder.installTake (recorder.capacity() + 10, 0);
    EXPECT_EQ (recorder.takeLength.load(), recorder.capacity());

    // Resetting without starting leaves the state empty rather than recording.
    recorder.resetTake();
    EXPECT_EQ (recorder.takeLength.load(), 0);
    EXPECT_EQ (recorder.getCaptureState(), CaptureState::empty);
}
} // namespace
