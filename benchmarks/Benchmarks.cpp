// Prints the figures that set Vesperine's performance targets: the stages of one render, the
// live detector, the audio callback, the memory one instance holds, and saving and restoring state.
// "vesperine_benchmarks state" prints the state's figures alone, "pass" the whole-pass capture's,
// "live" those of "Live".
#include "BundleStateBenchmarks.h"
#include "HostBlockBenchmarks.h"
#include "LiveBenchmarks.h"
#include "PassBenchmarks.h"
#include "StateBenchmarks.h"

#include "../tests/PlainRender.h"
#include "../tests/ReferenceImpulse.h"
#include "../tests/TakeFixtures.h"
#include "../tests/TemporaryHome.h"
#include "../tools/host/PluginHost.h"
#include "engine/capture/CaptureRecorder.h"
#include "engine/render/Convolution.h"
#include "engine/impulse/ImpulseGenerator.h"
#include "engine/capture/OnsetDetection.h"
#include "engine/render/SwellRenderer.h"
#include "engine/render/SwellShaping.h"
#include "engine/impulse/UserImpulses.h"
#include "processor/VesperineAudioProcessor.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace
{
// Bytes the C heap holds (JUCE's audio buffers allocate there directly); 0 where it can't be read.
long long heapBytesInUse()
{
#if defined(__GLIBC__)
    // glibc counts blocks it takes from its arenas in uordblks and large blocks it maps on their
    // own in hblkhd, so big audio buffers would be missed without the second term.
    const auto info = mallinfo2();
    return (long long) (info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}
} // namespace

namespace
{
using Clock = std::chrono::steady_clock;

// Returns the fastest run, since an interruption can only lengthen one. `repeats` must be at least
// 1, or the starting value of 1e300 comes back as the result.
template <typename Function>
double millisecondsOf (Function&& function, int repeats = 3)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        function();
        best = std::min (best, std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }
    return best;
}

// One set of settings with the length of the take rendered under them. takeSeconds has to leave
// room for the tone takeFor places, which ends at 1.0 + bodySec + 0.3 seconds.
struct Scenario
{
    const char* name;
    RenderSettings settings;
    double takeSeconds;
};

// Sorts a copy, so the caller's order stays. {4, 1, 3} gives 3; {4, 1, 3, 2} gives 0.5 * (2 + 3) =
// 2.5. The list must hold at least one value, because n / 2 - 1 wraps around at n = 0; the calls
// here time at least 3 runs.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The median time of `function`, or of what it returns when it times a part of itself.
template <typename Function>
double medianMillisecondsOf (Function&& function, int repeats, bool timesItself = false)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = Clock::now();
        double own = 0.0;
        // Decided at compile time, because a lambda that returns nothing can't be assigned to
        // `own`. A returned double counts only if the caller also passes timesItself as true;
        // otherwise the time of the whole call is kept.
        if constexpr (std::is_same_v<decltype (function (i)), double>)
            own = function (i);
        else
            function (i);
        times.push_back (timesItself ? own : std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }
    return median (times);
}

// The render worker's side of the engine: an impulse kept while its recipe holds, and the
// renderer's stage cache.
struct RenderBench
{
    RenderBench (double rate, int channels) : sampleRate (rate), capacity (impulseCapacityFor (rate))
    {
        impulse.setSize (channels, capacity);
        render.renderOutput.setSize (channels, juce::jmax (1, (int) std::ceil (13.0 * rate)));
    }

    // Builds the impulse only if none is valid or its recipe has changed, then renders with the
    // pair of take key and impulse version, by which the cache can tell what it already holds. The
    // caller must pass a new takeKey for audio that is to count as new; the samples themselves
    // aren't compared here.
    void renderWith (const juce::AudioBuffer<float>& take, int length, uint64_t takeKey, const RenderSettings& settings)
    {
        const auto recipe = impulseRecipeFor (impulse.getNumChannels(), capacity, sampleRate, settings, noFiles);
        // Version 0 stands for no valid impulse, so it forces a build even where the recipes
        // agree.
        if (impulseVersion == 0 || recipe != impulseRecipe)
        {
            impulseLength = buildImpulse (impulse, capacity, sampleRate, settings, noFiles);
            impulseRecipe = recipe;
            ++impulseVersion;
        }
        renderTake (take, length, impulse, impulseLength, sampleRate, 10 * (int64_t) sampleRate, settings,
                    impulse.getNumChannels(), render, cache, { takeKey, impulseVersion });
    }

