// A project opened in a host: the host hands the built bundle the state it saved, on its message
// thread. What that costs beside the host's own unwrap (its XML and base64 around our blob) and
// beside our restore alone says how much lies between them: the VST3 wrapper's streams, the
// controller's parameter pass and the host's own parameter refresh.
#include "BundleStateBenchmarks.h"

#include "BenchmarkTiming.h"
#include "StateBenchmarks.h"
#include "../tools/host/PluginHost.h"
#include "processor/VesperineAudioProcessor.h"

#include <cstdio>

#ifndef VESPERINE_BENCH_VST3_BUNDLE
 #define VESPERINE_BENCH_VST3_BUNDLE ""
#endif

namespace
{
using benchmarkTiming::Clock;
using benchmarkTiming::median;
using benchmarkTiming::millisecondsSince;

constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;
constexpr int repeats = 13;

// A restored take sets off a render on the plug-in's worker: give it time, with blocks for its
// result to be taken up, so that it shares no CPU with the next restore.
void settle (juce::AudioPluginInstance& plugin)
{
    vesperine::host::ScriptedPlayHead playHead;
    playHead.isPlaying = false;
    plugin.setPlayHead (&playHead);
    juce::AudioBuffer<float> block (2, hostBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < 60; ++i)
    {
        block.clear();
        plugin.processBlock (block, midi);
        juce::Thread::sleep (5);
    }
    plugin.setPlayHead (nullptr);
}

// What JUCE's VST3 hosting does with a saved state before it calls the plug-in: parse its XML,
// decode each part's base64 and copy it into a stream of its own.
double hostUnwrapMilliseconds (const juce::MemoryBlock& hostState)
{
    const auto start = Clock::now();
    size_t bytes = 0;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        for (auto* part : xml->getChildIterator())
        {
            juce::MemoryBlock decoded;
            decoded.fromBase64Encoding (part->getAllSubText());
            juce::HeapBlock<char> stream (decoded.getSize());
            decoded.copyTo (stream.get(), 0, decoded.getSize());
            bytes += decoded.getSize();
        }
    const double elapsed = millisecondsSince (start);
    return bytes > 0 ? elapsed : -1.0;
}

double processorRestoreMilliseconds (const juce::MemoryBlock& pluginState)
{
    VesperineAudioProcessor processor;
    processor.prepareToPlay (hostRate, hostBlock);
    std::vector<double> times;
    for (int run = 0; run < repeats; ++run)
    {
        const auto start = Clock::now();
        processor.setStateInformation (pluginState.getData(), (int) pluginState.getSize());
        times.push_back (millisecondsSince (start));
        juce::Thread::sleep (300);
    }
    return median (times);
}
} // namespace

void benchmarkBundleRestore()
{
    const juce::File bundle (VESPERINE_BENCH_VST3_BUNDLE);
    std::printf ("Restore through the built VST3 bundle, 28 s stereo take at 44.1 kHz into 48 kHz "
                 "(host's message thread, medians of %d):\n", repeats);
    vesperine::host::PluginHost host;
    juce::String error;
    auto plugin = bundle.getFullPathName().isEmpty() ? nullptr : host.load (bundle, hostRate, hostBlock, error);
    if (plugin == nullptr)
    {
        std::printf ("  no bundle to load (%s)\n", error.toRawUTF8());
        return;
    }
    plugin->prepareToPlay (hostRate, hostBlock);

    // What a project holds: the host's own save of the plug-in with the take in it.
    const auto pluginState = savedStateWithTake (28.0, 44100.0);
    const auto handedIn = vesperine::host::wrapVst3State (pluginState);
    plugin->setStateInformation (handedIn.getData(), (int) handedIn.getSize());
    settle (*plugin);
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);

    std::vector<double> restores, unwraps;
    for (int run = 0; run < repeats; ++run)
    {
        const auto start = Clock::now();
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        restores.push_back (millisecondsSince (start));
        settle (*plugin);
        unwraps.push_back (hostUnwrapMilliseconds (hostState));
    }
    plugin->releaseResources();
    plugin.reset();

    // Opening a project: each instance is new and restores once, into memory nothing has used yet.
    std::vector<double> firstRestores;
    for (int run = 0; run < 5; ++run)
    {
        auto fresh = host.load (bundle, hostRate, hostBlock, error);
        fresh->prepareToPlay (hostRate, hostBlock);
        const auto start = Clock::now();
        fresh->setStateInformation (hostState.getData(), (int) hostState.getSize());
        firstRestores.push_back (millisecondsSince (start));
        settle (*fresh);
        fresh->releaseResources();
    }

    const double whole = median (restores), unwrap = median (unwraps);
    const double ours = processorRestoreMilliseconds (pluginState);
    const double beyond = whole - unwrap;
    std::printf ("  host state %.1f MB, our blob %.1f MB\n", hostState.getSize() / 1048576.0,
                 pluginState.getSize() / 1048576.0);
    std::printf ("  whole restore %7.1f ms (longest %.1f)\n", whole, *std::max_element (restores.begin(), restores.end()));
    std::printf ("  first restore into a new instance %.1f ms (median of %zu)\n", median (firstRestores),
                 firstRestores.size());
    std::printf ("  host's unwrap %7.1f ms (XML, base64, its stream)\n", unwrap);
    std::printf ("  our restore   %7.1f ms (the processor alone, in this process)\n", ours);
    std::printf ("  in between    %7.1f ms (wrapper and controller)\n", beyond - ours);
    std::printf ("  beyond the unwrap %.1f ms = %.2f x the unwrap  target <= 0.25 x  %s\n\n", beyond,
                 beyond / unwrap, beyond <= 0.25 * unwrap ? "met" : "NOT MET");
}
