// The fast render paths (FFTW convolution that keeps only the swell's samples, stages reused
// between renders) against the plain way: every render from scratch with the framework's
// complex FFT over the whole convolution.
#include "EngineTestHarness.h"
#include "PlainRender.h"
#include "ReferenceImpulse.h"
#include "TakeFixtures.h"
#include "engine/render/Convolution.h"
#include "engine/impulse/ImpulseGenerator.h"
#include "engine/capture/OnsetDetection.h"
#include "engine/render/SwellRenderer.h"
#include "engine/render/SwellShaping.h"
#include "engine/impulse/UserImpulses.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using reference::plainConvolve;
using reference::plainRenderTake;

namespace
{
// Largest absolute difference allowed in a single sample, about 100 dB below full scale at 1.0. It
// applies only to renders with both cuts off.
constexpr float tolerance = 1.0e-5f;

// The cut filters run in single precision with poles close to the unit circle: they turn a
// one-ulp change of their input into up to about 3e-5 at their output, in the plain render as
// much as in the fast one. Swells with a cut on are therefore held to this bound, and every
// case is also compared with the cuts off at the strict tolerance.
constexpr float toleranceThroughCuts = 1.0e-4f;

// One cut is enough to widen the bound. In the reuse test the settings accumulate, so the first
// five renders are held to the strict bound and each one from "cuts" onwards to the wider one.
float toleranceFor (const RenderSettings& settings)
{
    return settings.lowCutOn || settings.highCutOn ? toleranceThroughCuts : tolerance;
}

// One set of conditions for a render: the sample rate and settings, plus the length of the
// synthetic take and the time handed to its syllables. The name labels failures, and the impulse
// test also compares it to choose a channel count.
struct Case
{
    const char* name;
    double sampleRate;
    RenderSettings settings;
    double takeSeconds;
    double wordSec;
};

// Starts from default-constructed settings, so a case lists only where it departs from them, and a
// changed default reaches every case that leaves that field alone.
RenderSettings withChanges (std::function<void (RenderSettings&)> change)
{
    RenderSettings settings;
    change (settings);
    return settings;
}

// Builds the list afresh on each call, so a caller may add to its own copy. The reuse test takes
// entry 0 for its sample rate and take, so a new case belongs after it.
std::vector<Case> cases()
{
    return {
        { "defaults", 48000.0, {}, 4.0, 1.0 },
        { "worst case", 48000.0,
          withChanges (
              [] (auto& s)
              {
                  s.reverbType = 5;
                  s.decaySec = 10.0;
                  // The longest swell in the list: 12 s at 48 kHz is 576000 samples, which fits
                  // the 13 s (624000 samples) the tests give their output buffers. A longer swell
                  // here needs a larger capacity there.
                  s.swellLengthSec = 12.0;
                  s.bodySec = 4.0;
              }),
          8.0, 1.0 },
        { "room, shaped", 48000.0,
          withChanges (
              [] (auto& s)
              {
                  s.reverbType = 1;
                  s.tone = 0.6;
                  s.fadeShape = 2;
                  s.lowCutOn = true;
                  s.lowCutSlope = 2;
                  s.highCutOn = true;
              }),
          3.0, 0.8 },
        { "hall, pre-delay", 48000.0,
          withChanges (
              [] (auto& s)
              {
                  s.reverbType = 2;
                  s.preDelaySec = 0.12;
                  s.decaySec = 4.0;
                  s.swellLengthSec = 3.0;
                  s.tone = -0.5;
              }),
          4.0, 1.2 },
        { "space, gap", 48000.0,
          withChanges (
              [] (auto& s)
              {
                  s.reverbType = 4;
                  s.gapSec = 0.2;
                  s.offsetSec = -0.05;
                  s.fadeShape = 1;
              }),
          3.0, 1.0 },
        { "chamber 44.1 kHz", 44100.0,
          withChanges (
              [] (auto& s)
              {
                  s.reverbType = 3;
                  s.swellLengthSec = 2.0;
              }),
          3.0, 0.9 },
        { "plate 96 kHz", 96000.0,
          withChanges (
              [] (auto& s)
              {
                  s.swellLengthSec = 2.5;
                  s.decaySec = 3.0;
                  s.highCutOn = true;
                  s.highCutSlope = 0;
              }),
          3.0, 0.9 },
    };
}

// The chained calls change the builder itself, which is why their result can be dropped and the
// builder returned. Both channels are requested at the case's own rate, so take and impulse agree
// on it.
TakeBuilder takeFor (const Case& c)
{
    TakeBuilder builder (c.sampleRate, c.takeSeconds, 2);
    builder.noise (0.002f).syllables (c.wordSec, 0.35, 0.1, 0.2f, 0.5, 0.5f, 180.0);
    return builder;
}

// Compares every channel of the expected buffer up to the agreed length and reports only the worst
// sample. The ASSERT macros need a void function, and a failed one leaves this helper alone: the
// calling test carries on with its next render.
void expectSameSwell (const juce::AudioBuffer<float>& expected, int expectedLength, const SwellRender& actual,
                      const char* what, float allowed)
{
    // The lengths are settled before any sample is read, because the loop uses the expected length
    // to index both buffers. A length of zero is refused too, since comparing no samples would
    // pass whatever the render did.
    ASSERT_EQ (actual.renderLength, expectedLength) << what;
    ASSERT_GT (expectedLength, 0) << what;
    float worst = 0.0f;

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expectedLength; ++i)
            worst = std::max (worst,
                              std::abs (expected.getSample (channel, i) - actual.renderOutput.getSample (channel, i)));