    // The next build counts from 0 to 1 again, a version an earlier impulse may have had. The pair
    // of keys still differs from earlier ones because benchmarkRender moves takeKey on in the same
    // step.
    void forgetImpulse() { impulseVersion = 0; }

    // What the engine's prepare does before any take arrives: the impulse for the settings in force
    // and the plans its convolutions take.
    void prepare (const RenderSettings& settings)
    {
        impulseLength = buildImpulse (impulse, capacity, sampleRate, settings, noFiles);
        // Storing the recipe lets the first renderWith under the same settings find the impulse
        // valid, so that its time holds no impulse build.
        impulseRecipe = impulseRecipeFor (impulse.getNumChannels(), capacity, sampleRate, settings, noFiles);
        ++impulseVersion;
        // Has to follow buildImpulse, as the plans depend on the impulse's length.
        cache.planFor (impulseLength, settings.bodySec, sampleRate, render.renderOutput.getNumSamples());
    }

    // sampleRate and capacity are declared ahead of the buffers and are set in the initialiser
    // list, so both are ready when the constructor body sizes the impulse.
    double sampleRate;
    int capacity;
    // Stays as constructed and goes into each build and each recipe alike, so it never makes two
    // recipes differ.
    UserImpulses noFiles;
    juce::AudioBuffer<float> impulse;
    int impulseLength = 0;
    ImpulseRecipe impulseRecipe;
    uint64_t impulseVersion = 0;
    RenderCache cache;
    SwellRender render;
};

// Quiet noise with a tone from 1.0 s on that outlasts the requested body by 0.3 s. With bodySec
// 1.2 the tone runs from 1.0 to 2.5 s of a 4 s take; with bodySec 4.0 it runs to 5.3 s of an 8 s
// take.
TakeBuilder takeFor (const Scenario& scenario, double sampleRate)
{
    TakeBuilder builder (sampleRate, scenario.takeSeconds, 2);
    builder.noise (0.002f).tone (1.0, scenario.settings.bodySec + 0.3, 220.0, 0.5f);
    return builder;
}

// What benchmarkRender hands to the summary, times in milliseconds. worstChange stays 0 when the
// changes weren't run, so it says something for the default scenario only.
struct RenderFigures
{
    double full = 0.0, firstAfterPrepare = 0.0, newTake = 0.0, worstChange = 0.0, previous = 0.0;
    size_t cacheBytes = 0;
};

// The whole render as it was made before: every stage from scratch, the impulse one sine per
// line and sample, the framework's FFT over the whole convolution. Every change paid this.
double previousRenderMilliseconds (const Scenario& scenario, double sampleRate, int repeats)
{
    const auto builder = takeFor (scenario, sampleRate);
    const int capacity = impulseCapacityFor (sampleRate);
    // Allocated once, ahead of the timed lambda, so the reference figure holds rendering work and
    // not the setup of these two buffers.
    juce::AudioBuffer<float> impulse (2, capacity), output (2, juce::jmax (1, (int) std::ceil (13.0 * sampleRate)));

    return medianMillisecondsOf (
        [&] (int)
        {
            // Takes the same audio and settings as the renders it is compared with, and both steps
            // run in each repeat, so the ratio printed later compares whole renders.
            const int length = reference::referenceGenerateImpulse (impulse, capacity, sampleRate, scenario.settings);
            reference::plainRenderTake (builder.buffer(), builder.length(), impulse, length, sampleRate,
                                        10 * (int64_t) sampleRate, scenario.settings, output);
        },
        repeats);
}

