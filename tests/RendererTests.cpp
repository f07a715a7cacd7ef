/*
 * Renders synthetic takes through the swell code and checks lengths, positions, levels and spectra
 * against values worked out by hand. A take and a noise, flat or sine impulse go either through
 * the whole path, where the onset is detected, moved by the offset and then used as the word, or
 * straight into the swell step with a known word position, so that detection tolerance doesn't
 * blur exact sample checks. Results land in a preallocated render object whose length field tells
 * how much of its buffer is valid. The detector, body search, tone tilt, cut filters and
 * convolution are also called on their own.
 */
#include "SignalMeasures.h"
#include "TakeFixtures.h"
#include "engine/render/Convolution.h"
#include "engine/capture/OnsetDetection.h"
#include "engine/render/SwellRenderer.h"
#include "engine/render/SwellShaping.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// One minute is longer than the 13 s the render buffer can hold, so with this start the room
// before timeline 0 never limits a swell. At 48 kHz it is 2,880,000 samples.
int64_t farIntoSong (double sampleRate)
{
    return (int64_t) (60.0 * sampleRate);
}

// The buffer size is itself one of the limits on the swell, so it must stay in step with the 13 s
// case of the length test: at 8 kHz it gives exactly 104000 samples. Rounding up keeps a
// fractional rate from losing the last sample.
SwellRender makeRender (int channels, double sampleRate)
{
    SwellRender render;
    render.renderOutput.setSize (channels, (int) std::ceil (13.0 * sampleRate));
    render.renderOutput.clear();
    return render;
}

// preDelay zeros, then 1.0 (the loudest sample), then noise decaying to -60 dB after t60.
juce::AudioBuffer<float> decayingNoiseImpulse (int channels, double sampleRate, double seconds, int preDelay = 0,
                                               double t60 = 1.2)
{
    // The part after the pre-delay must be at least one sample long, because the peak is written
    // at index preDelay without a check.
    const int length = preDelay + (int) (seconds * sampleRate);
    juce::AudioBuffer<float> impulse (channels, length);
    impulse.clear();

    for (int channel = 0; channel < channels; ++channel)
    {
        // A fixed seed for each channel makes every run repeatable while the channels still differ
        // from each other.
        juce::Random random (17 + channel);

        for (int i = preDelay; i < length; ++i)
        {
            const double t = (i - preDelay) / sampleRate;
            // The exponent reaches -3 when t equals t60, which is a gain of 0.001 or -60 dB. With
            // the default t60 of 1.2 s, the gain at 0.6 s is 10 to the power -1.5, about 0.032.
            impulse.setSample (channel, i,
                               (2.0f * random.nextFloat() - 1.0f) * (float) std::pow (10.0, -3.0 * t / t60));
        }

        // Overwrites the first noise sample. The noise stays within -1 to 1, so this peak has a
        // known place and height that the pre-delay test can look for.
        impulse.setSample (channel, preDelay, 1.0f);
    }

    return impulse;
}

// The count must be above zero, since it is the divisor. Summing in double keeps small samples
// from being rounded away beside a large running sum.
float rms (const float* samples, int start, int count)
{
    double sum = 0.0;

    for (int i = start; i < start + count; ++i)
        sum += (double) samples[i] * samples[i];

    return (float) std::sqrt (sum / count);
}

// Looks only at the first numSamples of each channel, so callers can pass the render length and
// leave out the rest of the buffer, which isn't part of the swell.
bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

// The tolerance for anything located by level: 5 ms, or 240 samples at 48 kHz. A window that
// starts up to this far ahead of a burst can already reach into it.
int levelWindow (double sampleRate)
{
    return (int) (0.005 * sampleRate);
}
} // namespace

TEST (RendererOnset, TakeWithoutAWordGivesNoOnsetAndNoSwell)
{
    struct Case
    {
        const char* name;
        TakeBuilder take;
        // Passed on separately from the buffer. The last case has an audible tone in its buffer
        // but a length of 0, so an onset there would mean that samples beyond the given length
        // were read.
        int length;
    };
    const Case cases[] = {
        { "silence", TakeBuilder (rate, 2.0), 96000 },
        { "hiss below the detector's floor", TakeBuilder (rate, 2.0).noise (1.0e-7f), 96000 },
        { "empty take", TakeBuilder (rate, 2.0).tone (0.5, 1.0, 220.0, 0.5f), 0 },
    };
    const auto impulse = decayingNoiseImpulse (1, rate, 1.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto render = makeRender (1, rate);
        renderTake (c.take.buffer(), c.length, impulse, impulse.getNumSamples(), rate, farIntoSong (rate),
                    RenderSettings(), 1, render);
        // Without a word both positions are -1, which can't be confused with a word at sample 0,
        // and the length is 0.
        EXPECT_EQ (render.renderOnset, -1);
        EXPECT_EQ (render.renderWordPosition, -1);
        EXPECT_EQ (render.renderLength, 0);
    }
}

