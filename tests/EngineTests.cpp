/*
 * Drives a whole SwellEngine through takes, captures, settings changes, offline mode and
 * release/prepare, and checks the results through its snapshot, its output blocks and its memory
 * report. A typical test adopts a synthetic take, lets the settings come to rest with run, waits
 * in settle for the worker, then compares lengths and positions in samples at 48 kHz. Two clocks
 * matter: run moves the harness clock that the settings wait is measured on, while settle sleeps
 * in real time and leaves that clock still. A finished render is installed by a processed block,
 * so a test that runs no block leaves the result waiting.
 */
#include "EngineTestSeam.h"
#include "EngineTestHarness.h"

namespace
{
constexpr double rate = 48000.0;

// Rounds to the nearest sample, so a product that lands just under a whole number does not lose
// one: 0.8 s gives 38400.
int samplesOf (double seconds)
{
    return (int) std::lround (seconds * rate);
}
} // namespace

TEST (Engine, AdoptedTakeIsRenderedAndInstalled)
{
    EngineHarness h;
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 0.8), rate, samplesOf (10.0));
    ASSERT_TRUE (h.settle());

    EXPECT_EQ (h.engine.snapshot().takeLength, samplesOf (2.0));
    EXPECT_EQ (h.engine.snapshot().startTL, samplesOf (10.0));
    EXPECT_NEAR (h.engine.snapshot().onsetPosition, samplesOf (0.8), samplesOf (0.01));
    EXPECT_EQ (h.engine.snapshot().wordPosition, h.engine.snapshot().onsetPosition);
    // 0.9 s is 43200 samples, more than the 38400 or so before the word: the swell may be longer
    // than the stretch of take in front of it.
    EXPECT_GT (h.engine.snapshot().swellLength, samplesOf (0.9));
    EXPECT_EQ (h.engine.getCaptureState(), CaptureState::ready);
    // Counted from the start of the take, not on the timeline, where the word lies at 10.8 s.
    EXPECT_NEAR (h.engine.snapshot().onsetSeconds, 0.8, 0.01);
}

TEST (Engine, OneRenderAfterTheSettingsRestFor110Milliseconds)
{
    EngineHarness h;
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 0.5), rate, 0);
    h.run (200); // the first check after preparing finds every group changed once
    ASSERT_TRUE (h.settle());
    const int before = h.engine.snapshot().rendersCompleted;

    for (int step = 0; step < 200; ++step) // two seconds of knob movement
    {
        // The change is written before the block runs and the clock moves after it, so each step
        // is seen at its own time and starts the wait again.
        h.engine.writeSettings ([&] (SwellSettings& s) { s.decaySec = 1.0 + step * 0.01; });
        h.processBlock (480);
        h.nowMs += 10;
        ASSERT_FALSE (h.engine.snapshot().renderBusy) << "rendered while the knob still moved, step " << step;
    }

    // The last change was seen at time T and the clock now stands at T + 10. These ten blocks run
    // at T + 10 to T + 100, still short of 110 ms.
    h.run (100);
    EXPECT_FALSE (h.engine.snapshot().renderBusy);
    // Blocks at T + 110 and T + 120: the first of them reaches the limit.
    h.run (20);
    // A quick worker may have finished by the second block, so either a running or a completed
    // render counts.
    EXPECT_TRUE (h.engine.snapshot().renderBusy || h.engine.snapshot().rendersCompleted > before);
    ASSERT_TRUE (h.settle());
    // Time for a surplus render to show itself before the count is compared.
    h.run (500);
    ASSERT_TRUE (h.settle());
    EXPECT_EQ (h.engine.snapshot().rendersCompleted, before + 1);
}

TEST (Engine, RequestsDuringARenderGiveExactlyOneMore)
{
    EngineHarness h;
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 0.5), rate, 0);
    // Handing the take in starts the render by itself, before any block has run.
    ASSERT_TRUE (h.engine.snapshot().renderBusy);
    // No block is processed in this loop, so nothing can install the result and the engine stays
    // busy while the requests come in.
    for (int i = 0; i < 10000 && ! SwellEngineTestSeam::resultWaiting (h.engine); ++i) // the worker holds its result
        juce::Thread::sleep (1);
    ASSERT_TRUE (SwellEngineTestSeam::resultWaiting (h.engine)) << "the worker handed over no result within 10 s";
    h.engine.requestRender();
    h.engine.requestRender();
    h.engine.requestRender();
    ASSERT_TRUE (h.settle());
    // The first render and one more for the three requests together. The harness clock stands
    // still throughout, so no settings wait can run out and add another.
    EXPECT_EQ (h.engine.snapshot().rendersCompleted, 2);
}

