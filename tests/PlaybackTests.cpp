#include "engine/playback/TimelinePlayback.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

// A swell whose sample k holds k + 1, so the output names the swell index it played.
juce::AudioBuffer<float> makeIndexSwell (int length, int channels = 2)
{
    juce::AudioBuffer<float> swell (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < length; ++k)
            swell.setSample (c, k, float (k + 1));
    return swell;
}

// Word at 10.0 s on the timeline, a swell of 1.5 s.
SwellPlacement examplePlacement()
{
    SwellPlacement placement;
    placement.startTL = 0;
    placement.wordPosition = 480000;
    placement.swellLength = 72000;
    placement.sampleRate = rate;
    return placement;
}

struct Player
{
    TimelinePlayback playback;
    juce::AudioBuffer<float> swell = makeIndexSwell (72000);
    SwellPlacement placement = examplePlacement();
    TimelinePlayback::Block block;

    Player()
    {
        block.gapSec = 0.1;
        block.hasTimeline = true;
        playback.reset (block.gapSec);
    }

    juce::AudioBuffer<float> play (int64_t position, int length, float input = 0.0f)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, length);
        block.timelineSample = position;
        playback.play (buffer, block, swell, placement);
        return buffer;
    }
};
} // namespace

TEST (Playback, PlacementOfTheWorkedExample)
{
    const auto placement = examplePlacement();
    EXPECT_EQ (placement.startFor (0.1), 403200); // 8.4 s
    EXPECT_EQ (placement.endFor (0.1), 475200);   // 9.9 s

    Player player;
    const auto out = player.play (432000, 512); // 9.0 s
    EXPECT_EQ (out.getSample (0, 0), 28801.0f);
    EXPECT_EQ (out.getSample (1, 511), 28801.0f + 511.0f);
}

// The heard part of a swell: cut at timeline 0 and where a recording ended; a phrase's kept heard
// part placed again lands on the same samples at the gap it was rendered with and moves with the gap.
TEST (Playback, HeardPartIsCutAtTimelineZeroAndAtTheRecordingsEnd)
{
    struct Case
    {
        int64_t startTL;
        int word, length;
        double gapSec;
        int64_t heardUntil;
        int64_t start;
        int heardLength, skipped;
    };
    const Case cases[] = {
        { 0, 480000, 72000, 0.1, SwellPlacement::heardToTheEnd, 403200, 72000, 0 }, // the worked example
        { 0, 48000, 72000, 0.0, SwellPlacement::heardToTheEnd, 0, 48000, 24000 },   // begins before 0
        { 96000, 48000, 72000, -0.25, SwellPlacement::heardToTheEnd, 84000, 72000, 0 }, // negative gap: later
        { 0, 480000, 72000, 0.1, 420000, 403200, 16800, 0 },                      // the recording ends inside
        { 0, 480000, 72000, 0.1, 400000, 403200, 0, 0 },                          // ... or before it
        { 0, 10000, 72000, 0.5, SwellPlacement::heardToTheEnd, 0, 0, 86000 },     // wholly before 0
    };
    for (const auto& c : cases)
    {
        const SwellPlacement placement { c.startTL, c.word, c.length, rate };
        const auto heard = placement.heardPartFor (c.gapSec, c.heardUntil);
        EXPECT_EQ (heard.start, c.start) << c.word << " " << c.gapSec;
        EXPECT_EQ (heard.length, c.heardLength) << c.word << " " << c.gapSec;
        EXPECT_EQ (heard.skipped, c.skipped) << c.word << " " << c.gapSec;
        EXPECT_EQ (placement.heardFromFor (c.gapSec), c.start);

        const auto again = SwellPlacement::ofHeardPart (heard, c.gapSec, rate);
        EXPECT_EQ (again.startFor (c.gapSec), heard.start);
        EXPECT_EQ (again.endFor (c.gapSec), heard.start + heard.length);
        EXPECT_EQ (again.startFor (c.gapSec + 0.01) - again.startFor (c.gapSec),
                   placement.startFor (c.gapSec + 0.01) - placement.startFor (c.gapSec));
    }
}