TEST (RendererOnset, FindsTheFirstWindowReachingIntoTheBurst)
{
    const auto take = TakeBuilder (rate, 2.0).noise (0.001f).tone (0.3, 0.5, 220.0, 0.5f);
    const int burst = take.samplesAt (0.3);

    // The burst is so far above the 0.001 noise that both ends of the sensitivity range must
    // agree. It starts at sample 14400, so an onset from 14160 to 14400 passes.
    for (double sensitivity : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (sensitivity);
        const int onset = detectOnset (take.buffer(), take.length(), rate, sensitivity);
        EXPECT_GE (onset, burst - levelWindow (rate));
        EXPECT_LE (onset, burst);
    }
}

TEST (RendererWord, StartOffsetMovesTheWordAndClampsToTheTake)
{
    struct Case
    {
        const char* name;
        double takeSec, burstSec, offsetSec;
        // A function rather than a number, because the detected onset may lie up to 240 samples
        // ahead of the burst and the offset counts from the onset. At 48 kHz, 0.05 s adds 2400
        // samples and -0.02 s takes away 960. The two clamped cases ignore the onset: 0.1 - 0.4 s
        // falls before sample 0, and 0.8 + 0.4 s falls past the 1 s take.
        std::function<int (int onset, int length)> expectedWord;
    };
    const Case cases[] = {
        { "early word pulled before the take", 1.0, 0.1, -0.4, [] (int, int) { return 0; } },
        { "late word pushed past the take", 1.0, 0.8, 0.4, [] (int, int length) { return length - 1; } },
        { "later by 50 ms", 2.0, 0.3, 0.05, [] (int onset, int) { return onset + 2400; } },
        { "earlier by 20 ms", 2.0, 0.3, -0.02, [] (int onset, int) { return onset - 960; } },
    };
    const auto impulse = decayingNoiseImpulse (1, rate, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = TakeBuilder (rate, c.takeSec).tone (c.burstSec, 1.0, 220.0, 0.5f);
        RenderSettings settings;
        settings.offsetSec = c.offsetSec;
        settings.swellLengthSec = 0.3;
        auto render = makeRender (1, rate);
        renderTake (take.buffer(), take.length(), impulse, impulse.getNumSamples(), rate, farIntoSong (rate), settings,
                    1, render);

        // The onset is checked first because the expected word position is computed from it.
        ASSERT_GE (render.renderOnset, take.samplesAt (c.burstSec) - levelWindow (rate));
        ASSERT_LE (render.renderOnset, take.samplesAt (c.burstSec));
        EXPECT_EQ (render.renderWordPosition, c.expectedWord (render.renderOnset, take.length()));
    }
}

TEST (RendererLength, SwellIsCutByRoomImpulseAndCapacity)
{
    constexpr double lowRate = 8000.0;
    struct Case
    {
        const char* name;
        double startSec, wordSec, gapSec, swellSec, impulseSec;
        int expectedLength;
    };
    // The shortest limit wins. The room is start plus word minus gap: in the first case 0 + 6400 -
    // 800 = 5600 samples, less than the 12000 asked for. A gap of -0.5 s adds 4000 instead, giving
    // 10400. A 4000-sample impulse reaches back 3999 samples from the word, as its first sample
    // falls on the word itself. In the last case 400 - 800 is negative, which must give 0 and not
    // a negative length.
    const Case cases[] = {
        { "no host position: room before timeline 0", 0.0, 0.8, 0.1, 1.5, 2.0, 5600 },
        { "negative gap ends the swell after the word's start", 0.0, 0.8, -0.5, 1.5, 2.0, 10400 },
        { "take start on the timeline adds room", 0.5, 0.8, 0.1, 1.5, 2.0, 9600 },
        { "full swell length", 60.0, 0.8, 0.1, 1.5, 2.0, 12000 },
        { "short impulse", 60.0, 0.8, 0.0, 1.5, 0.5, 3999 },
        { "13 s capacity", 60.0, 0.8, 0.0, 14.0, 15.0, 104000 },
        { "word too early for any swell", 0.0, 0.05, 0.1, 1.5, 2.0, 0 },
    };
    const auto take = TakeBuilder (lowRate, 2.0).tone (0.0, 2.0, 220.0, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto impulse = decayingNoiseImpulse (1, lowRate, c.impulseSec);
        RenderSettings settings;
        settings.gapSec = c.gapSec;
        settings.swellLengthSec = c.swellSec;
        settings.bodySec = 0.2;
        auto render = makeRender (1, lowRate);
        // The word is given directly, as the tone fills the whole take and these lengths need an
        // exact word position.
        renderSwell (take.buffer(), take.length(), take.samplesAt (c.wordSec), impulse, impulse.getNumSamples(),
                     lowRate, (int64_t) (c.startSec * lowRate), settings, 1, render);
        EXPECT_EQ (render.renderLength, c.expectedLength);
    }
}

