/*
 * Checks the reverb impulse code at three levels: the planned length and RT60, the generated or
 * file-fed impulse itself, and the loader that fills a UserImpulses from a folder. Helpers build
 * settings, cleared buffers and audio files, including hand-written WAV and AIFF bytes whose
 * headers claim more than they hold. Expected values come from fixed numbers or from a second call
 * to the lower-level functions, which works because an impulse depends only on its settings, rate
 * and a seed per reverb type. Most tests run at 8 kHz, where the 15 s capacity is 120000 frames.
 * The last test compares two builds of the delay network bit for bit.
 */
#include "engine/impulse/ImpulseGenerator.h"
#include "engine/impulse/ImpulseNetworkPair.h"
#include "engine/impulse/ImpulseNetworkWide.h"
#include "engine/impulse/UserImpulses.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Fields not named here keep their RenderSettings defaults. Decay, swell and pre-delay are in
// seconds, and the tests use tones from -1 to 1. Values are passed on unclamped, so out-of-range
// cases reach the code under test as written.
RenderSettings reverbSettings (int type, double decaySec, double swellSec, double preDelaySec = 0.0, double tone = 0.0)
{
    RenderSettings settings;
    settings.reverbType = type;
    settings.decaySec = decaySec;
    settings.swellLengthSec = swellSec;
    settings.preDelaySec = preDelaySec;
    settings.tone = tone;
    return settings;
}

// The buffer has the full capacity, 120000 frames at 8 kHz, whatever the impulse needs. A new
// AudioBuffer is not zeroed, so without the clear the tests that compare frames after the
// impulse's end would read indeterminate values.
juce::AudioBuffer<float> impulseBufferFor (int channels, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, impulseCapacityFor (sampleRate));
    buffer.clear();
    return buffer;
}

// Sums squares over [start, end) in double, so a long quiet tail is not lost to float rounding
// beside louder samples.
double energy (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return sum;
}

// Exact equality with no tolerance: one differing rounding step fails it, and a NaN differs even
// from itself. Callers pass the full capacity when the silence after the tail has to match too.
bool channelsEqual (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB,
                    int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        if (a.getSample (channelA, i) != b.getSample (channelB, i))
            return false;
    return true;
}

// Writes `numSamples` frames where channel c holds sampleAt (c, i).
void writeAudioFile (juce::AudioFormat& format, const juce::File& file, int channels, double sampleRate,
                     int numSamples, const std::function<float (int, int)>& sampleAt, int bits = 32)
{
    // The ASSERT macros return from this helper only. The calling test runs on after a failure
    // here, though it is already marked as failed.
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    // The writer takes ownership of the raw stream pointer only if it is created. The unique_ptr
    // therefore lets go after the null check: releasing earlier would leak the stream on failure,
    // and not releasing would delete it twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();

    juce::AudioBuffer<float> block (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            block.setSample (c, i, sampleAt (c, i));

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, numSamples));
}

// The default of 32 bits makes a float WAV, so the level is stored exactly. At the defaults, 800
// frames at 8 kHz last 0.1 s.
void writeDcWav (const juce::File& file, float level, double sampleRate = 8000.0, int numSamples = 800)
{
    juce::WavAudioFormat wav;
    writeAudioFile (wav, file, 1, sampleRate, numSamples, [level] (int, int) { return level; });
}

void writeDcAiff (const juce::File& file, float level, double sampleRate = 8000.0, int numSamples = 800)
{
    // AIFF is written with 24 bits, so a level comes back with a small quantisation error and has
    // to be compared with a tolerance.
    juce::AiffAudioFormat aiff;
    writeAudioFile (aiff, file, 1, sampleRate, numSamples, [level] (int, int) { return level; }, 24);
}

// Least significant byte first, as RIFF needs: 8000 is 0x1f40 and goes out in four bytes as 40 1f
// 00 00.
void appendLittle (juce::MemoryOutputStream& out, uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        out.writeByte ((char) ((value >> (8 * b)) & 0xff));
}

// Most significant byte first, as AIFF needs: 18 in four bytes goes out as 00 00 00 12.
void appendBig (juce::MemoryOutputStream& out, uint32_t value, int bytes)
{
    for (int b = bytes - 1; b >= 0; --b)
        out.writeByte ((char) ((value >> (8 * b)) & 0xff));
}