TEST (Engine, SettingsChangeWithoutTakeRequestsNothing)
{
    EngineHarness h;
    h.engine.writeSettings (
        [] (SwellSettings& s)
        {
            s.decaySec = 5.0;
            s.gapSec = 0.1;
        });
    // Well past the 110 ms wait, so it is the missing take that holds the render back.
    h.run (300);
    EXPECT_FALSE (h.engine.snapshot().renderBusy);
    // The worker lives in real time, which the harness clock does not move; a render started by
    // mistake gets a chance to run.
    juce::Thread::sleep (20);
    EXPECT_EQ (h.engine.snapshot().rendersCompleted, 0);
}

TEST (Engine, ArmingANewCaptureDropsTheOldRender)
{
    EngineHarness h;
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 0.4), rate, 0);

    // Arm while the old take renders; the worker keeps its result until recording ends.
    h.engine.postCommand (EngineCommand::startCapture);
    const auto newTake = EngineHarness::makeTake (rate, 1.6, 1.0);
    for (int start = 0; start < newTake.getNumSamples(); start += 480)
    {
        juce::AudioBuffer<float> block (2, 480);
        block.clear();
        const int n = juce::jmin (480, newTake.getNumSamples() - start);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, newTake, c, start, n);
        h.engine.process (block, h.position, true, true);
        // The position follows the audio, so the host timeline runs on without a jump, and the
        // blocks in settle continue from there.
        h.position += 480;
    }
    h.engine.postCommand (EngineCommand::stopCapture);
    ASSERT_TRUE (h.settle());

    // The old take has its word at 0.4 s (19200 samples), the new one at 1.0 s (48000), so the
    // onset tells which take the engine holds.
    EXPECT_NEAR (h.engine.snapshot().onsetPosition, samplesOf (1.0), samplesOf (0.01));
    EXPECT_GT (h.engine.snapshot().swellLength, 0);
}

TEST (Engine, ReleaseAndPrepareBringTheTakeBackAtAnyChannelCount)
{
    EngineHarness h;
    h.adoptTake (EngineHarness::makeTake (rate, 1.5, 0.5), rate, 1234);
    ASSERT_TRUE (h.settle());
    // Taken from the second channel, which a mono engine lacks; the mono round below compares the
    // first channel instead.
    const float sample = liveTakeOf (h.engine).getSample (1, samplesOf (0.6));

    h.engine.release();
    EXPECT_EQ (h.engine.snapshot().takeLength, 0);
    EXPECT_EQ (h.engine.snapshot().swellLength, 0);

    h.engine.prepare (rate, 2);
    ASSERT_TRUE (h.settle());
    EXPECT_EQ (h.engine.snapshot().takeLength, samplesOf (1.5));
    EXPECT_EQ (h.engine.snapshot().startTL, 1234);
    // Equal to the last bit, since a take brought back at its own rate needs no interpolation.
    EXPECT_EQ (liveTakeOf (h.engine).getSample (1, samplesOf (0.6)), sample);
    EXPECT_GT (h.engine.snapshot().swellLength, 0);

    const float firstChannel = liveTakeOf (h.engine).getSample (0, samplesOf (0.6));
    h.engine.release();
    h.engine.prepare (rate, 1);
    EXPECT_EQ (h.engine.snapshot().takeLength, samplesOf (1.5));
    EXPECT_EQ (liveTakeOf (h.engine).getSample (0, samplesOf (0.6)), firstChannel);
    // Checked without settling: the take counts as ready before its new swell has been rendered.
    EXPECT_EQ (h.engine.getCaptureState(), CaptureState::ready);
}

TEST (Engine, TakeFromAnotherRateIsStretched)
{
    EngineHarness h;
    const double sourceRate = 44100.0;
    const auto take = EngineHarness::makeTake (sourceRate, 1.0, 0.5);
    // The start is given in samples of the take's own rate: 44100 is one second and becomes 48000
    // here.
    h.adoptTake (take, sourceRate, 44100);

    const double ratio = rate / sourceRate;
    EXPECT_EQ (h.engine.snapshot().takeLength, (int) std::floor (44100 * ratio));
    EXPECT_EQ (h.engine.snapshot().startTL, std::llround (44100 * ratio));

    // Linear interpolation worked by hand: 30001 / ratio is 27563.41875, so the result is 0.58125
    // of sample 27563 plus 0.41875 of sample 27564.
    const int j = 30001;
    const double p = j / ratio;
    const int i = (int) p;
    const double f = p - i;
    const float expected = (float) ((1.0 - f) * take.getSample (0, i) + f * take.getSample (0, i + 1));
    EXPECT_FLOAT_EQ (liveTakeOf (h.engine).getSample (0, j), expected);
    ASSERT_TRUE (h.settle());
}