TEST (RendererBody, StopsWhereTheLevelReturnsAfterADip)
{
    struct Case
    {
        const char* name;
        float dipLevel;
        double bodySec;
        bool stopsAtSecondSyllable;
    };
    // The second syllable starts 0.35 + 0.15 = 0.5 s after the word. A drop to half the level
    // counts as a dip, one to 0.8 doesn't, and then the body runs its full 4 s. A 0.3 s body ends
    // inside the 0.35 s first syllable, before any dip is reached.
    const Case cases[] = {
        { "silent gap between syllables", 0.0f, 4.0, true },
        { "dip to half the level", 0.5f, 4.0, true },
        { "shallow dip is no dip", 0.8f, 4.0, false },
        { "Body shorter than the syllable", 0.0f, 0.3, false },
    };
    const double onsetSec = 0.2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = TakeBuilder (rate, 5.0).syllables (onsetSec, 0.35, 0.15, c.dipLevel, 1.0);
        const int word = take.samplesAt (onsetSec);
        const int end = findBodyEnd (take.buffer(), take.length(), word, rate, c.bodySec, 0.5);

        // A stop at a returning level is found by level and gets the 5 ms tolerance. A stop at the
        // body length is plain arithmetic and must match to the sample.
        if (c.stopsAtSecondSyllable)
            EXPECT_NEAR (end, take.samplesAt (onsetSec + 0.5), levelWindow (rate));
        else
            EXPECT_EQ (end, word + take.samplesAt (c.bodySec));
    }
}