// A PCM WAV whose header may claim more than the bytes that follow it.
juce::MemoryBlock rawWav (int channels, int bits, uint32_t claimedFrames, int framesPresent)
{
    juce::MemoryOutputStream out;
    const int frameBytes = channels * bits / 8;
    // Sizes in the header follow the claimed frames, while the loop at the end writes only the
    // frames present. With 1 channel, 16 bits, 4000 claimed and 100 present, the header says 8000
    // data bytes and 200 follow.
    const uint32_t dataBytes = claimedFrames * (uint32_t) frameBytes;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, and then comes the data.
    appendLittle (out, 36 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    appendLittle (out, 16, 4);
    appendLittle (out, 1, 2);
    appendLittle (out, (uint32_t) channels, 2);
    appendLittle (out, 8000, 4);
    appendLittle (out, (uint32_t) (8000 * frameBytes), 4);
    appendLittle (out, (uint32_t) frameBytes, 2);
    appendLittle (out, (uint32_t) bits, 2);
    out.write ("data", 4);
    appendLittle (out, dataBytes, 4);
    // Two such bytes make the 16-bit sample 0x4040, about 0.5, so frames really read are easily
    // told from silence.
    for (int i = 0; i < framesPresent * frameBytes; ++i)
        out.writeByte ((char) 0x40);
    return out.getMemoryBlock();
}

// A 16-bit mono 48 kHz AIFF whose chunks claim about two billion frames.
juce::MemoryBlock rawHugeAiff()
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    appendBig (out, 0x7ffffff0, 4);
    out.write ("AIFFCOMM", 8);
    // The COMM chunk's 18 bytes are 2 for channels, 4 for frames, 2 for bits and 10 for the rate
    // as an extended float. The fields must be written in this order and width.
    appendBig (out, 18, 4);
    appendBig (out, 1, 2);
    appendBig (out, 0x7fffffff, 4);
    appendBig (out, 16, 2);
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write (rate48k, sizeof (rate48k));
    out.write ("SSND", 4);
    // The claimed chunk size is close to the 32-bit limit. The two zero words after it are the
    // offset and block size that an SSND chunk carries before its samples; the 2000 bytes that
    // follow hold only 1000 mono frames.
    appendBig (out, 0xfffffff0, 4);
    appendBig (out, 0, 4);
    appendBig (out, 0, 4);
    for (int i = 0; i < 2000; ++i)
        out.writeByte ((char) 0x10);
    return out.getMemoryBlock();
}
} // namespace

//==============================================================================
TEST (ImpulseRandom, FollowsTheFortyEightBitGenerator)
{
    // The seeds and draws are pinned because reflections are drawn from them: a change here alters
    // the sound of existing settings.
    EXPECT_EQ (impulseSeedFor (0), 1592594996u);

    // Reference draws for the Room seed, computed independently.
    ImpulseRandom random (impulseSeedFor (1));
    // Each call advances the generator, so these four lines must stay in this order.
    EXPECT_DOUBLE_EQ (random.next(), 0.7844414804130793);
    EXPECT_DOUBLE_EQ (random.next(), 0.29469096660614014);
    EXPECT_DOUBLE_EQ (random.next(), 0.7608153182081878);
    EXPECT_DOUBLE_EQ (random.next(), 0.8958358392119408);
}