// Stage by stage, from scratch, as one render had to do it before anything was kept.
void printStages (const Scenario& scenario, double sampleRate)
{
    const auto builder = takeFor (scenario, sampleRate);
    const auto& take = builder.buffer();
    const int length = builder.length();
    const auto& s = scenario.settings;
    const int capacity = impulseCapacityFor (sampleRate);
    juce::AudioBuffer<float> impulse (2, capacity);
    int impulseLength = 0;
    // The assignment does more than time the call: the length found here feeds renderSwell below,
    // as does the onset found next. The stages therefore have to run in this order.
    const double impulseMs = medianMillisecondsOf ([&] (int) { impulseLength = generateImpulse (impulse, capacity, sampleRate, s); }, 3);
    int onset = -1;
    const double onsetMs = medianMillisecondsOf ([&] (int) { onset = detectOnset (take, length, sampleRate, s.sensitivity); }, 5);
    int bodyEnd = 0;
    // Searches from the onset the step above left behind, so it can't be moved ahead of it.
    const double bodyMs = medianMillisecondsOf ([&] (int) { bodyEnd = findBodyEnd (take, length, onset, sampleRate, s.bodySec, s.sensitivity); }, 5);

    RenderCache cache;
    SwellRender render;
    render.renderOutput.setSize (2, juce::jmax (1, (int) std::ceil (13.0 * sampleRate)));
    uint64_t key = 1;
    // Left untimed, with key 1, so that the plans exist before measuring starts. The five timed
    // runs then use keys 2 to 6, none of which the cache has seen.
    renderSwell (take, length, onset, impulse, impulseLength, sampleRate, 10 * (int64_t) sampleRate, s, 2, render, cache, { key, key });
    // New take and impulse keys each time: convolution and shaping with plans already made.
    const double swellMs = medianMillisecondsOf ([&] (int) { ++key; renderSwell (take, length, onset, impulse, impulseLength, sampleRate, 10 * (int64_t) sampleRate, s, 2, render, cache, { key, key }); }, 5);

    // A copy, so the heavier shaping stays out of the scenario's own settings and the figures
    // above.
    auto shaped = s;
    shaped.tone = 0.5;
    shaped.lowCutOn = shaped.highCutOn = true;
    shaped.lowCutSlope = shaped.highCutSlope = 2;
    const double shapingMs = medianMillisecondsOf ([&] (int)
        {
            // Works on the swell the last timed renderSwell left in renderOutput and on its
            // renderLength, so it must come after those runs. Only its duration is used.
            shapeSwell (render.renderOutput, 2, 2, render.renderLength, sampleRate, shaped);
        }, 5);

    std::printf ("%-8s %6.1f kHz: impulse %d samples (%.2f s), swell %d samples\n", scenario.name, sampleRate / 1000.0,
                 impulseLength, impulseLength / sampleRate, render.renderLength);
    std::printf ("  stages: impulse %.1f ms, onset %.2f ms, body %.2f ms, convolution + shaping %.1f ms "
                 "(shaping alone, tone and both cuts at 18 dB/Oct: %.1f ms)\n",
                 impulseMs, onsetMs, bodyMs, swellMs, shapingMs);
}