TEST (RendererFade, ReachesFullLevelAtTheShapesFraction)
{
    // A held level convolved with a flat impulse gives a flat reversed tail, so the swell is the curve itself.
    constexpr double lowRate = 8000.0;
    const auto take = TakeBuilder (lowRate, 3.0).level (1.0, 1.0f);
    // The impulse must outlast the swell and the body together, 8000 + 800 samples here. If it ran
    // out sooner, early output samples would miss part of the body and the tail would no longer be
    // flat.
    juce::AudioBuffer<float> flatImpulse (1, 10000);
    juce::FloatVectorOperations::fill (flatImpulse.getWritePointer (0), 1.0f, flatImpulse.getNumSamples());

    struct Case
    {
        const char* name;
        int fadeShape;
        // The first value is the fraction of the swell at which the fade reaches full level. The
        // other two are the curve at 0.5 and 0.9 of that fade: t for Linear, t squared for
        // Exponential (0.81) and 3t² - 2t³ for S-Curve (2.43 - 1.458 = 0.972).
        double fullAt, atHalfway, atNineTenths;
    };
    const Case cases[] = {
        { "Linear", 0, 0.18, 0.5, 0.9 },
        { "Exponential", 1, 0.45, 0.25, 0.81 },
        { "S-Curve", 2, 0.30, 0.5, 0.972 },
        { "below the range counts as Linear", -1, 0.18, 0.5, 0.9 },
        { "above the range counts as S-Curve", 5, 0.30, 0.5, 0.972 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderSettings settings;
        settings.fadeShape = c.fadeShape;
        settings.swellLengthSec = 1.0;
        settings.bodySec = 0.1;
        auto render = makeRender (1, lowRate);
        renderSwell (take.buffer(), take.length(), take.samplesAt (1.0), flatImpulse, flatImpulse.getNumSamples(),
                     lowRate, farIntoSong (lowRate), settings, 1, render);
        // The indexes below are computed from 8000 samples, so a different length has to end the
        // test here.
        ASSERT_EQ (render.renderLength, 8000);

        const auto* swell = render.renderOutput.getReadPointer (0);
        // Takes one off because the sample at index i has the curve's value at i + 1 steps. Linear
        // is full after 0.18 * 8000 = 1440 steps, so its halfway value of 0.5 is at index 719 and
        // its first full sample at index 1439.
        const auto indexAt = [&] (double fraction) { return (int) std::lround (fraction * c.fullAt * 8000.0) - 1; };
        EXPECT_NEAR (swell[indexAt (0.5)], c.atHalfway, 1.0e-3);
        EXPECT_NEAR (swell[indexAt (0.9)], c.atNineTenths, 1.0e-3);
        // Just before the end of the fade the level must still be short of full, or a fade that
        // finishes too early would pass. The S-Curve is the tightest case, at about 0.9997.
        EXPECT_LT (swell[indexAt (0.99)], 1.0f - 1.0e-4f);

        for (int i = indexAt (1.0); i < render.renderLength; ++i)
            ASSERT_NEAR (swell[i], 1.0f, 1.0e-4f) << "at " << i;
    }
}

TEST (RendererTone, TiltDarkensOrBrightensAndZeroLeavesTheSwellAlone)
{
    auto noise = TakeBuilder (rate, 0.1, 2).noise (0.5f).buffer();
    // The sum of squared steps between neighbouring samples grows with the share of high
    // frequencies, so it tells darker from brighter without a spectrum. It reads channel 0 only.
    const auto roughness = [] (const juce::AudioBuffer<float>& buffer)
    {
        double sum = 0.0;

        for (int i = 1; i < buffer.getNumSamples(); ++i)
            sum += std::pow (buffer.getSample (0, i) - buffer.getSample (0, i - 1), 2.0);

        return sum;
    };
    const double original = roughness (noise);

    struct Case
    {
        double tone;
        int expectedDirection; // -1 darker, 0 untouched, +1 brighter
    };
    // Positive tone darkens and negative tone brightens. Amounts as small as 0.00005 on either
    // side count as zero and must leave the samples bit for bit unchanged.
    const Case cases[] = { { 0.0, 0 }, { 0.00005, 0 }, { -0.00005, 0 }, { 1.0, -1 }, { 0.3, -1 }, { -1.0, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tone);
        // A fresh copy for each case, since the tilt works in place and would otherwise add up
        // from case to case.
        juce::AudioBuffer<float> tilted (noise);
        applyToneTilt (tilted, 2, tilted.getNumSamples(), c.tone);

        if (c.expectedDirection == 0)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    ASSERT_EQ (tilted.getSample (channel, i), noise.getSample (channel, i));
        }
        else if (c.expectedDirection < 0)
        {
            EXPECT_LT (roughness (tilted), 0.8 * original);
        }
        else
        {
            EXPECT_GT (roughness (tilted), 1.5 * original);
        }
    }

    // The low part passes unchanged: a held level stays where it is.
    juce::AudioBuffer<float> held (1, 100);
    juce::FloatVectorOperations::fill (held.getWritePointer (0), 0.25f, 100);
    applyToneTilt (held, 1, 100, 1.0);
    EXPECT_FLOAT_EQ (held.getSample (0, 99), 0.25f);
}

namespace
{
// Switches on exactly one of the two cuts but gives both the same slope and frequency, so a test
// that wants the other one as well has to set its switch and its frequency afterwards.
RenderSettings cutSettings (bool highCut, int slope, double hz)
{
    RenderSettings settings;
    settings.lowCutOn = ! highCut;
    settings.highCutOn = highCut;
    settings.lowCutSlope = settings.highCutSlope = slope;
    settings.lowCutHz = settings.highCutHz = hz;
    return settings;
}
} // namespace

// Sines through the cut filters: the level at the cut frequency, one octave beyond it (below a low
// cut, above a high cut) and well inside the passband. 18 dB/Oct runs a first-order and a
// second-order section at the same frequency, each 3 dB down there. Towards half the rate the
// A cut and where a sine measures it: the level expected at sineHz, in dB.
struct CutCase
{
    const char* name;
    bool highCut;
    int slope;
    double cutHz, sineHz, expectedDb;
};