TEST (Engine, SwellPlaysAtItsTimelinePlace)
{
    EngineHarness h;
    const int64_t startTL = samplesOf (9.0);
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 1.0), rate, startTL);
    // reaches the engine after prepare: no crossfade from the old gap
    h.engine.writeSettings ([] (SwellSettings& s) { s.gapSec = 0.1; });
    h.run (200);
    ASSERT_TRUE (h.settle());

    const int length = h.engine.snapshot().swellLength;
    // The swell ends one gap before the word: about 432000 + 48000 - 4800 = 475200.
    const int64_t end = startTL + h.engine.snapshot().wordPosition - samplesOf (0.1);
    ASSERT_GT (length, 0);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    // The block straddles that end: 128 samples of swell, then 128 of silence. One sample of shift
    // would break the exact comparison.
    h.engine.process (block, end - 128, true, true);
    const auto swell = installedSwellOf (h.engine);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (block.getSample (0, i), swell.getSample (0, length - 128 + i)) << i;
    for (int i = 128; i < 256; ++i)
        ASSERT_EQ (block.getSample (0, i), 0.0f) << i;

    EXPECT_NEAR (h.engine.snapshot().swellStartSeconds, double (end - length) / rate, 1e-9);
}

TEST (Engine, SwellStartIsNeverNegative)
{
    EngineHarness h;
    // Without a swell the start reads -1, which cannot be mistaken for a place on the timeline.
    EXPECT_EQ (h.engine.snapshot().swellStartSeconds, -1.0);
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 0.3), rate, 0);
    // room for 0.8 s of swell before timeline 0
    h.engine.writeSettings ([] (SwellSettings& s) { s.gapSec = -0.5; });
    h.run (200);
    ASSERT_TRUE (h.settle());
    ASSERT_NEAR (h.engine.snapshot().swellLength, samplesOf (0.8), samplesOf (0.01));


    // read before any re-render: the start would lie before 0
    h.engine.writeSettings ([] (SwellSettings& s) { s.gapSec = 0.2; });
    // The gap is read at once but the swell is still 0.8 s long: 0.3 - 0.2 - 0.8 gives -0.7 s,
    // reported as 0.
    EXPECT_EQ (h.engine.snapshot().swellStartSeconds, 0.0);
}

TEST (Engine, OfflineRendersOnTheCallingThreadWithCurrentSettings)
{
    EngineHarness h;
    h.engine.setOffline (true);
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 1.0), rate, samplesOf (5.0));
    EXPECT_EQ (h.engine.snapshot().swellLength, 0); // rendered by the first block, with that block's settings

    h.engine.writeSettings ([] (SwellSettings& s) { s.swellLengthSec = 0.5; });
    h.processBlock (512);
    EXPECT_EQ (h.engine.snapshot().swellLength, samplesOf (0.5));
    EXPECT_FALSE (h.engine.snapshot().renderBusy);

    // A change takes effect after 110 ms of processed audio, however fast the blocks come.
    h.engine.writeSettings ([] (SwellSettings& s) { s.swellLengthSec = 0.8; });
    // 4800 / 512 is 9 blocks, 96 ms of audio. The four after them bring it to 6656 samples, about
    // 139 ms. processBlock leaves the harness clock alone, so only the audio can carry the wait
    // past 110 ms.
    const int blocksFor100Ms = samplesOf (0.1) / 512;
    for (int i = 0; i < blocksFor100Ms; ++i)
        h.processBlock (512);
    EXPECT_EQ (h.engine.snapshot().swellLength, samplesOf (0.5));
    for (int i = 0; i < 4; ++i)
        h.processBlock (512);
    EXPECT_EQ (h.engine.snapshot().swellLength, samplesOf (0.8));
}

TEST (Engine, TakeHandedInOfflineIsRenderedOnceTheHostIsRealTimeAgain)
{
    EngineHarness h;
    h.engine.setOffline (true);
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 1.0), rate, 0);
    h.engine.setOffline (false); // no block ran offline
    // This block has to notice the take that is still without a swell and start the worker.
    h.processBlock();
    ASSERT_TRUE (h.settle());
    EXPECT_GT (h.engine.snapshot().swellLength, 0);
}

TEST (Engine, RePreparingRendersTheTakeOnce)
{
    EngineHarness h;
    h.adoptTake (EngineHarness::makeTake (rate, 2.0, 1.0), rate, 0);
    h.run (200);
    ASSERT_TRUE (h.settle());
    const int before = h.engine.snapshot().rendersCompleted;

    h.engine.release();
    h.engine.prepare (rate, 2);
    // Long enough for the settings wait to run out after prepare, which must not add a second
    // render to the one for the returning take.
    h.run (300);
    ASSERT_TRUE (h.settle());
    EXPECT_EQ (h.engine.snapshot().rendersCompleted, before + 1);
}