// Measures one scenario in growing order of reuse: fresh engines first, then one shared `bench`
// whose cache stays warm through new takes, full renders and single changes. The order matters,
// because each part relies on what the one before left in that cache. It prints its own lines and
// returns the figures for the summary.
RenderFigures benchmarkRender (const Scenario& scenario, double sampleRate, bool changes)
{
    RenderFigures figures;
    const auto builder = takeFor (scenario, sampleRate);
    uint64_t takeKey = 1;

    // Each first render in an engine of its own, just prepared.
    figures.firstAfterPrepare = medianMillisecondsOf (
        [&] (int)
        {
            RenderBench fresh (sampleRate, 2);
            fresh.prepare (scenario.settings);
            // Starts after the constructor and prepare, whose cost isn't part of a first render;
            // the `true` below makes the median use this span. Each repeat may reuse takeKey 1, as
            // each `fresh` has a cache of its own.
            const auto start = Clock::now();
            fresh.renderWith (builder.buffer(), builder.length(), takeKey, scenario.settings);
            return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        },
        5, true);

    RenderBench bench (sampleRate, 2);
    bench.prepare (scenario.settings);
    // An untimed render that warms the cache, so the runs below measure a later take and not a
    // first one.
    bench.renderWith (builder.buffer(), builder.length(), takeKey, scenario.settings);
    // The same with everything made: a new take, the impulse kept.
    figures.newTake = medianMillisecondsOf (
        [&] (int)
        {
            // The audio stays the same and only the key moves on. To the cache this is a new take,
            // while the runs remain comparable with each other.
            ++takeKey;
            bench.renderWith (builder.buffer(), builder.length(), takeKey, scenario.settings);
        },
        7);

    // A full render: a new take and an impulse built again, with the plans already made.
    figures.full = medianMillisecondsOf (
        [&] (int)
        {
            ++takeKey;
            bench.forgetImpulse();
            bench.renderWith (builder.buffer(), builder.length(), takeKey, scenario.settings);
        },
        7);

    // Runs on buffers of its own and leaves `bench` untouched, so the cache still holds the last
    // full render when the changes start.
    figures.previous = previousRenderMilliseconds (scenario, sampleRate, 3);
    std::printf ("  full render %.1f ms (median; previously %.1f ms, %.1fx)\n", figures.full, figures.previous,
                 figures.previous / figures.full);
    // The target compares two medians of this same run, so it doesn't depend on the machine's
    // speed: 12 ms against 8 ms is exactly 1.5x and still met.
    std::printf ("  first take's render after prepare %.1f ms (median of 5 engines), a later take's %.1f ms: %.2fx  "
                 "target <= 1.5x  %s\n",
                 figures.firstAfterPrepare, figures.newTake, figures.firstAfterPrepare / figures.newTake,
                 figures.firstAfterPrepare <= 1.5 * figures.newTake ? "met" : "not met");

    if (changes)
    {
        // Each run flips the setting between two values, so every render sees a real change.
        const std::vector<std::pair<const char*, std::function<void (RenderSettings&, bool)>>> edits {
            { "Length", [] (RenderSettings& s, bool flip) { s.swellLengthSec = flip ? 1.2 : 1.5; } },
            { "Fade", [] (RenderSettings& s, bool flip) { s.fadeShape = flip ? 2 : 0; } },
            { "Low cut", [] (RenderSettings& s, bool flip) { s.lowCutOn = true; s.lowCutHz = flip ? 180.0 : 100.0; } },
            { "High cut", [] (RenderSettings& s, bool flip) { s.highCutOn = true; s.highCutSlope = 2; s.highCutHz = flip ? 6000.0 : 9000.0; } },
            { "Gap", [] (RenderSettings& s, bool flip) { s.gapSec = flip ? 0.1 : 0.0; } },
            { "Start offset", [] (RenderSettings& s, bool flip) { s.offsetSec = flip ? 0.01 : 0.0; } },
            { "Tone", [] (RenderSettings& s, bool flip) { s.tone = flip ? 0.3 : 0.0; } },
            { "Decay", [] (RenderSettings& s, bool flip) { s.decaySec = flip ? 2.5 : 2.0; } },
        };

        std::printf ("  re-render after one change (median; Level and Mode apply at playback and never re-render):\n");
        for (const auto& [name, edit] : edits)
        {
            // A fresh copy for each edit, so edits don't pile up. The first run of an edit
            // therefore also undoes the one before: Length ends on 1.2, and Fade's first run goes
            // back to 1.5 as well. One such run hardly moves a median of nine.
            auto settings = scenario.settings;
            const double ms = medianMillisecondsOf (
                [&] (int i)
                {
                    edit (settings, i % 2 == 0);
                    // takeKey keeps the value of the last full render throughout, so the take
                    // counts as known and only the effect of the setting is paid for.
                    bench.renderWith (builder.buffer(), builder.length(), takeKey, settings);
                },
                9);
            // Made into strings because comparing the `const char*` names directly would compare
            // addresses. A new edit that rebuilds the impulse or moves the body has to be named
            // here, or its time enters worstChange.
            const bool keepsImpulseAndBody = std::string (name) != "Tone" && std::string (name) != "Decay"
                                             && std::string (name) != "Start offset";
            std::printf ("    %-13s %7.2f ms%s\n", name, ms,
                         keepsImpulseAndBody ? "" : "  (rebuilds the impulse or moves the body: not a change-only case)");
            // With Length at 1.5 ms, Gap at 1.8 ms and Decay at 12 ms, worstChange ends at 1.8.
            if (keepsImpulseAndBody)
                figures.worstChange = std::max (figures.worstChange, ms);
        }
    }

    // Read last, so for the default scenario it includes what the changes left in the cache.
    figures.cacheBytes = bench.cache.bytesHeld();
    return figures;
}