// filters fall a little faster than analogue ones, so a high cut an octave out is 7.1 dB down, not 7.0.
TEST (RendererFilters, CutsMeasuredOnSinesAtTheCutAndOneOctaveOut)
{
    constexpr bool low = false, high = true;
    // An octave out, a first-order section passes 1/5 of the power (-6.99 dB) and a second-order
    // one 1/17 (-12.30 dB). The steepest slope runs both, so their decibels add up to -19.29, and
    // at the cut to -6.02. The same sum holds for the high cut: -7.11 and -12.59 give -19.70.
    const CutCase cases[] = {
        { "low cut 6 dB/Oct at the cut", low, 0, 200.0, 200.0, -3.01 },
        { "low cut 6 dB/Oct an octave below", low, 0, 200.0, 100.0, -6.99 },
        { "low cut 12 dB/Oct at the cut", low, 1, 200.0, 200.0, -3.01 },
        { "low cut 12 dB/Oct an octave below", low, 1, 200.0, 100.0, -12.30 },
        { "low cut 18 dB/Oct at the cut", low, 2, 200.0, 200.0, -6.02 },
        { "low cut 18 dB/Oct an octave below", low, 2, 200.0, 100.0, -19.29 },
        { "low cut 18 dB/Oct in the passband", low, 2, 200.0, 3200.0, 0.0 },
        { "high cut 6 dB/Oct at the cut", high, 0, 2000.0, 2000.0, -3.01 },
        { "high cut 6 dB/Oct an octave above", high, 0, 2000.0, 4000.0, -7.11 },
        { "high cut 12 dB/Oct at the cut", high, 1, 2000.0, 2000.0, -3.01 },
        { "high cut 12 dB/Oct an octave above", high, 1, 2000.0, 4000.0, -12.59 },
        { "high cut 18 dB/Oct at the cut", high, 2, 2000.0, 2000.0, -6.02 },
        { "high cut 18 dB/Oct an octave above", high, 2, 2000.0, 4000.0, -19.70 },
        { "high cut 18 dB/Oct in the passband", high, 2, 2000.0, 125.0, 0.0 },
        { "low cut below 10 Hz works at 10 Hz", low, 1, 5.0, 10.0, -3.01 },
        { "slope above the range counts as 18 dB/Oct", low, 7, 200.0, 200.0, -6.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto gains = measure::cutFilterGainDb (c.sineHz, cutSettings (c.highCut, c.slope, c.cutHz), rate);
        EXPECT_NEAR (gains[0], c.expectedDb, 0.1);
        // Both channels must be filtered alike, which fails if filter state carries over from one
        // channel to the next.
        EXPECT_NEAR (gains[1], gains[0], 1.0e-3);
    }

    // A high cut above the rate's reach works at 0.49 of the rate, where a sine is 3 dB down.
    constexpr double lowRate = 8000.0;
    EXPECT_NEAR (measure::cutFilterGainDb (3920.0, cutSettings (high, 1, 20000.0), lowRate)[0], -3.01, 0.1);
    // Well below the limited cut a sine must still pass at full level, so the limit can't simply
    // mute or distort the band.
    EXPECT_NEAR (measure::cutFilterGainDb (1000.0, cutSettings (high, 1, 20000.0), lowRate)[0], 0.0, 0.1);
}

TEST (RendererFilters, LeaveAudioAloneWhenOffAndOutsideTheGivenChannelsAndSamples)
{
    const auto input = TakeBuilder (rate, 0.05, 2).noise (0.5f).buffer();
    // Fewer than the 2400 samples in the buffer, so there is a tail on channel 0 that the filters
    // must not touch.
    const int filtered = 1500;

    auto bothOff = cutSettings (false, 2, 100.0);
    bothOff.lowCutOn = false;
    juce::AudioBuffer<float> output (input);
    applyCutFilters (output, 2, input.getNumSamples(), rate, bothOff);
    EXPECT_TRUE (identical (output, input));

    auto bothOn = cutSettings (false, 2, 150.0);
    bothOn.highCutOn = true;
    bothOn.highCutHz = 3000.0;
    output.makeCopyOf (input);
    applyCutFilters (output, 1, filtered, rate, bothOn);
    // Shows that the filters really ran up to the last sample they were given. Without this, the
    // equality checks below would also pass if nothing had been filtered at all.
    EXPECT_GT (std::abs (output.getSample (0, filtered - 1) - input.getSample (0, filtered - 1)), 0.0f);

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i)) << "channel 1, sample " << i;
        if (i >= filtered)
            ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << "channel 0, sample " << i;
    }
}