    EXPECT_LE (worst, allowed) << what;
}

// An impulse buffer allocated at full capacity together with the number of samples in it that
// count. Renders must be given impulseLength, not the buffer's size.
struct Rendered
{
    juce::AudioBuffer<float> impulse;
    int impulseLength = 0;
};

// Takes only the sample rate from the case. The settings come separately because the reuse test
// keeps one case while its settings move on; `plain` picks the reference generator in place of the
// engine's.
Rendered impulseFor (const Case& c, const RenderSettings& settings, bool plain = false)
{
    Rendered r;
    const int capacity = impulseCapacityFor (c.sampleRate);
    r.impulse.setSize (2, capacity);
    r.impulseLength = plain ? reference::referenceGenerateImpulse (r.impulse, capacity, c.sampleRate, settings)
                            : generateImpulse (r.impulse, capacity, c.sampleRate, settings);
    return r;
}
} // namespace

TEST (RenderSpeed, FastRenderMatchesThePlainRenderWithinTolerance)
{
    for (const auto& c : cases())
    {
        const auto take = takeFor (c);
        // Each side convolves with an impulse from its own generator, so a difference between the
        // generators counts against the same tolerance as one between the renders. Both impulses
        // serve the uncut pass as well, as the cuts act on the swell and not on the impulse.
        const auto impulse = impulseFor (c, c.settings);
        const auto plainImpulse = impulseFor (c, c.settings, true);
        const int capacity = (int) std::ceil (13.0 * c.sampleRate);
        const int64_t startTL = (int64_t) (20.0 * c.sampleRate);
        auto uncut = c.settings;
        uncut.lowCutOn = uncut.highCutOn = false;

        // The uncut pass holds the convolution and shaping to the strict bound, and the second
        // adds the cuts at the wider one. For a case without cuts both passes use the same
        // settings.
        for (const auto& settings : { uncut, c.settings })
        {
            juce::AudioBuffer<float> expected (2, capacity);
            // A new JUCE buffer holds undefined samples, so it is cleared to keep anything the
            // plain render leaves unwritten from being random.
            expected.clear();
            const int expectedLength =
                plainRenderTake (take.buffer(), take.length(), plainImpulse.impulse, plainImpulse.impulseLength,
                                 c.sampleRate, startTL, settings, expected);

            // A new result for each pass and no cache argument below: this test covers the fast
            // path without reuse, which the next test adds.
            SwellRender render;
            render.renderOutput.setSize (2, capacity);
            renderTake (take.buffer(), take.length(), impulse.impulse, impulse.impulseLength, c.sampleRate, startTL,
                        settings, 2, render);
            expectSameSwell (expected, expectedLength, render, c.name, toleranceFor (settings));
        }
    }
}