// For figures where less is better; the limit itself passes, so 9.0 against 9.0 is "met".
const char* verdict (double value, double target)
{
    return value <= target ? "met" : "NOT MET";
}

void benchmarkDetector (double sampleRate)
{
    juce::AudioBuffer<float> take;
    // Built on `take`, which is declared first and so is destroyed after the recorder.
    CaptureRecorder recorder { take };
    recorder.prepare (2, sampleRate);
    TakeBuilder builder (sampleRate, 20.0, 2);
    builder.noise (0.01f);
    const auto& audio = builder.buffer();
    const int blockSize = 512;
    long long samples = 0;

    const double ms = millisecondsOf (
        [&]
        {
            // Each run starts over with an empty count, so `samples` covers one run and not the
            // sum of all three.
            recorder.resetTake();
            recorder.startRecording();
            samples = 0;
            // Also ends when the recorder stops by itself; `samples` then holds what was really
            // fed in, and the division below stays right. Left to run, 20 s at 48 kHz are 960000
            // samples, or 1875 blocks.
            for (int start = 0; start + blockSize <= audio.getNumSamples() && recorder.recording.load() == 1; start += blockSize)
            {
                // Wraps the existing samples from `start` on without copying them, so no copy
                // enters the detector's time. The cast is there because this constructor takes
                // pointers to non-const data.
                juce::AudioBuffer<float> block (const_cast<float**> (audio.getArrayOfReadPointers()), 2, start, blockSize);
                recorder.recordBlock (block, start, true, true, 1.2, 0.5);
                samples += blockSize;
            }
        });
    // Milliseconds times 1e6 are nanoseconds: 9.6 ms over 960000 samples give 10 ns. A sample here
    // means both channels together, unlike the callback's figures, which are also divided by the
    // channel count.
    std::printf ("Live detector while recording (stereo, 512-sample blocks): %.1f ns per sample\n\n",
                 ms * 1e6 / double (samples));
}

// Runs `blocks` callbacks on a timeline that starts at startPosition and returns the mean cost.
// The caller sets the processor's state first, and the same loop then measures idle, recording or
// playing. It also serves to run single blocks whose time is ignored.
double callbackNanosecondsPerSampleAndChannel (VesperineAudioProcessor& processor, vesperine::host::ScriptedPlayHead& playHead,
                                               int blocks, int64_t startPosition)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    TakeBuilder builder (48000.0, 512.0 / 48000.0, 2);
    builder.noise (0.01f);
    playHead.timeInSamples = startPosition;

    const auto start = Clock::now();
    for (int i = 0; i < blocks; ++i)
    {
        // processBlock works in place, so the input is restored before each call. The copy lies
        // inside the timed span and is part of the figure; `true` keeps the block's storage, so
        // nothing is reallocated here.
        block.makeCopyOf (builder.buffer(), true);
        processor.processBlock (block, midi);
        // Moves on by exactly one block, so the host's timeline looks continuous to the processor
        // and not like a series of jumps.
        playHead.timeInSamples += 512;
    }
    const double ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    // 2000 blocks are 2000 * 512 * 2 = 2048000 channel samples, so 10 ms in total come out at
    // about 4.9 ns.
    return ns / (double (blocks) * 512.0 * 2.0);
}