// The order of the names fixes the type numbers used throughout these tests: 0 is Plate, 1 Room, 2
// Hall, 3 Chamber, 4 Space and 5 Cathedral.
TEST (ImpulseTypes, NamesClampingAndCapacity)
{
    const char* names[] = { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" };
    for (int t = 0; t < numReverbTypes; ++t)
        EXPECT_STREQ (reverbTypeAt (t).name, names[t]);

    // An index outside the table goes to the nearest end rather than wrapping or failing.
    EXPECT_STREQ (reverbTypeAt (-3).name, "Plate");
    EXPECT_STREQ (reverbTypeAt (42).name, "Cathedral");

    // Capacity is 15 s of frames: 15 × 44100 = 661500. It is at least one frame, even for a rate
    // of zero, so a buffer of this size is never empty.
    EXPECT_EQ (impulseCapacityFor (48000.0), 720000);
    EXPECT_EQ (impulseCapacityFor (44100.0), 661500);
    EXPECT_EQ (impulseCapacityFor (0.05), 1);
    EXPECT_EQ (impulseCapacityFor (0.0), 1);
}

TEST (ImpulsePlan, TailLengthRules)
{
    struct Case { int type; double decay, swell, preDelay, sampleRate, rt60; int length; };
    // RT60 is the longer of the clamped Decay times the type's factor and the swell capped by the
    // type's maxTail. The length adds the pre-delay and is cut at the capacity, which leaves RT60
    // alone: the first row keeps 32 s though only 15 s fit. In the last row the 1.0 s swell beats
    // 0.95 s of decay, and 20 s of pre-delay is 160000 frames, so the length stops at 120000.
    const Case cases[] = {
        { 5, 10.0, 12.0, 0.0, 48000.0, 32.0, 720000 },              // cut at the 15 s capacity
        { 0, 1.5, 1.0, 0.0, 48000.0, 1.425, 68400 },                // Decay × 0.95 beats the swell
        { 0, 1.5, 1.0, 0.02, 48000.0, 1.425, 68400 + 960 },         // pre-delay comes on top
        { 2, 1.0, 12.0, 0.0, 8000.0, 10.0, 80000 },                 // swell capped by Hall's maxTail
        { 0, 0.01, 0.0, 0.0, 8000.0, 0.095, 760 },                  // Decay clamped up to 0.1 s
        { 1, 50.0, 0.5, 0.0, 8000.0, 5.0, 40000 },                  // Decay clamped down to 10 s
        { 9, 1.0, 0.5, 0.0, 8000.0, 3.2, 25600 },                   // type clamped to Cathedral
        { 0, 1.0, 1.0, 20.0, 8000.0, 1.0, 120000 },                 // pre-delay past the capacity
    };

    for (const auto& c : cases)
    {
        const auto plan = planImpulse (reverbSettings (c.type, c.decay, c.swell, c.preDelay), c.sampleRate,
                                       impulseCapacityFor (c.sampleRate));
        EXPECT_NEAR (plan.rt60, c.rt60, 1e-12) << "type " << c.type;
        EXPECT_EQ (plan.impulseLength, c.length) << "type " << c.type;
    }
}

TEST (ImpulseGenerator, WorkedExamplesGiveThePlannedLength)
{
    auto plate = impulseBufferFor (2, 48000.0);
    EXPECT_EQ (generateImpulse (plate, plate.getNumSamples(), 48000.0, reverbSettings (0, 1.5, 1.0, 0.02)),
               68400 + 960);

    // Cathedral's 32 s tail runs into the capacity (at a low rate to keep this quick).
    auto cathedral = impulseBufferFor (1, 8000.0);
    EXPECT_EQ (generateImpulse (cathedral, cathedral.getNumSamples(), 8000.0, reverbSettings (5, 10.0, 12.0)),
               120000);
    // With an RT60 of 32 s the tail has fallen only about 28 dB after 15 s, so the last frame must
    // still sound. A zero here would mean that the build stopped short of the length it returned.
    EXPECT_NE (cathedral.getSample (0, 119999), 0.0f);
}

TEST (ImpulseGenerator, SameSettingsGiveTheSameImpulse)
{
    const double rate = 8000.0;
    const auto settings = reverbSettings (3, 1.2, 0.8, 0.01, -0.3);

    auto first = impulseBufferFor (2, rate);
    const int length = generateImpulse (first, first.getNumSamples(), rate, settings);

    auto second = impulseBufferFor (2, rate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < second.getNumSamples(); ++i)
            second.setSample (c, i, 0.5f); // stale content from an earlier, longer build

    EXPECT_EQ (generateImpulse (second, second.getNumSamples(), rate, settings), length);
    // The comparison runs over the whole buffer and not just the returned length. The generator
    // must therefore clear what lies beyond its tail, or the 0.5 left there would differ from the
    // zeros in the first buffer.
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (channelsEqual (first, c, second, c, first.getNumSamples())) << "channel " << c;
}

TEST (ImpulseGenerator, ChannelsDifferAndMonoBuildsChannelZeroOnly)
{
    const double rate = 8000.0;
    const auto settings = reverbSettings (2, 1.0, 0.5);

    auto stereo = impulseBufferFor (2, rate);
    const int length = generateImpulse (stereo, stereo.getNumSamples(), rate, settings);
    // Only the built part is compared here, since the silence behind it is the same in both
    // channels.
    EXPECT_FALSE (channelsEqual (stereo, 0, stereo, 1, length));

    auto mono = impulseBufferFor (1, rate);
    EXPECT_EQ (generateImpulse (mono, mono.getNumSamples(), rate, settings), length);
    // Channel 0 may not depend on how many channels are built, so its random draws have to come
    // before those of channel 1.
    EXPECT_TRUE (channelsEqual (mono, 0, stereo, 0, mono.getNumSamples()));
}

TEST (ImpulseGenerator, PreDelayLeavesTheStartSilent)
{
    const double rate = 8000.0;
    auto impulse = impulseBufferFor (2, rate);

    const int length = generateImpulse (impulse, impulse.getNumSamples(), rate, reverbSettings (1, 0.5, 0.3, 0.05));
    // 0.05 s at 8000 Hz. The energy up to here must be exactly zero, which also rules out a
    // network or reflection that starts early.
    const int preDelay = 400;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (energy (impulse, c, 0, preDelay), 0.0);
        EXPECT_GT (energy (impulse, c, preDelay, length), 0.0);
    }

    // A pre-delay beyond the capacity leaves a silent impulse of full length.
    EXPECT_EQ (generateImpulse (impulse, impulse.getNumSamples(), rate, reverbSettings (1, 0.5, 0.3, 20.0)),
               impulse.getNumSamples());
    // The same buffer still held the audible impulse from the first build, so this also shows that
    // a build with no room for sound wipes the old one.
    EXPECT_EQ (impulse.getMagnitude (0, impulse.getNumSamples()), 0.0f);
}

TEST (ImpulseGenerator, EveryTypeIsFiniteAndDecays)
{
    const double rate = 8000.0;
    for (int type = 0; type < numReverbTypes; ++type)
    {
        for (double tone : { -1.0, 0.0, 1.0 })
        {
            auto impulse = impulseBufferFor (2, rate);
            const int length = generateImpulse (impulse, impulse.getNumSamples(), rate,
                                                reverbSettings (type, 1.0, 0.5, 0.0, tone));
            // Without pre-delay the length covers the RT60, so an ideal exponential falls about 54
            // dB from the first tenth to the last. The limit of 1e-3 in energy is 30 dB, which
            // leaves room for each type's own shape.
            const int tenth = length / 10;

            for (int c = 0; c < 2; ++c)
            {
                const auto* samples = impulse.getReadPointer (c);
                bool finite = true;
                // The results are gathered into one flag, so a diverging network reports one
                // failure per channel instead of thousands.
                for (int i = 0; i < length; ++i)
                    finite = finite && std::isfinite (samples[i]) && std::abs (samples[i]) < 4.0f;

                EXPECT_TRUE (finite) << "type " << type << " tone " << tone;
                const double early = energy (impulse, c, 0, tenth);
                const double late = energy (impulse, c, length - tenth, length);
                EXPECT_GT (early, 0.0);
                EXPECT_LT (late, early * 1e-3) << "type " << type << " tone " << tone << " channel " << c;
            }
        }
    }
}