// A sequence of changes through one cache, each render compared with the plain render of the
// settings as they are then: reused stages never leave a stale result behind.
TEST (RenderSpeed, ReusedStagesGiveTheSameSwellAsAFreshRender)
{
    const Case base = cases()[0];
    // The changes pile up on one settings object, so the order matters: "tone" is rendered with
    // the fade, cuts and gap from the steps before it. "same again" alters nothing and should be
    // served from the cache, while "new take" changes the audio instead of a setting.
    const std::vector<std::pair<const char*, std::function<void (RenderSettings&)>>> changes {
        { "first render", [] (auto&) {} },
        { "same again", [] (auto&) {} },
        { "shorter", [] (auto& s) { s.swellLengthSec = 0.6; } },
        { "longer", [] (auto& s) { s.swellLengthSec = 1.4; } },
        { "fade", [] (auto& s) { s.fadeShape = 2; } },
        { "cuts",
          [] (auto& s)
          {
              s.lowCutOn = true;
              s.highCutOn = true;
              s.highCutSlope = 2;
          } },
        { "gap", [] (auto& s) { s.gapSec = 0.3; } },
        { "tone", [] (auto& s) { s.tone = 0.4; } },
        { "start offset", [] (auto& s) { s.offsetSec = 0.03; } },
        { "body", [] (auto& s) { s.bodySec = 0.4; } },
        { "sensitivity", [] (auto& s) { s.sensitivity = 0.8; } },
        { "decay", [] (auto& s) { s.decaySec = 3.0; } },
        { "type", [] (auto& s) { s.reverbType = 3; } },
        { "length beyond the tail", [] (auto& s) { s.swellLengthSec = 5.0; } },
        { "new take", [] (auto&) {} },
    };

    auto take = takeFor (base);
    // Built with the same rate, duration and channel count as the first take, so its size cannot
    // give the change away. Only the take version tells the cache that its stored stages no longer
    // apply.
    TakeBuilder otherTake (base.sampleRate, base.takeSeconds, 2);
    otherTake.noise (0.003f, 5).syllables (1.4, 0.3, 0.1, 0.1f, 0.6, 0.4f, 260.0);

    const int capacity = (int) std::ceil (13.0 * base.sampleRate);
    const int64_t startTL = (int64_t) (20.0 * base.sampleRate);
    // The result and the cache both live outside the loop, since stages can only be reused if they
    // survive from one render to the next. Moving either inside would turn this into a test of
    // fresh renders.
    SwellRender render;
    render.renderOutput.setSize (2, capacity);
    RenderCache cache;
    RenderSettings settings;
    UserImpulses noFiles;
    ImpulseRecipe recipe;
    Rendered impulse;
    // Zero means that no impulse has been built yet. The first pass raises it to 1 before
    // rendering, so the cache is never handed version 0.
    uint64_t impulseVersion = 0;
    uint64_t takeVersion = 1;
    const TakeBuilder* current = &take;

    for (const auto& [name, change] : changes)
    {
        change (settings);

        // The name is a C string, so it is wrapped in std::string to compare its text; a plain ==
        // would compare addresses.
        if (std::string (name) == "new take")
        {
            current = &otherTake;
            ++takeVersion;
        }

        const auto wanted =
            impulseRecipeFor (2, impulseCapacityFor (base.sampleRate), base.sampleRate, settings, noFiles);

        // The impulse is rebuilt, and its version raised, only when the recipe differs. Lengths of
        // 0.6 s and 1.4 s both lie below the default 1.425 s tail and keep version 1, while the
        // tone change needs a new impulse and a new version. The buffer and its version must
        // change together, or the cache would answer for the wrong impulse.
        if (impulseVersion == 0 || wanted != recipe)
        {
            impulse = impulseFor (base, settings);
            recipe = wanted;
            ++impulseVersion;
        }

        juce::AudioBuffer<float> expected (2, capacity);
        expected.clear();
        // The reference impulse is generated anew on every pass, even when the recipe is
        // unchanged, so the expected swell carries nothing over from earlier steps.
        const auto fresh = impulseFor (base, settings, true);
        const int expectedLength = plainRenderTake (current->buffer(), current->length(), fresh.impulse,
                                                    fresh.impulseLength, base.sampleRate, startTL, settings, expected);

        // The last argument names the contents of the take and impulse by version. Unchanged
        // numbers allow stored stages to be used again, so they have to follow every change of
        // either buffer.
        renderTake (current->buffer(), current->length(), impulse.impulse, impulse.impulseLength, base.sampleRate,
                    startTL, settings, 2, render, cache, { takeVersion, impulseVersion });
        expectSameSwell (expected, expectedLength, render, name, toleranceFor (settings));
    }
}

