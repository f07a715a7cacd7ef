// Prints the figures that set Vesperine's performance targets: the stages of one render, the
// live detector, the audio callback, and the memory one instance holds.
#include "../tests/TakeFixtures.h"
#include "../tools/host/PluginHost.h"
#include "engine/CaptureRecorder.h"
#include "engine/Convolution.h"
#include "engine/ImpulseGenerator.h"
#include "engine/OnsetDetection.h"
#include "engine/SwellRenderer.h"
#include "engine/SwellShaping.h"
#include "processor/VesperineAudioProcessor.h"

#include <atomic>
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

struct Scenario
{
    const char* name;
    RenderSettings settings;
    double takeSeconds;
};

void benchmarkRender (const Scenario& scenario, double sampleRate)
{
    const int channels = 2;
    TakeBuilder builder (sampleRate, scenario.takeSeconds, channels);
    builder.noise (0.002f).tone (1.0, scenario.settings.bodySec + 0.3, 220.0, 0.5f);
    const auto& take = builder.buffer();
    const int length = builder.length();

    const int capacity = impulseCapacityFor (sampleRate);
    juce::AudioBuffer<float> impulse (channels, capacity);
    int impulseLength = 0;
    const double impulseMs =
        millisecondsOf ([&] { impulseLength = generateImpulse (impulse, capacity, sampleRate, scenario.settings); }, 1);

    int onset = -1;
    const double onsetMs = millisecondsOf ([&] { onset = detectOnset (take, length, sampleRate, scenario.settings.sensitivity); });
    int bodyEnd = 0;
    const double bodyMs = millisecondsOf (
        [&] { bodyEnd = findBodyEnd (take, length, onset, sampleRate, scenario.settings.bodySec, scenario.settings.sensitivity); });

    const int body = juce::jmax (1, bodyEnd - onset);
    std::vector<float> reversed ((size_t) body), response ((size_t) impulseLength);
    for (int j = 0; j < body; ++j)
        reversed[(size_t) j] = take.getSample (0, onset + body - 1 - j);
    std::copy (impulse.getReadPointer (0), impulse.getReadPointer (0) + impulseLength, response.begin());
    const double convolutionMs = channels * millisecondsOf ([&] { convolve (reversed, response); }, 1);

    SwellRender render;
    render.renderOutput.setSize (channels, juce::jmax (1, (int) std::ceil (13.0 * sampleRate)));
    const double swellMs = millisecondsOf (
        [&] { renderSwell (take, length, onset, impulse, impulseLength, sampleRate, 10 * (int64_t) sampleRate, scenario.settings, channels, render); },
        1);

    // Shaping on its own, with the tone tilt and both cuts at their steepest.
    auto shaped = scenario.settings;
    shaped.tone = 0.5;
    shaped.lowCutOn = shaped.highCutOn = true;
    shaped.lowCutSlope = shaped.highCutSlope = 2;
    const double shapingMs = millisecondsOf (
        [&]
        {
            applyToneTilt (render.renderOutput, channels, render.renderLength, shaped.tone);
            applyCutFilters (render.renderOutput, channels, render.renderLength, sampleRate, shaped);
        });

    std::printf ("%-9s render at %.0f Hz stereo: impulse %.0f samples (%.2f s)\n", scenario.name, sampleRate,
                 double (impulseLength), impulseLength / sampleRate);
    std::printf ("  impulse    %9.1f ms\n  onset      %9.2f ms\n  body       %9.2f ms\n", impulseMs, onsetMs, bodyMs);
    std::printf ("  convolution%9.1f ms (both channels)\n  shaping    %9.1f ms (tone tilt and both cuts at 18 dB/Oct)\n",
                 convolutionMs, shapingMs);
    std::printf ("  total      %9.1f ms, swell %d samples\n\n", impulseMs + onsetMs + bodyMs + swellMs, render.renderLength);
}