TEST (Playback, StartsInsideLoopsBackAndEndsAtTheSwellsEnd)
{
    Player player;
    auto out = player.play (456000, 19200 + 100); // 9.5 s: only the last 0.4 s of the swell
    EXPECT_EQ (out.getSample (0, 0), float (456000 - 403200 + 1));
    EXPECT_EQ (out.getSample (0, 19199), 72000.0f);
    EXPECT_EQ (out.getSample (0, 19200), 0.0f);

    out = player.play (384000, 19200 + 10); // loop back to 8.0 s: the swell plays from its start
    EXPECT_EQ (out.getSample (0, 19199), 0.0f);
    EXPECT_EQ (out.getSample (0, 19200), 1.0f);
    EXPECT_EQ (out.getSample (0, 19209), 10.0f);
}

TEST (Playback, StoppedTransportAndMissingPositionsPassTheInput)
{
    Player player;
    player.play (432000, 64, 0.25f);
    const auto stopped = player.play (432000, 64, 0.25f); // the same position again: untouched
    EXPECT_EQ (stopped.getSample (0, 0), 0.25f);

    player.block.mode = 1;
    const auto stoppedSwellOnly = player.play (432000, 64, 0.25f);
    EXPECT_EQ (stoppedSwellOnly.getSample (1, 63), 0.25f);

    player.block.hasTimeline = false;
    EXPECT_EQ (player.play (0, 64, 0.25f).getMagnitude (0, 64), 0.0f); // "Swell Only" without a position: silence
    player.block.mode = 0;
    EXPECT_EQ (player.play (0, 64, 0.25f).getSample (0, 10), 0.25f); // "Swell + Word": the input, no swell
}

TEST (Playback, SwellOnlyReplacesTheDrySignalAndGainScales)
{
    Player player;
    player.block.mode = 1;
    player.block.swellGain = 0.5f;
    auto out = player.play (403200 - 10, 20, 0.25f);
    EXPECT_EQ (out.getSample (0, 9), 0.0f); // before the swell: the dry signal is gone
    EXPECT_EQ (out.getSample (0, 10), 0.5f);

    player.block.mode = 0;
    out = player.play (403200 - 20, 30, 0.25f);
    EXPECT_EQ (out.getSample (0, 19), 0.25f);
    EXPECT_EQ (out.getSample (0, 21), 0.25f + 0.5f * 2.0f);
}

TEST (Playback, GapChangeCrossfadesOverThirtyMilliseconds)
{
    Player player;
    player.play (430000, 64);
    player.block.gapSec = 0.2; // the new placement lies 4800 samples earlier
    const int fade = int (0.03 * rate);
    const auto out = player.play (432000, fade + 10);
    EXPECT_TRUE (player.playback.isGapFading() == false);

    for (int i : { 0, fade / 2, fade - 1 })
    {
        const float aNew = float (i + 1) / float (fade);
        const float expected = aNew * float (432000 + i - 398400 + 1) + (1.0f - aNew) * float (432000 + i - 403200 + 1);
        EXPECT_NEAR (out.getSample (0, i), expected, 0.05f) << i;
    }
    EXPECT_EQ (out.getSample (0, fade + 5), float (432000 + fade + 5 - 398400 + 1));
}

TEST (Playback, InstallFadeRisesOverFortyMilliseconds)
{
    Player player;
    player.playback.startInstallFade (rate);
    const int fade = int (0.04 * rate);
    const auto out = player.play (432000, fade + 10);
    EXPECT_NEAR (out.getSample (0, 0), (1.0f / float (fade)) * 28801.0f, 0.01f);
    EXPECT_NEAR (out.getSample (0, fade / 2 - 1), 0.5f * float (28801 + fade / 2 - 1), 0.05f);
    EXPECT_EQ (out.getSample (0, fade + 5), float (28801 + fade + 5));
}