TEST (RenderSpeed, FastImpulseMatchesThePlainGenerator)
{
    auto withEarlyAndModulation = cases();
    // No take is built in this test, so the seconds that close this case and the next have no
    // effect. The early reflections and the pre-delay are what it adds at 96 kHz.
    withEarlyAndModulation.push_back ({ "cathedral 96 kHz", 96000.0,
                                        withChanges (
                                            [] (auto& s)
                                            {
                                                s.reverbType = 5;
                                                s.decaySec = 4.0;
                                                s.swellLengthSec = 6.0;
                                                s.preDelaySec = 0.05;
                                            }),
                                        1.0, 0.5 });
    withEarlyAndModulation.push_back ({ "mono room", 44100.0,
                                        withChanges (
                                            [] (auto& s)
                                            {
                                                s.reverbType = 1;
                                                s.tone = -0.8;
                                            }),
                                        1.0, 0.5 });

    for (const auto& c : withEarlyAndModulation)
    {
        // The channel count hangs on the case's name: renaming "mono room" in one place only would
        // quietly run it in stereo.
        const int channels = std::string (c.name) == "mono room" ? 1 : 2;
        const int capacity = impulseCapacityFor (c.sampleRate);
        juce::AudioBuffer<float> fast (channels, capacity), plain (channels, capacity);
        const int length = generateImpulse (fast, capacity, c.sampleRate, c.settings);
        // The call inside the assertion also fills `plain`, so it must run before the loop below
        // and cannot be dropped as a mere length check.
        ASSERT_EQ (length, reference::referenceGenerateImpulse (plain, capacity, c.sampleRate, c.settings)) << c.name;
        float worst = 0.0f;

        // Runs to the full capacity and not just to `length`, so what the generators write after
        // the tail must agree as well.
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < capacity; ++i)
                worst = std::max (worst, std::abs (fast.getSample (channel, i) - plain.getSample (channel, i)));

        // Ten times tighter than the bound for swells, because a convolution sums the impulse's
        // errors over many samples of the body.
        EXPECT_LE (worst, 1.0e-6f) << c.name;
    }
}