void benchmarkCallback()
{
    // Read before the processor exists, so the difference taken after prepareToPlay covers both
    // its construction and its preparation.
    const long long before = heapBytesInUse();
    auto processor = std::make_unique<VesperineAudioProcessor>();
    processor->engine.setUserImpulseFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("vesperine-bench-no-irs"));
    vesperine::host::ScriptedPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);
    // Taken before the first block and before any take, so captured and rendered audio isn't in
    // it; the list of engine buffers further down is read after a render.
    const long long held = heapBytesInUse() - before;

    const double idle = callbackNanosecondsPerSampleAndChannel (*processor, playHead, 2000, 0);

    auto& engine = processor->engine;
    engine.postCommand (EngineCommand::startCapture);
    const double recording = callbackNanosecondsPerSampleAndChannel (*processor, playHead, 500, 0);
    engine.postCommand (EngineCommand::stopCapture);
    // Runs one callback between the stop command and the hand-in of the take; its time is dropped.
    callbackNanosecondsPerSampleAndChannel (*processor, playHead, 1, 0);

    // Install a swell and play across it.
    TakeBuilder builder (48000.0, 3.0, 2);
    builder.noise (0.001f).tone (1.0, 0.8, 220.0, 0.5f);
    // Hands over a copy of the audio, so the engine doesn't depend on `builder`. The last argument
    // places the take 10 s into the timeline, at sample 480000.
    engine.handInRestoredTake (
        PassTakes::ofOneTake (juce::AudioBuffer<float> (builder.buffer()), builder.length(), 48000.0, 10 * 48000));
    // Both conditions are needed: before the render starts the engine may not be busy and yet have
    // no swell. Each round runs a block and then sleeps, which leaves the render worker time. The
    // limit of 5000 rounds ends the wait if no swell ever arrives.
    for (int i = 0; i < 5000 && (engine.snapshot().renderBusy || engine.snapshot().swellLength == 0); ++i)
    {
        callbackNanosecondsPerSampleAndChannel (*processor, playHead, 1, 0);
        juce::Thread::sleep (1);
    }
    const auto reading = engine.snapshot();
    // The swell ends where the word begins. With startTL 480000, wordPosition 48000 and
    // swellLength 72000, playback starts at 456000.
    const int64_t swellStart = reading.startTL + reading.wordPosition - reading.swellLength;
    // Whole blocks only, so the measurement stays inside the swell: 72000 samples give 140 blocks,
    // or 71680 samples. At least one block runs even if the wait ended without a swell.
    const int swellBlocks = juce::jmax (1, reading.swellLength / 512);
    const double playing = callbackNanosecondsPerSampleAndChannel (*processor, playHead, swellBlocks, swellStart);

    std::printf ("Audio callback, 48 kHz stereo, 512-sample blocks (ns per sample and channel):\n");
    std::printf ("  idle       %6.2f\n  recording  %6.2f\n  playing    %6.2f (swell of %d samples)\n\n", idle, recording,
                 playing, reading.swellLength);
    const double heldMB = double (held) / (1024.0 * 1024.0);
    std::printf ("Memory one instance holds after prepare at 48 kHz stereo: %.1f MB  target <= 16 MB  %s\n", heldMB,
                 verdict (heldMB, 16.0));
    std::printf ("Engine buffers after a render of a 3 s take (MB):\n");
    for (const auto& entry : engine.memoryFootprint())
        std::printf ("  %-50s %6.2f\n", entry.name, entry.bytes / 1048576.0);
    // The play head is declared after the processor and so is destroyed before it; without this
    // the processor would be left with a dangling pointer.
    processor->setPlayHead (nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    // The processors it builds write factory presets: into a home of its own, not the user's.
    vesperineTests::TemporaryHome home;
    // Declared after `home`, so JUCE starts with the temporary home in place and shuts down before
    // it goes. It has to outlive the processors the benchmarks build.
    juce::ScopedJuceInitialiser_GUI juce;

    // Only the first argument counts, and each match returns before the render benchmarks. Without
    // an argument, or with one that matches none of these, everything runs.
    if (argc > 1 && std::string (argv[1]) == "state")
    {
        benchmarkState();
        benchmarkBundleRestore();
        return 0;
    }
    if (argc > 1 && std::string (argv[1]) == "blocks")
    {
        benchmarkHostBlocks();
        return 0;
    }
    if (argc > 1 && std::string (argv[1]) == "callback")
    {
        benchmarkCallback();
        benchmarkLive();
        return 0;
    }
    if (argc > 1 && std::string (argv[1]) == "live")
    {
        benchmarkLive();
        return 0;
    }
    if (argc > 1 && std::string (argv[1]) == "pass")
    {
        benchmarkPass();
        return 0;
    }

    RenderSettings defaults;
    defaults.swellLengthSec = 1.5;
    defaults.decaySec = 2.0;
    defaults.bodySec = 1.2;

    // Starts as a copy, so the two scenarios differ in the four settings below and in the take's
    // length, and in nothing else.
    RenderSettings worst = defaults;
    worst.reverbType = 5;
    worst.decaySec = 10.0;
    worst.swellLengthSec = 12.0;
    worst.bodySec = 4.0;

    const Scenario defaultScenario { "default", defaults, 4.0 };
    const Scenario worstScenario { "worst", worst, 8.0 };
    RenderFigures at48Default, at48Worst;
    struct Row
    {
        double rate;
        RenderFigures defaults, worst;
    };
    std::vector<Row> summary;

    std::printf ("Swell render, stereo, one render thread (impulse + onset + body + convolution + shaping)\n\n");
    // Changes are measured for the default scenario only. The target table after the loop reads
    // just the 48 kHz figures, while the summary shows all three rates.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        printStages (defaultScenario, rate);
        const auto d = benchmarkRender (defaultScenario, rate, true);
        printStages (worstScenario, rate);
        const auto w = benchmarkRender (worstScenario, rate, false);
        std::printf ("  render caches after these renders: %.1f MB (default), %.1f MB (worst)\n\n",
                     d.cacheBytes / 1048576.0, w.cacheBytes / 1048576.0);
        summary.push_back ({ rate, d, w });
        // An exact comparison is fine here, since `rate` is a copy of the very literal in the
        // list.
        if (rate == 48000.0)
        {
            at48Default = d;
            at48Worst = w;
        }
    }

    std::printf ("Summary, stereo, medians (previous = every render from scratch, as before):\n");
    std::printf ("  rate      default full  (previous)   change-only  (previous)   worst full  (previous)\n");
    // The default's previous time appears twice on purpose: a single change used to cost a whole
    // render, so it is the reference for both columns.
    for (const auto& row : summary)
        std::printf ("  %4.1f kHz %9.1f ms %9.1f ms %10.2f ms %9.1f ms %9.1f ms %9.1f ms\n", row.rate / 1000.0,
                     row.defaults.full, row.defaults.previous, row.defaults.worstChange, row.defaults.previous,
                     row.worst.full, row.worst.previous);
    // Multiplies instead of dividing: 100 ms before and 8 ms now against a target of 12 gives 100
    // >= 96, "met".
    const auto ratioVerdict = [] (const RenderFigures& f, double target)
    { return f.previous >= target * f.full ? "met" : "NOT MET"; };
    const auto firstVerdict = [] (const RenderFigures& f)
    { return f.firstAfterPrepare <= 1.5 * f.newTake ? "met" : "NOT MET"; };
    std::printf ("\nTargets at 48 kHz stereo (medians; the model is the render from scratch, measured above):\n");
    std::printf ("  default full render      %7.1f ms  target <= 9 ms    %s; %.1fx the model, target >= 12x  %s\n",
                 at48Default.full, verdict (at48Default.full, 9.0), at48Default.previous / at48Default.full,
                 ratioVerdict (at48Default, 12.0));
    std::printf ("  worst case full render   %7.1f ms  target <= 50 ms   %s; %.1fx the model, target >= 15x  %s\n",
                 at48Worst.full, verdict (at48Worst.full, 50.0), at48Worst.previous / at48Worst.full,
                 ratioVerdict (at48Worst, 15.0));
    std::printf ("  first render after prepare, default %.2fx, worst %.2fx a later one  target <= 1.5x  %s, %s\n",
                 at48Default.firstAfterPrepare / at48Default.newTake, at48Worst.firstAfterPrepare / at48Worst.newTake,
                 firstVerdict (at48Default), firstVerdict (at48Worst));
    std::printf ("  change-only re-render    %7.2f ms  target <= 2 ms    %s (slowest of Length, Fade, cuts, Gap)\n\n",
                 at48Default.worstChange, verdict (at48Default.worstChange, 2.0));

    // These run one after another in the same process once the render figures are printed. The
    // verdicts are text only: the exit code is 0 whether or not a target was met.
    benchmarkDetector (48000.0);
    benchmarkPass();
    benchmarkCallback();
    benchmarkLive();
    std::printf ("\n");
    benchmarkState();
    benchmarkBundleRestore();
    std::printf ("\n");
    benchmarkHostBlocks();
    return 0;
}
