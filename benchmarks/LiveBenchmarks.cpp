/*
 * Measures what the live capture scope costs in the audio callback and how much memory it holds.
 * One processor at 48 kHz first hears quiet noise and then noise with regular phrases, so the two
 * figures show what the phrases add. Two further processors, at 48 and 96 kHz, are only prepared
 * and asked for their footprint.
 */
#include "LiveBenchmarks.h"

#include "../tests/TakeFixtures.h"
#include "../tools/host/PluginHost.h"
#include "processor/VesperineAudioProcessor.h"

#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int blockSize = 512;

// Returns a prepared processor with the live scope set. It holds a pointer to `playHead`, which
// the caller must keep alive until it clears that pointer.
std::unique_ptr<VesperineAudioProcessor> liveProcessor (double rate, vesperine::host::ScriptedPlayHead& playHead)
{
    auto processor = std::make_unique<VesperineAudioProcessor>();
    processor->engine.setUserImpulseFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("vesperine-bench-no-irs"));
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->setCaptureScope (CaptureScope::live);
    return processor;
}

// The audio callback over `audio` from timeline 0 in real-time operation, in ns per sample and
// channel: the time inside processBlock only (the render worker runs beside it).
double callbackCost (VesperineAudioProcessor& processor, vesperine::host::ScriptedPlayHead& playHead,
                     const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double ns = 0.0;
    int blocks = 0;
    // A remainder shorter than a block is left out: 10 s at 48 kHz are 937.5 blocks, so 937 run.
    for (int at = 0; at + blockSize <= audio.getNumSamples(); at += blockSize, ++blocks)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, audio, channel, at, blockSize);
        playHead.timeInSamples = at;
        // Started after the copy, so filling the block isn't counted.
        const auto start = Clock::now();
        processor.processBlock (block, midi);
        ns += std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    }
    return ns / (double (blocks) * blockSize * 2.0);
}
} // namespace

void benchmarkLive()
{
    vesperine::host::ScriptedPlayHead playHead;
    auto processor = liveProcessor (48000.0, playHead);
    const auto quiet = TakeBuilder (48000.0, 10.0, 2).noise (0.001f).buffer();
    TakeBuilder phrases (48000.0, 20.0, 2);
    phrases.noise (0.001f);
    // Starts at 1.0, 3.5 and so on up to 18.5 s: eight phrases, the last ending at 19.1 s, inside
    // the 20 s.
    for (double at = 1.0; at < 19.0; at += 2.5)
        phrases.tone (at, 0.6, 220.0, 0.5f);

    const double idle = callbackCost (*processor, playHead, quiet);
    // The same processor again, with the timeline back at 0.
    const double withPhrases = callbackCost (*processor, playHead, phrases.buffer());
    const auto live = processor->engine.snapshot().live;
    std::printf ("Audio callback in \"Live\", 48 kHz stereo, 512-sample blocks (ns per sample and channel):\n");
    std::printf ("  quiet input          %6.2f\n  a phrase every 2.5 s %6.2f (%d phrases heard, %d swells kept, lookahead %.1f s)\n",
                 idle, withPhrases, live.phrasesHeard, live.swells, live.lookaheadSamples / 48000.0);
    processor->setPlayHead (nullptr);

    std::printf ("Memory \"Live\" holds, stereo (MB):\n");
    std::printf ("  rate      delay (%.0f s + one part)   phrase slots (%d)   total in the engine\n",
                 longestLookaheadSeconds, LiveRecorder::slotCount);
    for (const double rate : { 48000.0, 96000.0 })
    {
        vesperine::host::ScriptedPlayHead head;
        auto atRate = liveProcessor (rate, head);
        const auto footprint = atRate->engine.liveFootprint();
        // The total also includes the swells, which have no column of their own.
        std::printf ("  %4.0f kHz %14.1f %22.1f %20.1f\n", rate / 1000.0, footprint.delay / 1048576.0,
                     footprint.phraseSlots / 1048576.0,
                     (footprint.delay + footprint.phraseSlots + footprint.swells) / 1048576.0);
        atRate->setPlayHead (nullptr);
    }
}