TEST (ImpulseGenerator, EarlyReflectionCountsAndPositions)
{
    const double rate = 48000.0;
    const int preDelay = 1234;

    for (int type = 0; type < numReverbTypes; ++type)
    {
        const auto& reverb = reverbTypeAt (type);
        // Each type starts a fresh generator from its own seed, so the result does not depend on
        // the types tested before it.
        ImpulseRandom random (impulseSeedFor (type));
        const auto taps = drawEarlyReflections (reverb, random, rate, preDelay);

        ASSERT_EQ ((int) taps.size(), reverb.earlyCount) << reverb.name;
        const int earliest = preDelay + (int) std::round (0.004 * rate);
        // The last tap has index earlyCount - 1 and may come up to half a spacing late, hence
        // earlyCount - 0.5. The 4 ms offset applies to both bounds: at 48 kHz it is 192 frames, so
        // the earliest place is 1234 + 192 = 1426.
        const int latest = preDelay + (int) std::round (((reverb.earlyCount - 0.5) * reverb.earlySpacing + 0.004) * rate);

        for (size_t e = 0; e < taps.size(); ++e)
        {
            EXPECT_GE (taps[e].position, earliest) << reverb.name;
            EXPECT_LE (taps[e].position, latest) << reverb.name;
            EXPECT_LE (std::abs (taps[e].amplitude), 0.6) << reverb.name;
            // Positions must strictly rise. EarlyReflectionsLandInTheImpulse relies on it, since
            // it sets each tap's sample rather than adding to it.
            if (e > 0)
                EXPECT_GT (taps[e].position, taps[e - 1].position) << reverb.name;
        }
    }

    ImpulseRandom random (impulseSeedFor (1));
    const auto roomTaps = drawEarlyReflections (reverbTypeAt (1), random, rate, preDelay);
    EXPECT_EQ (roomTaps.size(), 8u);
    EXPECT_GE (roomTaps.front().position - preDelay, (int) (0.004 * rate));
    EXPECT_LE (roomTaps.back().position - preDelay, (int) (0.14 * rate));
}

// Before the shortest delay line first speaks, the impulse holds only the early
// reflections, so their places and levels can be read off directly.
TEST (ImpulseGenerator, EarlyReflectionsLandInTheImpulse)
{
    const double rate = 16000.0;
    const int preDelay = 160;
    int tapsSeen = 0;

    for (int type = 0; type < numReverbTypes; ++type)
    {
        const auto settings = reverbSettings (type, 1.0, 0.5, preDelay / rate);
        auto impulse = impulseBufferFor (2, rate);
        const int length = generateImpulse (impulse, impulse.getNumSamples(), rate, settings);

        const auto plan = planImpulse (settings, rate, impulse.getNumSamples());
        const auto layout = networkLayoutFor (reverbTypeAt (type), rate, plan);
        int shortestLine = layout.lineLength[0];
        for (int line : layout.lineLength)
            shortestLine = std::min (shortestLine, line);
        // The network is first heard one shortest line after the pre-delay. Modulation can shorten
        // that line by up to its depth, so the depth, rounded up, and two more frames are taken
        // off to keep the window free of network output.
        const int quietEnd = std::min (length, preDelay + shortestLine - (int) std::ceil (layout.modulationDepth) - 2);

        // The generator sits outside the channel loop on purpose: channel 1 takes the draws that
        // follow those of channel 0, as in the build. Reseeding per channel would give both the
        // same taps.
        ImpulseRandom random (impulseSeedFor (type));
        for (int c = 0; c < 2; ++c)
        {
            juce::AudioBuffer<float> expected (1, quietEnd);
            expected.clear();
            for (const auto& tap : drawEarlyReflections (reverbTypeAt (type), random, rate, preDelay))
                if (tap.position < quietEnd)
                {
                    // The cast to float has to match the build's own rounding, because the
                    // comparison is exact.
                    expected.setSample (0, tap.position, (float) tap.amplitude);
                    ++tapsSeen;
                }

            EXPECT_TRUE (channelsEqual (impulse, c, expected, 0, quietEnd)) << "type " << type << " channel " << c;
        }
    }

    // Guards against an empty test: if the windows ended before the taps, silence would match
    // silence for each type.
    EXPECT_GT (tapsSeen, 4);
}

