/*
 * Measures one run of the pass pipeline on a synthetic stereo recording and prints the figures
 * beside their targets. The audio is built first, then fed block by block into a PassRecorder that
 * has been armed with the render settings, and after the recorder is stopped the swells are
 * rendered from it several times. Memory is counted from the recorder's storage, the copied
 * phrases and a built PassSwellSet. The settings have to exist before arming, and the recorder has
 * to outlive all the rendering, because every render reads from it.
 */
#include "PassBenchmarks.h"

#include "../tests/SpokenStem.h"
#include "engine/playback/PassSwellSet.h"
#include "engine/render/PassSwells.h"
#include "processor/SettingsSnapshot.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace
{
constexpr int phraseCount = 30;

// Thirty spoken phrases (the five of the test stem six times over), or tone-burst words every
// three seconds when espeak-ng is missing.
juce::AudioBuffer<float> thirtyPhrases (double sampleRate, int channels, const char*& source)
{
    // A partial set of spoken phrases counts as none: unless every text was synthesised, the tone
    // bursts are used, so the two kinds of material never mix.
    if (spokenStem::spokenPhrases().size() == std::size (spokenStem::phraseTexts))
    {
        source = "espeak-ng speech";
        const auto five = spokenStem::makeSpokenStem (sampleRate, channels).audio;
        // Integer division: 30 phrases over 5 texts gives 6 copies. A number of texts that does
        // not divide 30 would give fewer phrases than phraseCount, and the printed expectation
        // would no longer fit.
        const int repeats = phraseCount / (int) std::size (spokenStem::phraseTexts);
        juce::AudioBuffer<float> pass (channels, five.getNumSamples() * repeats);
        for (int r = 0; r < repeats; ++r)
            for (int channel = 0; channel < channels; ++channel)
                pass.copyFrom (channel, r * five.getNumSamples(), five, channel, 0, five.getNumSamples());
        return pass;
    }

    source = "tone bursts (espeak-ng missing)";
    // 91 s in all: the last word starts at 1 + 3 * 29 = 88 s and ends at 88.8 s, which leaves
    // silence-like noise after it as after the others.
    TakeBuilder builder (sampleRate, 3.0 * phraseCount + 1.0, channels);
    builder.noise (0.002f);
    for (int i = 0; i < phraseCount; ++i)
        builder.tone (1.0 + 3.0 * i, 0.8, 220.0 + 20.0 * (i % 5), 0.4f);
    return builder.buffer();
}
} // namespace

void benchmarkPass()
{
    using Clock = std::chrono::steady_clock;
    constexpr double rate = 48000.0;
    constexpr int channels = 2;
    constexpr int blockSize = 512;

    RawParameterValues raw; // the parameters' defaults
    SwellSettings snapshot;
    writeSettingsSnapshot (raw, snapshot);
    // Set after the snapshot is written and before RenderSettings::from reads it; in any other
    // order the render settings would miss this length.
    snapshot.swellLengthSec = swellLengthSeconds (raw.swellSync, raw.swellNote, raw.swellMs, 120.0);
    const auto settings = RenderSettings::from (snapshot);

    const char* source = "";
    const auto audio = thirtyPhrases (rate, channels, source);

    PassRecorder pass;
    pass.arm ({ rate, channels, settings.sensitivity, settings.bodySec, 1.0, maxPassPhrases });
    juce::AudioBuffer<float> block (channels, blockSize);
    const auto recordStart = Clock::now();
    // Feeds whole blocks only, so a tail shorter than 512 samples is left out: 91 s at 48 kHz is
    // 8531 blocks and 128 samples over. The time includes copying each block out of the long
    // buffer.
    for (int fed = 0; fed + blockSize <= audio.getNumSamples(); fed += blockSize)
    {
        for (int channel = 0; channel < channels; ++channel)
            block.copyFrom (channel, 0, audio, channel, fed, blockSize);
        pass.recordBlock (block, fed, true, true);
    }
    const double recordSeconds = std::chrono::duration<double> (Clock::now() - recordStart).count();
    pass.stop();

    UserImpulses noUserImpulses;
    // The machine may be shared: the processor time of this one thread is printed beside the wall time.
    double bestWall = 1e300, bestProcessor = 1e300;
    size_t swells = 0;
    // The smallest time of three runs counts, so one-time work in the first run or an interruption
    // does not spoil the figure. Wall and processor time are minimised separately and may come
    // from different runs.
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        const auto start = Clock::now();
        const auto processorStart = std::clock();
        swells = renderPassSwells (pass, settings, noUserImpulses).size();
        bestProcessor = std::min (bestProcessor, 1000.0 * double (std::clock() - processorStart) / CLOCKS_PER_SEC);
        bestWall = std::min (bestWall, std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    // What the engine keeps once the pass is rendered: each phrase's audio and the set of swells that
    // plays (the recorder's storage is freed when the phrases are copied out of it).
    const auto bytesOf = [] (const juce::AudioBuffer<float>& buffer)
    { return (double) buffer.getNumChannels() * buffer.getNumSamples() * sizeof (float) / 1048576.0; };
    double phraseMegabytes = 0.0;
    for (const auto& take : takesOfPass (pass).phrases)
        phraseMegabytes += bytesOf (take.audio);
    PassSwellSet set;
    // Rendered once more, outside the timing, because the loop above kept only the number of
    // swells.
    set.build (renderPassSwells (pass, settings, noUserImpulses), rate, settings.gapSec);
    const double swellMegabytes = bytesOf (set.getStorage());

    const auto& storage = pass.getStorage();
    const double passSeconds = pass.recordedSamples.load() / rate;
    std::printf ("Whole-pass capture, 48 kHz stereo, default settings, %s, %.1f s pass:\n", source, passSeconds);
    std::printf ("  phrases found               %6d (expected %d)\n", pass.numPhrases(), phraseCount);
    std::printf ("  audio kept for them         %6.1f MB (%.1f s; the whole pass would be %.1f MB)  target <= 100 MB\n",
                 storage.bytesUsed() / 1048576.0, storage.samplesUsed() / rate,
                 passSeconds * rate * channels * sizeof (float) / 1048576.0);
    std::printf ("  storage allocated when armed%6.1f MB (room for %d phrases)\n", storage.bytesHeld() / 1048576.0,
                 maxPassPhrases);
    std::printf ("  held once rendered          %6.1f MB (the phrases %.1f MB, their swells %.1f MB)  target <= 100 MB\n",
                 phraseMegabytes + swellMegabytes, phraseMegabytes, swellMegabytes);
    std::printf ("  recording                   %6.1f ns per sample\n",
                 recordSeconds * 1.0e9 / juce::jmax (1, pass.recordedSamples.load()));
    // The verdict rests on the wall time alone; the processor time is there to help explain a
    // miss.
    std::printf ("  rendering %zu swells         %6.1f ms (%.1f ms of processor time; best of 3, impulse built once)"
                 "  target <= 120 ms  %s\n\n",
                 swells, bestWall, bestProcessor, bestWall <= 120.0 ? "met" : "NOT MET");
}