// The swell of a click through an impulse that is a steady sine is that sine reversed, so the cuts
// can be measured on the rendered swell against the same render without them.
TEST (RendererFilters, TheRenderedSwellCarriesTheCuts)
{
    const CutCase cases[] = {
        { "low cut 12 dB/Oct at the cut", false, 1, 200.0, 200.0, -3.01 },
        { "low cut 12 dB/Oct an octave below", false, 1, 200.0, 100.0, -12.30 },
        { "high cut 6 dB/Oct an octave above", true, 0, 2000.0, 4000.0, -7.11 },
    };
    // The single click sits at the word, so one copy of the impulse makes up the swell. The
    // impulse lasts 1.5 s and the swell 1 s, so the sine doesn't run out within it.
    const auto take = TakeBuilder (rate, 2.0, 2).set (48000, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto impulse = TakeBuilder (rate, 1.5, 2).tone (0.0, 1.5, c.sineHz, 0.5f).buffer();
        const auto renderWith = [&] (const RenderSettings& settings)
        {
            auto render = makeRender (2, rate);
            renderSwell (take.buffer(), take.length(), 48000, impulse, impulse.getNumSamples(), rate,
                         farIntoSong (rate), settings, 2, render);
            // This can't be an ASSERT, because those return without a value and the lambda returns
            // a buffer.
            EXPECT_EQ (render.renderLength, 48000);
            juce::AudioBuffer<float> swell (2, render.renderLength);
            for (int channel = 0; channel < 2; ++channel)
                swell.copyFrom (channel, 0, render.renderOutput, channel, 0, render.renderLength);
            return swell;
        };
        auto settings = cutSettings (c.highCut, c.slope, c.cutHz);
        settings.swellLengthSec = 1.0;
        settings.bodySec = 0.2;
        const auto cut = renderWith (settings);
        // The second render differs only in the two switches. Fade and level are the same in both,
        // so they cancel in the ratio below and the filters' gain is left.
        settings.lowCutOn = settings.highCutOn = false;
        const auto plain = renderWith (settings);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (20.0
                             * std::log10 (measure::steadySineRms (cut, channel, c.sineHz, rate, 0.5)
                                           / measure::steadySineRms (plain, channel, c.sineHz, rate, 0.5)),
                         c.expectedDb, 0.1)
                << "channel " << channel;
    }
}

TEST (RendererChannels, MonoTakeInStereoEngineLeavesChannelOneSilent)
{
    const auto take = TakeBuilder (rate, 2.0, 1).noise (0.001f).tone (0.5, 1.0, 220.0, 0.5f);
    const auto impulse = decayingNoiseImpulse (2, rate, 1.0);
    RenderSettings settings;
    settings.lowCutOn = true;
    settings.highCutOn = true;
    settings.tone = 0.5;
    auto render = makeRender (2, rate);
    // Channel 1 starts full of ones, so the silence checked below has to be written by the render
    // and can't be left over from the cleared buffer.
    juce::FloatVectorOperations::fill (render.renderOutput.getWritePointer (1), 1.0f,
                                       render.renderOutput.getNumSamples());

    renderTake (take.buffer(), take.length(), impulse, impulse.getNumSamples(), rate, farIntoSong (rate), settings, 2,
                render);

    ASSERT_GT (render.renderLength, 0);
    EXPECT_GT (render.renderOutput.getMagnitude (0, 0, render.renderLength), 0.1f);
    EXPECT_EQ (render.renderOutput.getMagnitude (1, 0, render.renderLength), 0.0f);
}

TEST (RendererConvolution, MatchesDirectConvolution)
{
    // Covers single samples, unequal lengths in both directions of scale, and results of 127 and
    // 128 values, just below and exactly at a power of two.
    const std::pair<int, int> sizes[] = { { 1, 1 }, { 1, 9 }, { 3, 5 }, { 64, 64 }, { 65, 64 }, { 300, 41 } };
    juce::Random random (3);

    for (const auto& [n, m] : sizes)
    {
        SCOPED_TRACE (std::to_string (n) + " x " + std::to_string (m));
        std::vector<float> a ((size_t) n), b ((size_t) m);

        for (auto& v : a)
            v = 2.0f * random.nextFloat() - 1.0f;

        for (auto& v : b)
            v = 2.0f * random.nextFloat() - 1.0f;

        const auto result = convolve (a, b);
        ASSERT_EQ (result.size(), (size_t) (n + m - 1));

        for (int k = 0; k < n + m - 1; ++k)
        {
            double direct = 0.0;

            // The bounds keep both indexes inside their arrays. For 3 x 5 values and k = 5, i runs
            // from 1 to 2 and pairs with b[4] and b[3].
            for (int i = juce::jmax (0, k - m + 1); i <= juce::jmin (k, n - 1); ++i)
                direct += (double) a[(size_t) i] * b[(size_t) (k - i)];

            ASSERT_NEAR (result[(size_t) k], direct, 1.0e-4) << "at " << k;
        }
    }

    // An empty input gives an empty result, not one of length 0 + 1 - 1 filled with zeros or a
    // failed allocation.
    EXPECT_TRUE (convolve ({}, { 1.0f }).empty());
}