//==============================================================================
TEST (ImpulseUserCopy, CutsFadesAndPlacesBehindThePreDelay)
{
    const double rate = 8000.0;
    const int capacity = impulseCapacityFor (rate);
    const int fade = 80;

    struct Case { const char* what; int userLength; double swell, decay, preDelay; int expectedLength, copied; };
    // Frames copied are the least of the file's length, the longer of swell and Decay, and the
    // room behind the pre-delay. In the fourth row that is min (119000, 120000, 112000) = 112000,
    // so Hall's 10 s tail cap does not apply to files. With nothing loaded the length is still the
    // pre-delay plus one frame, 800 + 1.
    const Case cases[] = {
        { "shorter than wanted", 4000, 1.0, 1.0, 0.0, 4000, 4000 },
        { "cut at the swell length", 20000, 1.5, 1.0, 0.0, 12000, 12000 },
        { "cut at Decay", 20000, 0.5, 2.0, 0.01, 16000 + 80, 16000 },
        { "pre-delay pushes past the capacity", 119000, 15.0, 10.0, 1.0, capacity, capacity - 8000 },
        { "pre-delay fills the capacity", 4000, 1.0, 1.0, 15.0, capacity, 0 },
        { "nothing loaded", 0, 1.0, 1.0, 0.1, 801, 0 },
    };

    for (const auto& c : cases)
    {
        // A buffer needs at least one frame even when the stated length is 0. The signal stays
        // between 0.25 and 0.75, so a zero in the output can only come from the fade or from
        // silence.
        juce::AudioBuffer<float> user (1, std::max (1, c.userLength));
        for (int i = 0; i < user.getNumSamples(); ++i)
            user.setSample (0, i, 0.5f + 0.25f * std::sin (0.01f * (float) i));

        auto impulse = impulseBufferFor (2, rate);
        const int length = copyUserImpulse (impulse, capacity, rate, reverbSettings (2, c.decay, c.swell, c.preDelay),
                                            user, c.userLength);
        ASSERT_EQ (length, c.expectedLength) << c.what;

        const int preDelay = (int) std::round (c.preDelay * rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (impulse.getMagnitude (ch, 0, std::min (preDelay, capacity)), 0.0f) << c.what;
            // With nothing copied, the pointer below could start at the buffer's very end and the
            // fade's indices would be negative, so the silent cases stop here.
            if (c.copied == 0)
            {
                EXPECT_EQ (impulse.getMagnitude (ch, 0, capacity), 0.0f) << c.what;
                continue;
            }

            const auto* out = impulse.getReadPointer (ch, preDelay);
            EXPECT_EQ (out[0], user.getSample (0, 0)) << c.what;
            // The last frame before the fade is still untouched. For 4000 copied frames that is
            // index 3919; the fade takes 3920 to 3999, with gains from 79/80 down to 0.
            EXPECT_EQ (out[c.copied - fade - 1], user.getSample (0, c.copied - fade - 1)) << c.what;
            // The fade is linear in k / fade and reaches exactly zero on the last sample.
            for (int k : { fade - 1, fade / 2, 1 })
                EXPECT_FLOAT_EQ (out[c.copied - 1 - k], user.getSample (0, c.copied - 1 - k) * (float) k / (float) fade)
                    << c.what << " k " << k;
            EXPECT_EQ (out[c.copied - 1], 0.0f) << c.what;
            EXPECT_EQ (impulse.getMagnitude (ch, preDelay + c.copied, capacity - preDelay - c.copied), 0.0f) << c.what;
        }
    }
}

TEST (ImpulseUserCopy, StereoSourceFeedsMatchingChannels)
{
    juce::AudioBuffer<float> user (2, 1000);
    user.clear();
    for (int i = 0; i < 1000; ++i)
    {
        user.setSample (0, i, 0.25f);
        user.setSample (1, i, -0.5f);
    }

    auto impulse = impulseBufferFor (3, 8000.0);
    ASSERT_EQ (copyUserImpulse (impulse, impulse.getNumSamples(), 8000.0, reverbSettings (0, 1.0, 1.0), user, 1000),
               1000);
    // Frame 10 lies far ahead of the 80-frame fade, which starts at 920, so the source level must
    // appear unchanged.
    EXPECT_EQ (impulse.getSample (0, 10), 0.25f);
    EXPECT_EQ (impulse.getSample (1, 10), -0.5f);
    EXPECT_EQ (impulse.getSample (2, 10), -0.5f); // further channels repeat the last source channel
}