// The engine sizes its impulse to what the recipe needs; that gives the same impulse as the
// full fifteen seconds, for generated tails, pre-delays up to the capacity and user files.
TEST (RenderSpeed, ImpulseSizedToItsNeedMatchesTheFullCapacity)
{
    const double sampleRate = 8000.0; // short capacities keep this quick
    // Fifteen seconds at 8 kHz, or 120000 samples, against 720000 at 48 kHz.
    const int capacity = impulseCapacityFor (sampleRate);
    UserImpulses users;
    // A mono impulse in slot 2, for the two entries below that choose reverbType 2. No loader runs
    // here, so the samples, the length and the loaded flag are set by hand and have to agree.
    users.userImpulses[2].setSize (1, 9000);
    for (int i = 0; i < 9000; ++i)
        users.userImpulses[2].setSample (0, i, std::sin (0.01f * (float) i) * 0.5f);
    users.userImpulseLength[2] = 9000;
    users.userImpulseLoaded[2] = true;

    // Aimed at the ends of the range. A pre-delay of 14.9995 s is 119996 samples, four short of
    // the capacity, and 20 s is 160000, well past it. In the last entry 14 s of pre-delay plus the
    // file's 9000 samples makes 121000, so the two together overrun the capacity by 1000.
    const std::vector<std::function<void (RenderSettings&)>> settingsList {
        [] (auto&) {},
        [] (auto& s)
        {
            s.reverbType = 5;
            s.decaySec = 10.0;
            s.swellLengthSec = 12.0;
        },
        [] (auto& s) { s.preDelaySec = 14.9995; },
        [] (auto& s) { s.preDelaySec = 20.0; },
        [] (auto& s)
        {
            s.reverbType = 2;
            s.preDelaySec = 0.3;
            s.swellLengthSec = 0.5;
        },
        [] (auto& s)
        {
            s.reverbType = 2;
            s.preDelaySec = 14.0;
            s.swellLengthSec = 3.0;
        },
    };

    for (size_t n = 0; n < settingsList.size(); ++n)
    {
        RenderSettings settings;
        settingsList[n](settings);
        const auto recipe = impulseRecipeFor (2, capacity, sampleRate, settings, users);
        // Only the second buffer is sized from the recipe. The samples are then compared with
        // exact equality, as the same code fills both and the room available is the only
        // difference.
        juce::AudioBuffer<float> full (2, capacity), sized (2, impulseSamplesNeeded (recipe, users));
        const int fullLength = buildImpulse (full, capacity, sampleRate, settings, users);
        ASSERT_EQ (buildImpulse (sized, capacity, sampleRate, settings, users), fullLength) << n;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < fullLength; ++i)
                ASSERT_EQ (sized.getSample (channel, i), full.getSample (channel, i)) << n;
    }
}

TEST (RenderSpeed, ImpulseRecipeFollowsOnlyWhatChangesTheImpulse)
{
    juce::AudioBuffer<float> impulse (2, impulseCapacityFor (48000.0));
    const int capacity = impulse.getNumSamples();
    UserImpulses noFiles;
    RenderSettings plate; // Decay 1.5 s: the tail is 1.425 s whatever the Length below it
    const auto base = impulseRecipeFor (2, capacity, 48000.0, plate, noFiles);

    // Applies one change to a copy of the defaults, so unlike the reuse test nothing accumulates
    // and each expectation stands alone.
    auto change = [&] (std::function<void (RenderSettings&)> f)
    {
        auto s = plate;
        f (s);
        return impulseRecipeFor (2, capacity, 48000.0, s, noFiles);
    };

    // 1.4 s is still under the 1.425 s tail, so the recipe stays equal; the 2.0 s tried further
    // down exceeds it and the recipe has to differ.
    EXPECT_EQ (change ([] (auto& s) { s.swellLengthSec = 1.4; }), base);
    EXPECT_EQ (change (
                   [] (auto& s)
                   {
                       s.fadeShape = 2;
                       s.gapSec = 0.3;
                       s.lowCutOn = true;
                       s.bodySec = 3.0;
                   }),
               base);
    EXPECT_NE (change ([] (auto& s) { s.swellLengthSec = 2.0; }), base); // tail follows the Length
    EXPECT_NE (change ([] (auto& s) { s.tone = 0.2; }), base);           // damping follows the Tone
    EXPECT_NE (change ([] (auto& s) { s.decaySec = 2.0; }), base);
    EXPECT_NE (change ([] (auto& s) { s.preDelaySec = 0.01; }), base);
    EXPECT_NE (change ([] (auto& s) { s.reverbType = 2; }), base);
    // The capacity stays at its 48 kHz value, so the sample rate is the only input that differs.
    EXPECT_NE (impulseRecipeFor (2, capacity, 44100.0, plate, noFiles), base);
}

