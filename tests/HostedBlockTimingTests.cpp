// The built VST3 in a real-time host: while the window exports a 30 s take by drag and drop and the
// host restores states at another rate, the host's audio thread goes on without waiting for either.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "HostedWindow.h"
#include "TestPaths.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using namespace hostedWindow;
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr double takeRate = 44100.0;
constexpr int blockSize = 128; // 2.7 ms: a host at a small buffer size

double msSince (Clock::time_point origin) { return std::chrono::duration<double, std::milli> (Clock::now() - origin).count(); }

// A 29.5 s take at 44.1 kHz with a word at 1 s, as the plug-in saves it.
juce::MemoryBlock makeState()
{
    VesperineAudioProcessor reference;
    reference.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reference.prepareToPlay (takeRate, 512);
    EngineHarness::adoptTake (reference.engine, EngineHarness::makeTake (takeRate, 29.5, 1.0), takeRate, 0);
    juce::MemoryBlock state;
    reference.getStateInformation (state);
    return vesperine::host::wrapVst3State (state);
}

// The host's audio thread: one block per block period, each block's time on the clock kept.
class PacedAudioThread : public juce::Thread
{
public:
    struct Block
    {
        double startMs, durationMs;
    };

    PacedAudioThread (juce::AudioPluginInstance& pluginToRun, Clock::time_point clockOrigin)
        : juce::Thread ("audio"), plugin (pluginToRun), origin (clockOrigin)
    {
        blocks.resize (200000);
        startThread (juce::Thread::Priority::highest);
    }

    ~PacedAudioThread() override { stopThread (5000); }

    // The longest block that ran, even in part, between fromMs and toMs.
    double longestBlockBetween (double fromMs, double toMs) const
    {
        double longest = 0.0;
        for (int i = 0; i < count.load(); ++i)
            if (blocks[(size_t) i].startMs <= toMs && blocks[(size_t) i].startMs + blocks[(size_t) i].durationMs >= fromMs)
                longest = std::max (longest, blocks[(size_t) i].durationMs);
        return longest;
    }

    int blocksRun() const { return count.load(); }

private:
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        vesperine::host::ScriptedPlayHead playHead;
        plugin.setPlayHead (&playHead);
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto next = Clock::now();
        while (! threadShouldExit() && count.load() < (int) blocks.size())
        {
            std::this_thread::sleep_until (next);
            next += std::chrono::duration_cast<Clock::duration> (period);
            buffer.clear();
            const double start = msSince (origin);
            plugin.processBlock (buffer, midi);
            blocks[(size_t) count.load()] = { start, msSince (origin) - start };
            ++count;
            playHead.timeInSamples = (playHead.timeInSamples + blockSize) % (int64_t) (4.0 * rate);
        }
        plugin.setPlayHead (nullptr);
    }

    juce::AudioPluginInstance& plugin;
    Clock::time_point origin;
    std::vector<Block> blocks;
    std::atomic<int> count { 0 };
};

juce::Array<juce::File> exportedFiles()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .findChildFiles (juce::File::findFiles, false, "Vesperine_*.wav");
}

struct Figures
{
    double longestRestoreMs = 0.0, longestBlockDuringRestores = 0.0;
    double longestExportMs = 0.0, longestBlockDuringExports = 0.0;
    double longestBlockOtherwise = 0.0;
    int exports = 0;
};

// Restores the state and exports the take by dragging "Drag & Drop", rounds times.
Figures restoreAndExport (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, ScreenClicker& clicker,
                          int rounds)
{
    Figures figures;
    const auto origin = Clock::now();
    auto editor = openOnScreen (plugin);
    if (editor == nullptr)
        return figures;
    pumpMessages (200);

    PacedAudioThread audio (plugin, origin);
    pumpMessages (300);
    const double quietTo = msSince (origin);

    for (int round = 0; round < rounds; ++round)
    {
        const double restoreFrom = msSince (origin);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        const double restoreTo = msSince (origin);
        figures.longestRestoreMs = std::max (figures.longestRestoreMs, restoreTo - restoreFrom);
        figures.longestBlockDuringRestores =
            std::max (figures.longestBlockDuringRestores, audio.longestBlockBetween (restoreFrom, restoreTo));

        pumpMessages (1500); // the render of the restored take, and the window's next tick
        const int filesBefore = exportedFiles().size();
        const double exportFrom = msSince (origin);
        clicker.drag (dragButtonCentre (*editor), dragButtonCentre (*editor) - juce::Point<int> (0, 60));
        const double exportTo = msSince (origin);
        if (exportedFiles().size() > filesBefore)
            ++figures.exports;
        figures.longestExportMs = std::max (figures.longestExportMs, exportTo - exportFrom);
        figures.longestBlockDuringExports =
            std::max (figures.longestBlockDuringExports, audio.longestBlockBetween (exportFrom, exportTo));
        pumpMessages (200);
    }
    figures.longestBlockOtherwise = audio.longestBlockBetween (0.0, quietTo);

    audio.stopThread (5000);
    close (plugin, editor);
    return figures;
}
} // namespace

TEST (HostedBlockTiming, AudioThreadNeverWaitsForExportsOrRestores)
{
    ScreenClicker clicker;
    if (! clicker.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";

    const auto state = makeState();
    for (const auto& file : exportedFiles())
        file.deleteFile();

    // A busy machine can hold any thread up now and then; a wait on a lock comes back every round.
    constexpr double allowedBlockMs = 10.0;
    Figures figures;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        vesperine::host::PluginHost host;
        juce::String error;
        auto plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (rate, blockSize);
        figures = restoreAndExport (*plugin, state, clicker, 4);
        plugin->releaseResources();

        std::printf ("restore up to %.1f ms, longest block meanwhile %.2f ms; export gesture up to %.0f ms, longest "
                     "block meanwhile %.2f ms; longest block before %.2f ms\n",
                     figures.longestRestoreMs, figures.longestBlockDuringRestores, figures.longestExportMs,
                     figures.longestBlockDuringExports, figures.longestBlockOtherwise);
        if (figures.longestBlockDuringRestores < allowedBlockMs && figures.longestBlockDuringExports < allowedBlockMs)
            break;
    }

    EXPECT_EQ (figures.exports, 4) << "the drag did not export the take";
    EXPECT_LT (figures.longestBlockDuringRestores, allowedBlockMs);
    EXPECT_LT (figures.longestBlockDuringExports, allowedBlockMs);
    for (const auto& file : exportedFiles())
        file.deleteFile();
}

#endif