void benchmarkDetector (double sampleRate)
{
    CaptureRecorder recorder;
    recorder.prepare (2, sampleRate);
    TakeBuilder builder (sampleRate, 20.0, 2);
    builder.noise (0.01f);
    const auto& audio = builder.buffer();
    const int blockSize = 512;
    long long samples = 0;

    const double ms = millisecondsOf (
        [&]
        {
            recorder.resetTake();
            recorder.startRecording();
            samples = 0;
            for (int start = 0; start + blockSize <= audio.getNumSamples() && recorder.recording.load() == 1; start += blockSize)
            {
                juce::AudioBuffer<float> block (const_cast<float**> (audio.getArrayOfReadPointers()), 2, start, blockSize);
                recorder.recordBlock (block, start, true, true, 1.2, 0.5);
                samples += blockSize;
            }
        });
    std::printf ("Live detector while recording (stereo, 512-sample blocks): %.1f ns per sample\n\n",
                 ms * 1e6 / double (samples));
}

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
        block.makeCopyOf (builder.buffer(), true);
        processor.processBlock (block, midi);
        playHead.timeInSamples += 512;
    }
    const double ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    return ns / (double (blocks) * 512.0 * 2.0);
}

void benchmarkCallback()
{
    const long long before = heapBytesInUse();
    auto processor = std::make_unique<VesperineAudioProcessor>();
    processor->engine.setUserImpulseFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("vesperine-bench-no-irs"));
    vesperine::host::ScriptedPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);
    const long long held = heapBytesInUse() - before;

    const double idle = callbackNanosecondsPerSampleAndChannel (*processor, playHead, 2000, 0);

    auto& engine = processor->engine;
    engine.postCommand (EngineCommand::startCapture);
    const double recording = callbackNanosecondsPerSampleAndChannel (*processor, playHead, 500, 0);
    engine.postCommand (EngineCommand::stopCapture);
    callbackNanosecondsPerSampleAndChannel (*processor, playHead, 1, 0);

    // Install a swell and play across it.
    TakeBuilder builder (48000.0, 3.0, 2);
    builder.noise (0.001f).tone (1.0, 0.8, 220.0, 0.5f);
    engine.handInRestoredTake (juce::AudioBuffer<float> (builder.buffer()), builder.length(), 48000.0, 10 * 48000);
    for (int i = 0; i < 5000 && (engine.renderBusy.load() || engine.swellLength.load() == 0); ++i)
    {
        callbackNanosecondsPerSampleAndChannel (*processor, playHead, 1, 0);
        juce::Thread::sleep (1);
    }
    const int64_t swellStart = engine.startTL.load() + engine.wordPosition.load() - engine.swellLength.load();
    const int swellBlocks = juce::jmax (1, engine.swellLength.load() / 512);
    const double playing = callbackNanosecondsPerSampleAndChannel (*processor, playHead, swellBlocks, swellStart);

    std::printf ("Audio callback, 48 kHz stereo, 512-sample blocks (ns per sample and channel):\n");
    std::printf ("  idle       %6.2f\n  recording  %6.2f\n  playing    %6.2f (swell of %d samples)\n\n", idle, recording,
                 playing, engine.swellLength.load());
    std::printf ("Memory one instance holds after prepare at 48 kHz stereo: %.1f MB\n", double (held) / (1024.0 * 1024.0));
    processor->setPlayHead (nullptr);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    RenderSettings defaults;
    defaults.swellLengthSec = 1.5;
    defaults.decaySec = 2.0;
    defaults.bodySec = 1.2;

    RenderSettings worst = defaults;
    worst.reverbType = 5;
    worst.decaySec = 10.0;
    worst.swellLengthSec = 12.0;
    worst.bodySec = 4.0;

    benchmarkRender ({ "default", defaults, 4.0 }, 48000.0);
    benchmarkRender ({ "worst", worst, 8.0 }, 48000.0);
    benchmarkDetector (48000.0);
    benchmarkCallback();
    return 0;
}