TEST (RenderSpeed, TailConvolutionMatchesTheWholeConvolution)
{
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (3);
    TailConvolver convolver;
    // Keys start at 1 because 0 asks for no caching. One convolver serves all the cases, so each
    // new pair of random signals needs a key of its own, or it could be given results stored for
    // the pair before.
    uint64_t nextKey = 1;

    // Signal length, impulse length and tail samples wanted. A whole convolution has signal +
    // impulse - 1 samples and the tail starts at the signal's end, so at most impulse - 1 remain:
    // 5 and 40 give 44 samples, of which 39 are tail. The 700 and 5000 entry asks for just 120 of
    // its 4999, and other entries make the signal longer than the impulse or equal to it.
    for (auto [signalLength, impulseLength, count] : std::vector<std::array<int, 3>> { { 1, 2, 1 },
                                                                                       { 5, 40, 39 },
                                                                                       { 300, 1000, 999 },
                                                                                       { 1000, 300, 299 },
                                                                                       { 700, 5000, 120 },
                                                                                       { 64, 64, 63 } })
    {
        std::vector<float> signal ((size_t) signalLength), impulse ((size_t) impulseLength);

        for (auto& v : signal)
            v = random.nextFloat() - 0.5f;

        for (auto& v : impulse)
            v = random.nextFloat() - 0.5f;

        const auto whole = plainConvolve (signal, impulse);
        std::vector<float> tail ((size_t) count);

        const uint64_t key = nextKey++;

        for (uint64_t useKey : { key, key, (uint64_t) 0 }) // computed, reused, not cached
        {
            convolver.convolveTail (signal.data(), signalLength, impulse.data(), impulseLength, useKey, 0, count,
                                    tail.data());

            for (int j = 0; j < count; ++j)
                ASSERT_NEAR (tail[(size_t) j], whole[(size_t) (signalLength + j)], 1.0e-4f)
                    << signalLength << " " << impulseLength << " " << j;
        }

        EXPECT_EQ (convolve (signal, impulse).size(), whole.size());
    }
}

// A swell's convolution at the default and the longest settings: a body of speech-like noise and a
// decaying impulse. Transforms of 5 * 2^a and 25 * 2^a points give the tail a power of two gives,
// up to the rounding of single-precision transforms.
TEST (RenderSpeed, SmoothTransformSizesGiveThePowerOfTwoTail)
{
    juce::Random random (11);
    TailConvolver convolver;
    // The second entry is 4 s of body, 15 s of impulse and 13 s of tail at 48 kHz. The tail ends
    // at sample 816000, past 2^19 = 524288, so a power of two has to be 2^20 = 1048576, while 25 *
    // 2^15 = 819200 is already enough. The whole result has 911999 samples; what wraps around at
    // that size lands in the first 192000, which are not part of the tail.
    for (auto [signalLength, impulseLength, count] : std::vector<std::array<int, 3>> { { 57600, 91200, 91199 },
                                                                                       { 192000, 720000, 624000 } })
    {
        std::vector<float> signal ((size_t) signalLength), impulse ((size_t) impulseLength);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.5f * (random.nextFloat() - 0.5f) * (float) std::sin (0.0003 * (double) i);
        // Falls to exp (-3), about 5 %, at its end, so the last samples of the tail still carry
        // signal to compare.
        for (size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = (random.nextFloat() - 0.5f) * std::exp (-3.0f * (float) i / (float) impulseLength);

        const int size = TailConvolver::transformSizeFor (signalLength, impulseLength, count);
        EXPECT_LT (size, 1 << 20) << "a power of two would be 2^20 here";
        const auto whole = convolve (signal, impulse); // a power of two over the whole result
        std::vector<float> tail ((size_t) count);
        convolver.convolveTail (signal.data(), signalLength, impulse.data(), impulseLength, 1, 0, count, tail.data());

        float peak = 0.0f, largestDifference = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            peak = std::max (peak, std::abs (whole[(size_t) (signalLength + j)]));
            largestDifference = std::max (largestDifference, std::abs (tail[(size_t) j] - whole[(size_t) (signalLength + j)]));
        }
        // The bound grows with the loudest tail sample but never drops below 1e-6: a peak of 20
        // allows 2e-5, a peak of 0.3 still allows 1e-6.
        EXPECT_LE (largestDifference, 1.0e-6f * std::max (1.0f, peak)) << signalLength << " " << impulseLength;
    }
}