TEST (Engine, FirstBlockPlaysAtTheGapInForceWithoutACrossfade)
{
    const auto take = EngineHarness::makeTake (rate, 2.0, 1.0);
    const int64_t startTL = samplesOf (9.0);
    const auto firstBlockOfAFreshEngine = [&] (int64_t position)
    {
        // Held by pointer because the engine's clock captures the harness's address, which must
        // stay the same when the pair is returned.
        auto h = std::make_unique<EngineHarness>();
        h->engine.setOffline (true);
        h->adoptTake (take, rate, startTL);
        // the host's parameters arrive with the first block
        h->engine.writeSettings ([] (SwellSettings& s) { s.gapSec = 0.1; });
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        h->engine.process (block, position, true, true);
        return std::make_pair (std::move (h), block);
    };

    // An engine has only one first block, so this one is spent on learning the swell's length and
    // end; a second engine with the same take then starts right there.
    const auto [probe, ignored] = firstBlockOfAFreshEngine (0);
    const int length = probe->engine.snapshot().swellLength;
    const int64_t end = startTL + probe->engine.snapshot().wordPosition - samplesOf (0.1);
    ASSERT_GT (length, 0);

    const auto [h, block] = firstBlockOfAFreshEngine (end - 128);
    const auto swell = installedSwellOf (h->engine);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (block.getSample (0, i), swell.getSample (0, length - 128 + i)) << i;
}

// A take the worker renders is held once beside the capture buffer: one recorded here or restored at
// the engine's rate is read where it is kept; only a take from another rate has a converted copy.
TEST (Engine, ARenderedTakeIsHeldOnceBesideTheCaptureBuffer)
{
    // Gives the first entry whose name starts with the prefix. A missing entry is a failure of its
    // own, because the 0 returned would otherwise pass where no bytes are expected.
    auto bytesHeldFor = [] (const SwellEngine& engine, const std::string& prefix)
    {
        for (const auto& entry : engine.memoryFootprint())
            if (std::string (entry.name).rfind (prefix, 0) == 0)
                return entry.bytes;
        ADD_FAILURE() << "no entry " << prefix;
        return size_t {};
    };
    const auto bytesOf = [] (int samples) { return sizeof (float) * 2 * (size_t) samples; };

    {
        SCOPED_TRACE ("recorded here");
        EngineHarness h;
        h.engine.postCommand (EngineCommand::startCapture);
        const auto take = EngineHarness::makeTake (rate, 1.6, 1.0);
        // Whole blocks only; 76800 samples make exactly 160 of them, so nothing of the take is
        // left out.
        for (int start = 0; start + 480 <= take.getNumSamples(); start += 480)
        {
            juce::AudioBuffer<float> block (2, 480);
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, take, c, start, 480);
            h.engine.process (block, h.position, true, true);
            h.position += 480;
        }
        h.engine.postCommand (EngineCommand::stopCapture);
        ASSERT_TRUE (h.settle());
        const int length = h.engine.snapshot().takeLength;
        ASSERT_GT (length, 0);
        EXPECT_EQ (bytesHeldFor (h.engine, "kept take"), bytesOf (length));
        EXPECT_EQ (bytesHeldFor (h.engine, "render take"), 0u);

        // Kept over a re-prepare without a second copy.
        h.engine.release();
        h.engine.prepare (rate, 2);
        ASSERT_TRUE (h.settle());
        EXPECT_EQ (h.engine.snapshot().takeLength, length);
        EXPECT_EQ (bytesHeldFor (h.engine, "kept take"), bytesOf (length));
        EXPECT_EQ (bytesHeldFor (h.engine, "render take"), 0u);
    }

    const struct
    {
        const char* name;
        double takeRate;
        bool converted;
    } restores[] = { { "restored at the engine's rate", rate, false }, { "restored from 44.1 kHz", 44100.0, true } };
    for (const auto& c : restores)
    {
        SCOPED_TRACE (c.name);
        EngineHarness h;
        const auto take = EngineHarness::makeTake (c.takeRate, 1.5, 0.5);
        h.adoptTake (take, c.takeRate, 0);
        ASSERT_TRUE (h.settle());
        EXPECT_GT (h.engine.snapshot().swellLength, 0);
        // The kept take stays at its own rate, 66150 samples for 1.5 s at 44.1 kHz, while the
        // converted copy is counted in the engine's samples.
        EXPECT_EQ (bytesHeldFor (h.engine, "kept take"), bytesOf (take.getNumSamples()));
        EXPECT_EQ (bytesHeldFor (h.engine, "render take"), c.converted ? bytesOf (h.engine.snapshot().takeLength) : 0u);
    }
}