TEST (Playback, InstallCrossfadesFromTheOutgoingSwellAtItsOwnPlace)
{
    // The outgoing swell is 2.0 s long, so at the same timeline sample it is 24000 samples further in.
    Player player;
    player.play (432000 - 512, 512);
    auto outgoingPlacement = examplePlacement();
    outgoingPlacement.swellLength = 96000;
    const auto outgoing = makeIndexSwell (96000);
    player.playback.startInstallCrossfade (rate, outgoing, outgoingPlacement);
    EXPECT_TRUE (player.playback.holdsOutgoingSwell (outgoing));

    const int fade = int (0.04 * rate);
    const auto out = player.play (432000, fade + 10);
    for (int i : { 0, fade / 2 - 1, fade - 2 })
    {
        const float f = float (i + 1) / float (fade);
        const float expected = f * float (28801 + i) + (1.0f - f) * float (28801 + 24000 + i);
        EXPECT_NEAR (out.getSample (1, i), expected, 0.05f) << i;
    }
    EXPECT_EQ (out.getSample (0, fade + 5), float (28801 + fade + 5));
    EXPECT_FALSE (player.playback.holdsOutgoingSwell());
}

TEST (Playback, InstallCrossfadeEndsWhereTheOutgoingSwellIsNoLongerHeard)
{
    auto outgoingPlacement = examplePlacement();
    const auto outgoing = makeIndexSwell (72000);
    const int64_t jump = 440000, stop = 432000, noPosition = -1;
    for (const int64_t next : { jump, stop, noPosition })
    {
        SCOPED_TRACE (next);
        Player player;
        player.play (432000 - 512, 512);
        player.playback.startInstallCrossfade (rate, outgoing, outgoingPlacement);
        player.play (432000, 512); // carries straight on: still crossfading
        ASSERT_TRUE (player.playback.holdsOutgoingSwell());

        player.block.hasTimeline = next != noPosition;
        const auto out = player.play (next == stop ? 432000 : next, 64);
        EXPECT_FALSE (player.playback.holdsOutgoingSwell());
        EXPECT_FALSE (player.playback.isInstallFading());
        if (next == jump)
            EXPECT_EQ (out.getSample (0, 0), float (440000 - 403200 + 1)); // the installed swell alone, in full
    }
}

TEST (Playback, OverlapTest)
{
    const auto placement = examplePlacement();
    EXPECT_TRUE (blockOverlapsSwell (placement, 0.1, 432000, 512, true));
    EXPECT_TRUE (blockOverlapsSwell (placement, 0.1, 403200 - 511, 512, true));
    EXPECT_FALSE (blockOverlapsSwell (placement, 0.1, 403200 - 512, 512, true));
    EXPECT_FALSE (blockOverlapsSwell (placement, 0.1, 475200, 512, true));
    EXPECT_FALSE (blockOverlapsSwell (placement, 0.1, 432000, 512, false));
}

TEST (Playback, FirstBlockAfterTheTransportStartsPlaysEvenAtAParkedPosition)
{
    // A host parks at a position with the transport stopped, then rolls from that same position.
    Player player;
    player.block.mode = 1;
    player.block.isPlaying = false;
    for (int i = 0; i < 4; ++i)
        player.play (432000, 1024, 0.25f);
    EXPECT_EQ (player.play (432000, 1024, 0.25f).getSample (0, 0), 0.25f); // still parked: the input

    player.block.isPlaying = true;
    auto out = player.play (432000, 1024, 0.25f);
    EXPECT_EQ (out.getSample (0, 0), 28801.0f);
    EXPECT_EQ (out.getSample (1, 1023), 28801.0f + 1023.0f);

    // Playing with a position that stands still does not give the same stretch twice.
    out = player.play (432000, 1024, 0.25f);
    EXPECT_EQ (out.getSample (0, 0), 0.25f);
    EXPECT_EQ (player.play (433024, 1024, 0.25f).getSample (0, 0), 28801.0f + 1024.0f);
}

