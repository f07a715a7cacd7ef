// The host's view of exports and restores: an audio thread calls the processor every 128 samples
// under the processor's callback lock, as the plug-in wrappers do, while the message thread exports
// a 29.5 s take and restores a state recorded at another rate, again and again.
#include "HostBlockBenchmarks.h"

#include "../tests/TakeFixtures.h"
#include "../tools/host/PluginHost.h"
#include "export/ExportFile.h"
#include "processor/VesperineAudioProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
// The processor runs at 48 kHz and the take was recorded at 44.1 kHz, so a restore includes the
// work of bringing the take to another rate.
constexpr double rate = 48000.0;
constexpr double takeRate = 44100.0;
// At 48 kHz this gives the audio thread about 2.67 ms per block.
constexpr int blockSize = 128;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// The rate and block size are set before prepareToPlay, in the order a host uses, so that the
// processor's own getters already answer correctly while it prepares.
std::unique_ptr<VesperineAudioProcessor> makeProcessor (double sampleRate)
{
    auto processor = std::make_unique<VesperineAudioProcessor>();
    processor->engine.setUserImpulseFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("vesperine-bench-no-irs"));
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// The source processor is prepared at the take's rate and destroyed on return; just the saved
// bytes remain, so the processor under test shares nothing with it.
juce::MemoryBlock stateWithLongTake()
{
    TakeBuilder builder (takeRate, 29.5, 2);
    builder.noise (0.05f).tone (1.0, 1.5, 220.0, 0.5f);
    auto source = makeProcessor (takeRate);
    source->engine.handInRestoredTake (
        PassTakes::ofOneTake (juce::AudioBuffer<float> (builder.buffer()), builder.length(), takeRate, 0));
    juce::MemoryBlock state;
    source->getStateInformation (state);
    return state;
}

// Blocks paced in real time; the longest one's duration in ms, taken while `measuring` is set.
class PacedHost
{
public:
    // Started in the constructor's body, when the flags that run() reads are already initialised.
    // The processor is held by reference and has to outlive this object.
    explicit PacedHost (VesperineAudioProcessor& processorToRun) : processor (processorToRun)
    {
        thread = std::thread ([this] { run(); });
    }

    ~PacedHost()
    {
        // The flag has to be set before the join, or the loop in run() would not end.
        quit = true;
        thread.join();
    }

    std::atomic<bool> measuring { false };
    std::atomic<double> longestMs { 0.0 };
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        vesperine::host::ScriptedPlayHead playHead;
        processor.setPlayHead (&playHead);
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / rate));
        auto next = Clock::now();
        while (! quit.load())
        {
            // Waits for a point on a fixed grid instead of a fixed pause, so a late block doesn't
            // shift the ones after it. After a long hold-up the overdue blocks follow without a
            // pause until the grid is caught up with.
            std::this_thread::sleep_until (next);
            next += period;
            buffer.clear();
            // Taken before the lock, so that time spent waiting for the message thread to release
            // it counts as part of the block. That wait is what this benchmark looks for.
            const auto start = Clock::now();
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            const double ms = millisecondsSince (start);
            if (measuring.load() && ms > longestMs.load())
                longestMs = ms;
            ++blocks;
            // Loops over 4 s of timeline: 192000 samples are exactly 1500 blocks, so the position
            // returns to 0.
            playHead.timeInSamples = (playHead.timeInSamples + blockSize) % (int64_t) (4.0 * rate);
        }
        // The play head lives on this thread's stack, so the processor must drop the pointer
        // before run() returns.
        processor.setPlayHead (nullptr);
    }

    VesperineAudioProcessor& processor;
    std::atomic<bool> quit { false };
    std::thread thread;
};
} // namespace

void benchmarkHostBlocks()
{
    // Made before the paced host starts, so that building and saving the take doesn't disturb its
    // blocks.
    const auto state = stateWithLongTake();
    auto processor = makeProcessor (rate);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesperine-bench-export");
    folder.createDirectory();

    PacedHost host (*processor);
    // Warm-up for the new thread. measuring is still off, so the maximum stays at 0 and this
    // reading is passed over.
    juce::Thread::sleep (300);
    const double idle = host.longestMs.exchange (0.0);
    host.measuring = true;
    juce::Thread::sleep (500);
    // exchange reads the maximum and clears it in one step, so the next phase starts from 0. The
    // same is done after each restore and export below.
    const double quiet = host.longestMs.exchange (0.0);

    double longestRestore = 0.0, longestExport = 0.0, duringRestores = 0.0, duringExports = 0.0;
    int exported = 0;
    for (int round = 0; round < 5; ++round)
    {
        auto start = Clock::now();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        longestRestore = std::max (longestRestore, millisecondsSince (start));
        juce::Thread::sleep (20); // a block held up by the restore ends and counts
        duringRestores = std::max (duringRestores, host.longestMs.exchange (0.0));

        // The worker renders the restored take; its blocks count as neither.
        juce::Thread::sleep (1500);
        // Drops what was measured while the worker rendered, so that the export starts with an
        // empty maximum.
        host.longestMs = 0.0;

        start = Clock::now();
        // An empty File means that the export failed. Such a round still counts in the times but
        // not in the number of exports printed.
        if (exportFile::createExportFile (*processor, folder) != juce::File())
            ++exported;
        longestExport = std::max (longestExport, millisecondsSince (start));
        juce::Thread::sleep (20);
        duringExports = std::max (duringExports, host.longestMs.exchange (0.0));
    }
    host.measuring = false;
    folder.deleteRecursively();
    juce::ignoreUnused (idle);

    std::printf ("Audio blocks of %d samples at 48 kHz under the callback lock, message thread busy (ms):\n", blockSize);
    std::printf ("  longest block, nothing else running       %6.2f\n", quiet);
    std::printf ("  longest block during 5 restores           %6.2f  (restore of a 29.5 s take at 44.1 kHz up to %.1f ms)\n",
                 duringRestores, longestRestore);
    std::printf ("  longest block during %d exports            %6.2f  (export of the 29.5 s take up to %.1f ms)\n",
                 exported, duringExports, longestExport);
}
