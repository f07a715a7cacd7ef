// Saving and restoring the processor's state with a take in it, as a host does on its message
// thread when a project is saved or opened, step by step, beside what JUCE's VST3 host spends
// wrapping the same bytes in its own XML.
#include "StateBenchmarks.h"

#include "BenchmarkTiming.h"

#include "../tests/TakeFixtures.h"
#include "../tools/host/PluginHost.h"
#include "processor/StateFormat.h"
#include "processor/UntrustedXml.h"
#include "processor/VesperineAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using benchmarkTiming::Clock;
using benchmarkTiming::median;
using benchmarkTiming::millisecondsSince;
constexpr double processorRate = 48000.0;

// Medians of a few named steps and of the whole, collected over repeated runs.
struct StepTimes
{
    // names[i] labels runs[i]. The totals are measured in separate runs, so the medians of the
    // steps need not add up to the total.
    std::vector<const char*> names;
    std::vector<std::vector<double>> runs;
    std::vector<double> totals;

    void add (size_t step, const char* name, double ms)
    {
        // Adds one slot at a time, so steps have to appear first in the order 0, 1, 2; a step that
        // skips ahead would index past the end of runs. On later runs the name is ignored and only
        // the time is stored.
        if (step >= names.size())
        {
            names.push_back (name);
            runs.emplace_back();
        }
        runs[step].push_back (ms);
    }

    double total() const { return median (totals); }

    void print() const
    {
        std::printf (" (");
        for (size_t i = 0; i < names.size(); ++i)
            std::printf ("%s%s %.1f", i == 0 ? "" : ", ", names[i], median (runs[i]));
        std::printf (")");
    }
};

std::unique_ptr<VesperineAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<VesperineAudioProcessor>();
    // Keeps the user's own impulse folder out of the measurement, so the figures do not depend on
    // what is installed on the machine.
    processor->engine.setUserImpulseFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("vesperine-bench-no-irs"));
    return processor;
}

// A restored take sets off a render on the worker: let it finish, and the audio thread take its
// result, so that it does not share the CPU with the next run.
void waitForRender (VesperineAudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // Gives up after 20000 rounds of at least 1 ms, so roughly 20 s or more, and then returns
    // without reporting it. The processor must have been prepared for blocks of 512 samples,
    // because processBlock is called here on the benchmark's own thread.
    for (int i = 0; i < 20000 && processor.engine.snapshot().renderBusy; ++i)
    {
        // processBlock works in place, so the block is silenced again before each call instead of
        // feeding the last output back in.
        block.clear();
        processor.processBlock (block, midi);
        juce::Thread::sleep (1);
    }
}

// Expects a prepared processor and a state that really holds a take, because the split runs use
// the decoded take without asking whether there is one. Each clock is read before waitForRender,
// so the render a restore sets off is not counted.
StepTimes timeRestore (VesperineAudioProcessor& processor, const juce::MemoryBlock& state, int repeats)
{
    StepTimes times;
    for (int run = 0; run < repeats; ++run)
    {
        const auto start = Clock::now();
        processor.setStateInformation (state.getData(), (int) state.getSize());
        times.totals.push_back (millisecondsSince (start));
        waitForRender (processor);
    }

    // The same work split at its seams, with what setStateInformation does between them.
    for (int run = 0; run < repeats; ++run)
    {
        auto stepStart = Clock::now();
        const auto document = untrustedXml::parseStateBlobKeepingTakeText (state.getData(), (int) state.getSize());
        times.add (0, "checks + XML", millisecondsSince (stepStart));

        stepStart = Clock::now();
        // Reads from both document.root and document.takeText, so the parsed document has to stay
        // alive until the take is decoded.
        auto restored = readCaptureElement (*document.root, processor.getSampleRate(), document.takeText);
        times.add (1, "decode take", millisecondsSince (stepStart));

        stepStart = Clock::now();
        // Moves the take into the engine; every run therefore decodes a fresh one instead of
        // reusing the last.
        processor.engine.handInRestoredTake (std::move (*restored));
        times.add (2, "hand in + rate", millisecondsSince (stepStart));
        waitForRender (processor);
    }
    return times;
}

// The processor has to hold a take already; benchmarkTake sees to that by restoring first. Every
// run writes into a new MemoryBlock, so the cost of growing it is part of the time.
StepTimes timeSave (VesperineAudioProcessor& processor, int repeats)
{
    StepTimes times;
    for (int run = 0; run < repeats; ++run)
    {
        juce::MemoryBlock state;
        const auto start = Clock::now();
        processor.getStateInformation (state);
        times.totals.push_back (millisecondsSince (start));
    }

    for (int run = 0; run < repeats; ++run)
    {
        auto stepStart = Clock::now();
        const auto saved = processor.engine.copyTakeForSaving();
        times.add (0, "copy take", millisecondsSince (stepStart));

        stepStart = Clock::now();
        auto root = processor.parameters.copyState().createXml();
        times.add (1, "parameters", millisecondsSince (stepStart));

        stepStart = Clock::now();
        juce::MemoryBlock state;
        writeStateBlob (*root, &*saved, nullptr, state);
        times.add (2, "encode + write blob", millisecondsSince (stepStart));
    }
    return times;
}