TEST (RendererRobustness, AwkwardTakesGiveAFiniteSwellOrNone)
{
    struct Case
    {
        const char* name;
        TakeBuilder take;
        bool swellExpected;
    };
    auto nonFinite = TakeBuilder (rate, 2.0).noise (0.001f).tone (0.5, 1.0, 220.0, 0.5f);

    // The spoiled samples lie both in the quiet lead-in and inside the tone, which starts at
    // sample 24000, so onset detection and the swell itself both have to cope with them.
    for (int i : { 10, 5000, 24500, 30000, 60000 })
        nonFinite.set (i, i % 2 == 0 ? notANumber : infinity);

    nonFinite.set (40000, -infinity);

    const Case cases[] = {
        { "silence", TakeBuilder (rate, 2.0), false },
        { "shorter than 5 ms", TakeBuilder (rate, 0.003).noise (0.5f), false },
        { "word in the first samples", TakeBuilder (rate, 1.0).tone (0.0, 0.8, 220.0, 0.5f), true },
        { "DC offset", TakeBuilder (rate, 2.0).offset (0.3f).tone (0.5, 1.0, 220.0, 0.3f), true },
        { "full-scale square wave", TakeBuilder (rate, 2.0).square (200.0, 1.0f), true },
        { "NaN and infinite samples", nonFinite, true },
    };

    RenderSettings settings;
    settings.lowCutOn = true;
    settings.lowCutSlope = 2;
    settings.highCutOn = true;
    settings.highCutSlope = 2;
    settings.tone = -0.5;
    const auto impulse = decayingNoiseImpulse (2, rate, 1.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (int64_t startTL : { (int64_t) 0, farIntoSong (rate) })
        {
            auto render = makeRender (2, rate);
            renderTake (c.take.buffer(), c.take.length(), impulse, impulse.getNumSamples(), rate, startTL, settings, 2,
                        render);

            // Onset and word position are either both set or both -1. The bounds that follow hold
            // for every case, with or without a swell.
            EXPECT_EQ (render.renderOnset < 0, render.renderWordPosition < 0);
            EXPECT_LT (render.renderWordPosition, c.take.length());
            EXPECT_GE (render.renderLength, 0);
            EXPECT_LE (render.renderLength, render.renderOutput.getNumSamples());
            EXPECT_TRUE (allFinite (render.renderOutput, render.renderLength));

            // Whether a swell exists is only checked far into the song. At timeline 0 a word in
            // the first samples has little or no room before it, so its swell may rightly be
            // empty.
            if (startTL > 0)
                EXPECT_EQ (render.renderLength > 0, c.swellExpected);
        }
    }
}

TEST (RendererNonFinite, BadTakeSamplesAreReadAsSilence)
{
    // The bad samples sit where the clean take is exactly 0, so both must render alike.
    const auto clean = TakeBuilder (rate, 2.0, 2).tone (0.5, 1.0, 220.0, 0.5f);
    auto dirty = clean;
    dirty.set (100, notANumber).set (5000, infinity).set (20000, -infinity);
    // The tone begins at phase zero, so its first sample is 0 in the clean take too and reading
    // the infinity as silence changes nothing.
    dirty.set (dirty.samplesAt (0.5), infinity);   // the burst's first sample, inside the body
    dirty.set (dirty.samplesAt (1.6), notANumber); // after the burst, still inside the body
    auto dirtyBuffer = dirty.buffer();
    // Set on the buffer so that only channel 1 is hit. A bad sample in one channel must be treated
    // like one in both.
    dirtyBuffer.setSample (1, 15000, notANumber);

    RenderSettings settings;
    const auto impulse = decayingNoiseImpulse (2, rate, 1.5);
    auto cleanRender = makeRender (2, rate);
    auto dirtyRender = makeRender (2, rate);
    renderTake (clean.buffer(), clean.length(), impulse, impulse.getNumSamples(), rate, farIntoSong (rate), settings, 2,
                cleanRender);
    renderTake (dirtyBuffer, dirty.length(), impulse, impulse.getNumSamples(), rate, farIntoSong (rate), settings, 2,
                dirtyRender);

    ASSERT_GT (cleanRender.renderLength, 0);
    EXPECT_EQ (dirtyRender.renderOnset, cleanRender.renderOnset);
    EXPECT_EQ (dirtyRender.renderWordPosition, cleanRender.renderWordPosition);
    // The loop below indexes both outputs by the clean length, so the lengths have to match first.
    // The samples are compared exactly, as equal input must take the same path through the
    // arithmetic.
    ASSERT_EQ (dirtyRender.renderLength, cleanRender.renderLength);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < cleanRender.renderLength; ++i)
            ASSERT_EQ (dirtyRender.renderOutput.getSample (channel, i),
                       cleanRender.renderOutput.getSample (channel, i));
}