TEST (Playback, SwellCountsAsAudibleOnlyWhileItPlaysWithoutABreak)
{
    Player player;
    EXPECT_FALSE (player.playback.swellAudibleBefore (432000));
    player.play (432000 - 512, 512);
    EXPECT_TRUE (player.playback.swellAudibleBefore (432000));
    EXPECT_FALSE (player.playback.swellAudibleBefore (440000)); // a jump

    player.play (432000 - 512, 512); // stopped there: nothing is heard
    EXPECT_FALSE (player.playback.swellAudibleBefore (432000));

    player.play (300000, 512); // playing, but before the swell
    EXPECT_FALSE (player.playback.swellAudibleBefore (300512));
}

// A whole pass plays one swell per phrase, each read from its own part of one storage.
TEST (Playback, SwellsOfManyPhrasesPlayAtTheirOwnPlacesAndCrossfadeTogether)
{
    // Two swells of 1000 samples side by side in one storage; the second holds k + 10001.
    juce::AudioBuffer<float> storage (2, 2000);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 1000; ++k)
        {
            storage.setSample (c, k, float (k + 1));
            storage.setSample (c, 1000 + k, float (k + 10001));
        }
    const auto placeAt = [] (int64_t wordTL)
    {
        SwellPlacement placement;
        placement.startTL = wordTL - 100;
        placement.wordPosition = 100;
        placement.swellLength = 1000;
        placement.sampleRate = rate;
        return placement;
    };
    // With no gap the first swell covers [4000, 5000) and the second [4500, 5500): they overlap.
    const SwellSource phrases[] = { { &storage, 0, placeAt (5000) }, { &storage, 1000, placeAt (5500) } };

    TimelinePlayback playback;
    TimelinePlayback::Block block;
    block.hasTimeline = true;
    block.mode = 1; // swells only
    block.swellGain = 0.5f;
    playback.reset (0.0);
    const auto play = [&] (int64_t position, int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        block.timelineSample = position;
        playback.play (buffer, block, phrases, 2);
        return buffer;
    };

    const auto out = play (3900, 1700);
    struct Case
    {
        int64_t timeline;
        float expected;
    };
    for (const auto& c : { Case { 3999, 0.0f }, Case { 4000, 0.5f * 1.0f }, Case { 4499, 0.5f * 500.0f },
                           Case { 4500, 0.5f * (501.0f + 10001.0f) }, Case { 4999, 0.5f * (1000.0f + 10500.0f) },
                           Case { 5000, 0.5f * 10501.0f }, Case { 5499, 0.5f * 11000.0f }, Case { 5500, 0.0f } })
        EXPECT_EQ (out.getSample (1, (int) (c.timeline - 3900)), c.expected) << c.timeline;

    // A new set installed while both are heard: the old set fades out over 40 ms, each swell at its place.
    juce::AudioBuffer<float> silentStorage (2, 2000);
    silentStorage.clear();
    const SwellSource renewed[] = { { &silentStorage, 0, placeAt (5000) }, { &silentStorage, 1000, placeAt (5500) } };
    play (4000, 500);
    playback.startInstallCrossfade (rate, phrases, 2);
    EXPECT_TRUE (playback.holdsOutgoingSwell (storage));
    juce::AudioBuffer<float> faded (2, 100);
    faded.clear();
    block.timelineSample = 4500;
    playback.play (faded, block, renewed, 2);
    const float fade = 1.0f - 1.0f / float (int (0.04 * rate));
    EXPECT_FLOAT_EQ (faded.getSample (0, 0), fade * 0.5f * (501.0f + 10001.0f));
}