// What JUCE's VST3 host spends around our blob: its own base64 text inside its own XML.
std::pair<double, double> hostWrappingMilliseconds (const juce::MemoryBlock& state, int repeats)
{
    std::vector<double> wraps, unwraps;
    juce::MemoryBlock wrapped;
    for (int run = 0; run < repeats; ++run)
    {
        auto start = Clock::now();
        // The unwrapping below reads the bytes made here in the same run, so the two halves cannot
        // be timed in the other order.
        wrapped = vesperine::host::wrapVst3State (state);
        wraps.push_back (millisecondsSince (start));

        start = Clock::now();
        const auto unwrapped = vesperine::host::unwrapVst3State (wrapped);
        unwraps.push_back (millisecondsSince (start));
    }
    // Wrapping first, unwrapping second; the caller unpacks the pair by position.
    return { median (wraps), median (unwraps) };
}

struct StateFigures
{
    double seconds, takeRate, save, restore;
};

StateFigures benchmarkTake (double seconds, double takeRate)
{
    // Nine runs for the 3 s take, five for the 28 s take, which costs more per run. Both numbers
    // are odd, so the median is the time of a real run.
    const int repeats = seconds > 10.0 ? 5 : 9;
    const auto state = savedStateWithTake (seconds, takeRate);

    auto processor = makeProcessor();
    // Comes before any restore: the split runs decode the take for the processor's sample rate,
    // and waitForRender sends blocks of the 512 samples announced here.
    processor->prepareToPlay (processorRate, 512);
    // The first restore into a new instance touches memory nothing has used yet: shown apart.
    const auto firstStart = Clock::now();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    const double firstRestore = millisecondsSince (firstStart);
    waitForRender (*processor);

    const auto restore = timeRestore (*processor, state, repeats);
    const auto save = timeSave (*processor, repeats);
    const auto [hostWrap, hostUnwrap] = hostWrappingMilliseconds (state, repeats);

    std::printf ("%4.0f s stereo take at %.1f kHz, processor at %.1f kHz, state of %.1f MB:\n", seconds,
                 takeRate / 1000.0, processorRate / 1000.0, state.getSize() / 1048576.0);
    std::printf ("  save    %7.1f ms", save.total());
    save.print();
    std::printf ("; host wraps it in %.1f ms\n", hostWrap);
    std::printf ("  restore %7.1f ms", restore.total());
    restore.print();
    std::printf ("; host unwraps it in %.1f ms\n", hostUnwrap);
    std::printf ("  first restore into a new instance %.1f ms\n", firstRestore);
    std::printf ("  per second of audio: save %.2f ms, restore %.2f ms\n", save.total() / seconds,
                 restore.total() / seconds);
    return { seconds, takeRate, save.total(), restore.total() };
}

// The limit itself still passes: 150.0 ms against a target of 150 is "met". The result is only
// printed and does not stop the benchmark.
const char* verdict (double value, double target)
{
    return value <= target ? "met" : "NOT MET";
}
} // namespace

// Uses a temporary processor of its own, so the returned block is all that remains of it. The tone
// runs from 1 s to 2.5 s and so fits the 3 s take as well; the rest of a longer take is noise
// alone.
juce::MemoryBlock savedStateWithTake (double seconds, double takeRate)
{
    TakeBuilder builder (takeRate, seconds, 2);
    builder.noise (0.05f).tone (1.0, 1.5, 220.0, 0.5f);
    auto source = makeProcessor();
    source->engine.handInRestoredTake (
        PassTakes::ofOneTake (juce::AudioBuffer<float> (builder.buffer()), builder.length(), takeRate,
                                       5 * (int64_t) takeRate));
    juce::MemoryBlock state;
    source->getStateInformation (state);
    return state;
}

void benchmarkState()
{
    std::printf ("Plug-in state with a take, message thread (medians; steps timed apart from the whole):\n");
    std::vector<StateFigures> figures;
    // The nesting gives 3 s at 48 kHz, 3 s at 44.1 kHz, 28 s at 48 kHz and 28 s at 44.1 kHz. The
    // summary takes the last entry and its printed labels say 28 s, so a change to either list has
    // to be carried over there.
    for (double seconds : { 3.0, 28.0 })
        for (double takeRate : { processorRate, 44100.0 })
            figures.push_back (benchmarkTake (seconds, takeRate));

    const auto& longest = figures.back(); // 28 s at another rate
    // The worst of all four takes counts. Fixed costs weigh most on the short ones: 12 ms is 4 ms
    // per second for a 3 s take but about 0.4 for a 28 s take.
    double worstSavePerSecond = 0.0, worstRestorePerSecond = 0.0;
    for (const auto& f : figures)
    {
        worstSavePerSecond = std::max (worstSavePerSecond, f.save / f.seconds);
        worstRestorePerSecond = std::max (worstRestorePerSecond, f.restore / f.seconds);
    }

    // For the 28 s take the absolute targets are the stricter ones: 150 ms is about 5.4 ms per
    // second and 80 ms about 2.9, below the limits of 6 and 3.
    std::printf ("\nTargets for the state (medians):\n");
    std::printf ("  restore, 28 s stereo at another rate %7.1f ms  target <= 150 ms   %s\n", longest.restore,
                 verdict (longest.restore, 150.0));
    std::printf ("  save, 28 s stereo                    %7.1f ms  target <= 80 ms    %s\n", longest.save,
                 verdict (longest.save, 80.0));
    std::printf ("  restore per second of audio          %7.2f ms  target <= 6 ms     %s\n", worstRestorePerSecond,
                 verdict (worstRestorePerSecond, 6.0));
    std::printf ("  save per second of audio             %7.2f ms  target <= 3 ms     %s\n\n", worstSavePerSecond,
                 verdict (worstSavePerSecond, 3.0));
}