// A size is planned once while any render context holds it; a convolver planned ahead (as prepare
// does), or reset between renders, gives the same samples as one that plans when it first convolves.
TEST (RenderSpeed, PlansAreMadeOncePerSizeAndShared)
{
    // Held in a variable so that the plan is still alive when the same size is requested again.
    // The comparisons are between the handles, showing one shared plan for 4096 and a different
    // one for 8192.
    const auto first = RealFft::shared (4096);
    EXPECT_EQ (RealFft::shared (4096), first);
    EXPECT_NE (RealFft::shared (8192), first);

    juce::Random random (5);
    std::vector<float> signal (700), impulse (5000);
    for (auto& v : signal)
        v = random.nextFloat() - 0.5f;
    for (auto& v : impulse)
        v = random.nextFloat() - 0.5f;

    std::vector<float> onDemand (4999), planned (4999);
    TailConvolver plansWhenItConvolves, plannedAhead;
    // Given the same three sizes as the convolutions below, so the plan made ahead is for the
    // transform they use; 4999 is the entire tail of a 5000-sample impulse.
    plannedAhead.planFor (700, 5000, 4999);
    plansWhenItConvolves.convolveTail (signal.data(), 700, impulse.data(), 5000, 1, 0, 4999, onDemand.data());
    // The first pass uses the plan made ahead, the second runs after reset(). Both must match the
    // on-demand result in every bit, not just closely.
    for (int pass = 0; pass < 2; ++pass)
    {
        plannedAhead.convolveTail (signal.data(), 700, impulse.data(), 5000, 1, 0, 4999, planned.data());
        EXPECT_EQ (planned, onDemand);
        plannedAhead.reset();
    }
}

// Through the engine's render worker: one engine follows a series of changes, reusing what it
// can; each installed swell must equal the one a freshly prepared engine renders from scratch.
TEST (RenderSpeed, EngineReRendersEqualFreshEngines)
{
    const auto take = EngineHarness::makeTake (48000.0, 3.0, 1.0);
    const std::vector<std::pair<const char*, std::function<void (SwellSettings&)>>> changes {
        { "fade", [] (auto& s) { s.fadeShape = 1; } },  { "length", [] (auto& s) { s.swellLengthSec = 0.7; } },
        { "gap", [] (auto& s) { s.gapSec = 0.1; } },    { "tone", [] (auto& s) { s.tone = -0.3; } },
        { "type", [] (auto& s) { s.reverbType = 2; } }, { "body", [] (auto& s) { s.bodySec = 0.5; } },
    };

    EngineHarness kept;
    kept.adoptTake (take, 48000.0, 96000);
    ASSERT_TRUE (kept.settle());
    // Every change made so far, in order, so that a fresh engine can be brought to the same
    // settings as the kept one.
    std::vector<std::function<void (SwellSettings&)>> applied;

    for (const auto& [name, change] : changes)
    {
        // Read after the engine has settled, so the count afterwards shows what this change alone
        // caused: exactly one render, neither skipped nor repeated.
        const int rendersBefore = kept.engine.snapshot().rendersCompleted;
        kept.engine.writeSettings (change);
        applied.push_back (change);
        kept.run (200); // the settings rest for longer than 110 ms: one render is requested
        ASSERT_TRUE (kept.settle()) << name;
        EXPECT_EQ (kept.engine.snapshot().rendersCompleted, rendersBefore + 1) << name;

        EngineHarness fresh;
        // The fresh engine gets all the settings before its take, so it has no earlier swell to
        // build on, whereas the kept engine meets them one at a time with the take already in
        // place.
        for (const auto& earlier : applied)
            fresh.engine.writeSettings (earlier);
        fresh.adoptTake (take, 48000.0, 96000);
        ASSERT_TRUE (fresh.settle()) << name;

        const int length = fresh.engine.snapshot().swellLength;
        ASSERT_GT (length, 0) << name;
        // Equal lengths are required before the loop, which indexes both swells by the fresh
        // engine's length.
        ASSERT_EQ (kept.engine.snapshot().swellLength, length) << name;
        float worst = 0.0f;
        const auto keptSwell = installedSwellOf (kept.engine);
        const auto freshSwell = installedSwellOf (fresh.engine);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, std::abs (keptSwell.getSample (channel, i) - freshSwell.getSample (channel, i)));

        EXPECT_EQ (worst, 0.0f) << name; // same code, same inputs: the reuse changes nothing
    }
}