//==============================================================================
TEST (ImpulseUserFiles, FolderIsDocumentsOstrelIRs)
{
    const auto folder = userImpulseFolder();
    EXPECT_EQ (folder.getFileName(), "IRs");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Ostrel");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

TEST (ImpulseUserFiles, MissingFolderIsCreatedAndNothingLoaded)
{
    TemporaryFolder temp ("vesperine-impulse-tests-");
    // Neither of the two nested folders exists yet, so the loader has to create the parent as
    // well.
    const auto folder = temp.getFolder().getChildFile ("Ostrel").getChildFile ("IRs");
    UserImpulses users;
    loadUserImpulses (folder, 8000.0, impulseCapacityFor (8000.0), users);

    EXPECT_TRUE (folder.isDirectory());
    for (int t = 0; t < numReverbTypes; ++t)
    {
        EXPECT_FALSE (users.userImpulseLoaded[(size_t) t].load());
        EXPECT_EQ (users.userImpulseLength[(size_t) t], 0);
    }
}

TEST (ImpulseUserFiles, ExtensionOrderAndDirectoriesPassedOver)
{
    TemporaryFolder temp ("vesperine-impulse-tests-");
    const auto& folder = temp.getFolder();
    // The level tells which extension was read: 0.25 for .wav, 0.5 for .aiff and 0.75 for .aif.
    // Hall and Room thus show that .wav comes before .aiff and .aiff before .aif, and Space shows
    // that a directory named like a file does not end the search.
    writeDcWav (folder.getChildFile ("Hall.wav"), 0.25f);
    writeDcAiff (folder.getChildFile ("Hall.aiff"), 0.5f);
    writeDcAiff (folder.getChildFile ("Room.aiff"), 0.5f);
    writeDcAiff (folder.getChildFile ("Room.aif"), 0.75f);
    writeDcAiff (folder.getChildFile ("Chamber.aif"), 0.75f);
    folder.getChildFile ("Space.wav").createDirectory();
    writeDcAiff (folder.getChildFile ("Space.aiff"), 0.5f);
    folder.getChildFile ("Cathedral.aif").createDirectory();

    UserImpulses users;
    loadUserImpulses (folder, 8000.0, impulseCapacityFor (8000.0), users);

    struct Expectation { int type; bool loaded; float level; };
    const Expectation expectations[] = {
        { 0, false, 0.0f }, { 1, true, 0.5f }, { 2, true, 0.25f },
        { 3, true, 0.75f }, { 4, true, 0.5f }, { 5, false, 0.0f },
    };

    for (const auto& e : expectations)
    {
        const auto t = (size_t) e.type;
        ASSERT_EQ (users.userImpulseLoaded[t].load(), e.loaded) << reverbTypeAt (e.type).name;
        if (! e.loaded)
            continue;

        EXPECT_EQ (users.userImpulseLength[t], 800);
        EXPECT_EQ (users.userImpulses[t].getNumChannels(), 1);
        EXPECT_NEAR (users.userImpulses[t].getSample (0, 400), e.level, 1e-5) << reverbTypeAt (e.type).name;
    }
}

TEST (ImpulseUserFiles, BadFilesAreSkippedSafely)
{
    TemporaryFolder temp ("vesperine-impulse-tests-");
    const auto& folder = temp.getFolder();
    folder.getChildFile ("Plate.wav").replaceWithText ("this is not audio, just words in a text file");
    folder.getChildFile ("Room.wav").create(); // zero bytes
    const auto headerOnly = rawWav (1, 16, 0, 0);
    // The first 20 bytes end right after the format chunk's size field, so none of the 16 bytes it
    // announces are there.
    folder.getChildFile ("Hall.wav").replaceWithData (headerOnly.getData(), 20); // cut inside the format chunk
    const auto truncated = rawWav (1, 16, 4000, 100);
    folder.getChildFile ("Chamber.wav").replaceWithData (truncated.getData(), truncated.getSize());
    // One frame of 3000 channels takes 12000 bytes. The file is turned down altogether, unlike a
    // four-channel one, which loads with its first two.
    const auto manyChannels = rawWav (3000, 32, 100, 1);
    folder.getChildFile ("Space.wav").replaceWithData (manyChannels.getData(), manyChannels.getSize());
    const auto huge = rawHugeAiff();
    folder.getChildFile ("Cathedral.aiff").replaceWithData (huge.getData(), huge.getSize());

    const double rate = 8000.0;
    const int capacity = impulseCapacityFor (rate);
    UserImpulses users;
    loadUserImpulses (folder, rate, capacity, users);

    for (int t : { 0, 1, 2, 4 })
        EXPECT_FALSE (users.userImpulseLoaded[(size_t) t].load()) << reverbTypeAt (t).name;

    // A WAV cut short reads as far as it goes; the rest is silence.
    ASSERT_TRUE (users.userImpulseLoaded[3].load());
    // The length follows the header's claim of 4000 frames, though the file holds only 100 of
    // them.
    EXPECT_EQ (users.userImpulseLength[3], 4000);
    const auto& chamber = users.userImpulses[3];
    EXPECT_GT (chamber.getMagnitude (0, 0, 100), 0.0f);
    EXPECT_EQ (chamber.getMagnitude (0, 100, chamber.getNumSamples() - 100), 0.0f);

    // Two billion claimed frames at 48 kHz: only 24 s × 8000 frames are read, which
    // resample to a sixth of that.
    ASSERT_TRUE (users.userImpulseLoaded[5].load());
    EXPECT_EQ (users.userImpulseLength[5], 32000);
    EXPECT_EQ (users.userImpulses[5].getNumSamples(), 32000);
}

TEST (ImpulseUserFiles, MetadataChunkClaimingMoreThanTheFileIsSkipped)
{
    // A valid AIFF with an instrument chunk after the sample data that claims almost 4 GB.
    juce::MemoryBlock aiff;
    {
        juce::AudioBuffer<float> tone (1, 800);
        for (int i = 0; i < 800; ++i)
            tone.setSample (0, i, 0.5f);
        // The writer owns this stream. The inner scope must end before the block's size is read,
        // because the writer completes the header and the stream settles the block's size as they
        // are destroyed.
        auto* stream = new juce::MemoryOutputStream (aiff, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::AiffAudioFormat().createWriterFor (stream, 8000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (tone, 0, 800);
    }
    const auto goodSize = aiff.getSize();
    juce::MemoryOutputStream hostile (aiff, true);
    hostile.write ("INST", 4);
    hostile.writeIntBigEndian ((int) 0xfffffff0);
    hostile.writeRepeatedByte (0, 20);
    // Flushing trims the block to what was written. Without it, the size read below could include
    // spare space.
    hostile.flush();
    // The FORM size leaves out its own 8-byte header and is rewritten big-endian at offset 4. It
    // then agrees with the longer file, so the chunk's own claim is the only wrong size in
    // Hall.aiff.
    const auto formSize = (uint32_t) (aiff.getSize() - 8);
    const uint8_t sizeBytes[] = { uint8_t (formSize >> 24), uint8_t (formSize >> 16), uint8_t (formSize >> 8), uint8_t (formSize) };
    aiff.copyFrom (sizeBytes, 4, 4);
    ASSERT_GT (aiff.getSize(), goodSize);

    TemporaryFolder temp ("vesperine-impulse-tests-");
    temp.getFolder().getChildFile ("Hall.aiff").replaceWithData (aiff.getData(), aiff.getSize());
    // This copy stops before the added chunk, yet its FORM size still counts those 28 bytes. It
    // loads all the same, so an overstated FORM size alone does not turn a file down.
    temp.getFolder().getChildFile ("Room.aiff").replaceWithData (aiff.getData(), goodSize);
    UserImpulses users;
    loadUserImpulses (temp.getFolder(), 8000.0, impulseCapacityFor (8000.0), users);
    EXPECT_FALSE (users.userImpulseLoaded[2].load());
    EXPECT_TRUE (users.userImpulseLoaded[1].load()); // the same file without the chunk loads
}

TEST (ImpulseUserFiles, RatesChannelsAndLengthLimits)
{
    struct Case { const char* what; int channels; double fileRate, engineRate; int fileSamples, expectedLength, expectedChannels; };
    // The read limit is 24 s counted at the engine's rate but applied to the file's frames. In the
    // last row 24 × 8000 = 192000 frames are read from the 16 kHz file, which resample to 96000,
    // or 12 s. In the row above, 192000 frames are read and then cut to the 15 s capacity.
    const Case cases[] = {
        { "same rate stereo", 2, 8000.0, 8000.0, 1000, 1000, 2 },
        { "96 kHz into 48 kHz, four channels", 4, 96000.0, 48000.0, 9601, 4800, 2 },
        { "24 kHz into 48 kHz", 1, 24000.0, 48000.0, 2400, 4800, 1 },
        { "25 s file capped at 15 s", 1, 8000.0, 8000.0, 200000, 120000, 1 },
        { "reading stops after 24 s at the engine rate", 1, 16000.0, 8000.0, 400000, 96000, 1 },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder temp ("vesperine-impulse-tests-");
        juce::WavAudioFormat wav;
        // Each channel has its own level, 0.1, 0.2 and so on, so the four-channel file shows that
        // the first two are kept and not mixed. The tolerance below allows for 16-bit steps and
        // resampling.
        writeAudioFile (wav, temp.getFolder().getChildFile ("Hall.wav"), c.channels, c.fileRate, c.fileSamples,
                        [] (int channel, int) { return 0.1f * (float) (channel + 1); }, 16);

        UserImpulses users;
        loadUserImpulses (temp.getFolder(), c.engineRate, impulseCapacityFor (c.engineRate), users);

        ASSERT_TRUE (users.userImpulseLoaded[2].load()) << c.what;
        EXPECT_EQ (users.userImpulseLength[2], c.expectedLength) << c.what;
        const auto& loaded = users.userImpulses[2];
        ASSERT_EQ (loaded.getNumChannels(), c.expectedChannels) << c.what;
        for (int channel = 0; channel < c.expectedChannels; ++channel)
            EXPECT_NEAR (loaded.getSample (channel, c.expectedLength / 2), 0.1f * (float) (channel + 1), 1e-3)
                << c.what << " channel " << channel;
    }
}

TEST (ImpulseUserFiles, NanAndInfinityInAFloatFileCountAsSilenceAndHugeValuesAreScaled)
{
    {
        TemporaryFolder temp ("vesperine-impulse-tests-");
        juce::WavAudioFormat wav;
        // The samples are close to the largest float, about 3.4e38, and the 2:1 rate change has to
        // combine neighbours, so sums could overflow to infinity unless the values are scaled down
        // first.
        writeAudioFile (wav, temp.getFolder().getChildFile ("Hall.wav"), 1, 96000.0, 960,
                        [] (int, int i) { return i % 2 == 0 ? 3.0e38f : -2.0e38f; }, 32);
        UserImpulses users;
        loadUserImpulses (temp.getFolder(), 48000.0, impulseCapacityFor (48000.0), users);
        ASSERT_TRUE (users.userImpulseLoaded[2].load());
        const auto& loaded = users.userImpulses[2];
        EXPECT_LE (loaded.getMagnitude (0, users.userImpulseLength[2]), 1.5f);
        for (int i = 0; i < users.userImpulseLength[2]; ++i)
            ASSERT_TRUE (std::isfinite (loaded.getSample (0, i))) << i;
    }

    TemporaryFolder temp ("vesperine-impulse-tests-");
    juce::WavAudioFormat wav;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // Every fourth frame is 0.25 and the rest run through the bad values: NaN, +inf, -inf, 0.25,
    // +inf, -inf, NaN, 0.25 and so on. File and engine rates are equal, so frames can be compared
    // one by one, and the good ones must come back unscaled.
    writeAudioFile (wav, temp.getFolder().getChildFile ("Hall.wav"), 2, 8000.0, 800,
                    [&] (int, int i) { return i % 4 == 3 ? 0.25f : bad[i % 4 == 3 ? 0 : i % 3]; }, 32);

    UserImpulses users;
    loadUserImpulses (temp.getFolder(), 8000.0, impulseCapacityFor (8000.0), users);
    ASSERT_TRUE (users.userImpulseLoaded[2].load());
    const auto& loaded = users.userImpulses[2];
    for (int channel = 0; channel < loaded.getNumChannels(); ++channel)
        for (int i = 0; i < users.userImpulseLength[2]; ++i)
            ASSERT_EQ (loaded.getSample (channel, i), i % 4 == 3 ? 0.25f : 0.0f) << channel << ":" << i;

    RenderSettings settings;
    settings.reverbType = 2;
    // This buffer is deliberately left uncleared here, so its contents are indeterminate and the
    // build has to write each frame within the length it returns.
    juce::AudioBuffer<float> impulse (2, impulseCapacityFor (8000.0));
    const int length = buildImpulse (impulse, impulse.getNumSamples(), 8000.0, settings, users);
    ASSERT_GT (length, 0);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (std::isfinite (impulse.getSample (channel, i)));
}

TEST (ImpulseUserFiles, BuildPrefersTheLoadedFileOfTheSelectedType)
{
    TemporaryFolder temp ("vesperine-impulse-tests-");
    writeDcWav (temp.getFolder().getChildFile ("Hall.wav"), 0.25f, 8000.0, 4000);

    const double rate = 8000.0;
    const int capacity = impulseCapacityFor (rate);
    UserImpulses users;
    loadUserImpulses (temp.getFolder(), rate, capacity, users);
    ASSERT_TRUE (users.userImpulseLoaded[2].load());

    auto built = impulseBufferFor (2, rate);
    auto expected = impulseBufferFor (2, rate);

    const auto hall = reverbSettings (2, 1.0, 0.2, 0.01);
    // Both builds run inside the macro's arguments, each into its own buffer, and the lines after
    // it compare what they left. The 4000-frame file behind an 80-frame pre-delay is shorter than
    // the 1 s Decay, so it is used whole.
    EXPECT_EQ (buildImpulse (built, capacity, rate, hall, users),
               copyUserImpulse (expected, capacity, rate, hall, users.userImpulses[2], users.userImpulseLength[2]));
    EXPECT_TRUE (channelsEqual (built, 1, expected, 1, capacity));

    // Plate has no file, and 7 is clamped to Cathedral, which has none either, so both must fall
    // back to the generator even though a Hall file is loaded.
    for (int type : { 0, 7 })
    {
        const auto settings = reverbSettings (type, 0.5, 0.2);
        EXPECT_EQ (buildImpulse (built, capacity, rate, settings, users),
                   generateImpulse (expected, capacity, rate, settings));
        EXPECT_TRUE (channelsEqual (built, 0, expected, 0, capacity)) << "type " << type;
    }
}

#if VESPERINE_NETWORK_WIDE && VESPERINE_NETWORK_PAIR
// The AVX2 network gives each channel bit for bit what the SSE2 pair gives it, for every type, at
// two rates, past the LFO's resyncs and the diffuser's falling silent.
TEST (ImpulseNetwork, TheWidePathGivesThePairPathsChannelsBitForBit)
{
    if (! wideNetworkAvailable())
        GTEST_SKIP() << "this processor has no AVX2";
    // Sets the thread's denormal handling for both paths until the test ends, so tiny values in
    // the dying tails are treated alike in each.
    const juce::ScopedNoDenormals noDenormals;
    constexpr int headroom = 32;
    for (const double rate : { 44100.0, 96000.0 })
        for (int typeIndex = 0; typeIndex < numReverbTypes; ++typeIndex)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + reverbTypeAt (typeIndex).name);
            RenderSettings settings;
            settings.reverbType = typeIndex;
            settings.decaySec = 4.0;
            settings.tone = 0.3;
            const auto plan = planImpulse (settings, rate, impulseCapacityFor (rate));
            const auto& type = reverbTypeAt (typeIndex);
            const auto layout = networkLayoutFor (type, rate, plan);
            const int samples = (int) (2.5 * rate);
            std::vector<float> pair0 ((size_t) samples), pair1 ((size_t) samples), wide0 ((size_t) samples),
                wide1 ((size_t) samples);
            // The pair path renders both channels in one call, while the wide path renders one per
            // call and picks it by the third argument. Layout, damping and headroom must be the
            // same in all three calls for the bits to match.
            renderNetworkPair (pair0.data(), pair1.data(), samples, 0, layout, type, plan.damping, headroom);
            renderNetworkWide (wide0.data(), samples, 0, layout, type, plan.damping, headroom);
            renderNetworkWide (wide1.data(), samples, 1, layout, type, plan.damping, headroom);
            // Comparing bytes is stricter than comparing floats: it tells -0.0 from 0.0. It would
            // also accept two silent buffers, which is why the peak is checked afterwards.
            EXPECT_EQ (std::memcmp (pair0.data(), wide0.data(), sizeof (float) * (size_t) samples), 0);
            EXPECT_EQ (std::memcmp (pair1.data(), wide1.data(), sizeof (float) * (size_t) samples), 0);
            EXPECT_GT (*std::max_element (wide1.begin(), wide1.end()), 0.001f);
        }
}
#endif