TEST (RendererNonFinite, SwellWithNonFiniteValuesIsNotPublished)
{
    const auto take = TakeBuilder (rate, 2.0).tone (0.5, 1.0, 220.0, 0.5f);

    struct Case
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> spoil;
    };
    const Case cases[] = {
        { "NaN in the impulse", [] (auto& impulse) { impulse.setSample (0, 1234, notANumber); } },
        { "impulse that overflows", [] (auto& impulse) { impulse.applyGain (3.0e38f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto impulse = decayingNoiseImpulse (1, rate, 1.0);
        c.spoil (impulse);
        auto render = makeRender (1, rate);
        renderTake (take.buffer(), take.length(), impulse, impulse.getNumSamples(), rate, farIntoSong (rate),
                    RenderSettings(), 1, render);

        // The onset depends on the take alone, so it is still reported. Only the swell is
        // withheld, by a length of 0.
        EXPECT_GE (render.renderOnset, 0);
        EXPECT_EQ (render.renderLength, 0);
    }
}

TEST (RendererSwellEnd, EnvelopeRisesTowardsTheWord)
{
    const auto take = TakeBuilder (rate, 3.0).noise (0.0001f).tone (1.0, 0.5, 220.0, 0.5f);
    const auto impulse = decayingNoiseImpulse (1, rate, 2.0);
    RenderSettings settings;
    settings.swellLengthSec = 1.0;
    auto render = makeRender (1, rate);
    renderTake (take.buffer(), take.length(), impulse, impulse.getNumSamples(), rate, farIntoSong (rate), settings, 1,
                render);
    ASSERT_EQ (render.renderLength, 48000);

    // 50 ms is 2400 samples, which splits the 48000-sample swell into 20 whole windows and
    // averages over several periods of the 220 Hz tone.
    const int window = take.samplesAt (0.05);
    const auto* swell = render.renderOutput.getReadPointer (0);
    float loudest = 0.0f;

    for (int start = 0; start + window <= render.renderLength; start += window)
        loudest = juce::jmax (loudest, rms (swell, start, window));

    const float last = rms (swell, render.renderLength - window, window);
    const float first = rms (swell, 0, window);
    // The last window may be at most 3 dB below the loudest one, and the first must be more than
    // 20 dB below the last. This leaves room for the noise in the impulse while still demanding a
    // clear rise.
    EXPECT_GT (juce::Decibels::gainToDecibels (last), juce::Decibels::gainToDecibels (loudest) - 3.0f);
    EXPECT_LT (juce::Decibels::gainToDecibels (first), juce::Decibels::gainToDecibels (last) - 20.0f);
}

TEST (RendererSwellEnd, ReverseTailOfTheOnsetEndsPreDelayBeforeTheWord)
{
    // A click as the word: the swell is the impulse played backwards, its loudest sample P before the word.
    const auto take = TakeBuilder (rate, 2.0).set (48000, 1.0f);
    const int word = 48000;
    RenderSettings settings;
    settings.swellLengthSec = 0.5;
    settings.bodySec = 0.2;

    for (int preDelay : { 48, 480, 2400 })
    {
        SCOPED_TRACE (preDelay);
        const auto impulse = decayingNoiseImpulse (1, rate, 0.6, preDelay);
        auto render = makeRender (1, rate);
        renderSwell (take.buffer(), take.length(), word, impulse, impulse.getNumSamples(), rate, farIntoSong (rate),
                     settings, 1, render);
        const int length = render.renderLength;
        ASSERT_EQ (length, 24000);

        // Output index length stands for the word itself.
        const auto* swell = render.renderOutput.getReadPointer (0);
        // Output index length - j holds impulse sample j, so the peak at index P of the impulse
        // lands at length - P: with P = 480 that is 23520. This needs a swell that runs right up
        // to the word, without a gap.
        EXPECT_NEAR (swell[length - preDelay], 1.0f, 1.0e-4f);
        // The pre-delay zeros, reversed, fill the last P - 1 samples before the word.
        EXPECT_LT (render.renderOutput.getMagnitude (0, length - preDelay + 1, preDelay - 1), 1.0e-5f);

        // Checks the decay sample by sample going backwards. Even with P = 2400 these indexes stay
        // above 21400 of 24000, past the end of the longest fade at 0.45 of the swell, so the
        // values can be compared without the fade curve.
        for (int k = 1; k < 200; ++k)
            ASSERT_NEAR (swell[length - preDelay - k], impulse.getSample (0, preDelay + k), 1.0e-4f) << "at " << k;
    }
}
