/*
 * Makes a test vocal by running espeak-ng once per phrase, reading the files back and mixing the
 * voices over noise at the caller's sample rate. The spoken phrases are cached for the whole
 * process, while the stem is built anew on each call. If the speaker cannot run, the stem is just
 * the 0.8 s lead-in of noise and phraseStarts is empty, so a test can tell by that.
 */
#pragma once

// A vocal stem spoken by espeak-ng: five phrases over faint noise, for the phrase tests.
#include "TakeFixtures.h"

#include "TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace spokenStem
{
inline constexpr double leadInSec = 0.8;
inline constexpr double silenceSec = 1.5;
inline const char* const phraseTexts[] = { "Hello there", "The night is long", "We sing along", "Under the stars",
                                           "Until the morning" };

// On failure the buffer is empty and both output arguments keep the values they came in with.
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate, int& bitsPerSample)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    sampleRate = reader->sampleRate;
    bitsPerSample = (int) reader->bitsPerSample;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// One phrase spoken by espeak-ng, mono at the speaker's own rate; empty when it cannot run.
struct Spoken
{
    std::vector<float> samples;
    double sampleRate = 0.0;
};

inline const std::vector<Spoken>& spokenPhrases()
{
    // Initialised once, on the first call. One failed phrase empties the whole list, and that
    // result is kept too, so later calls do not try again.
    static const std::vector<Spoken> phrases = []
    {
        std::vector<Spoken> result;
        TemporaryFolder folder;
        for (const auto* text : phraseTexts)
        {
            const auto file = folder.file ("phrase.wav");
            juce::ChildProcess espeak;
            if (! espeak.start (
                    juce::StringArray { "espeak-ng", "-v", "en", "-s", "165", "-w", file.getFullPathName(), text })
                || ! espeak.waitForProcessToFinish (30000) || ! file.existsAsFile())
                return std::vector<Spoken>();
            Spoken spoken;
            int bits = 0;
            const auto audio = readAudio (file, spoken.sampleRate, bits);
            spoken.samples.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
            result.push_back (std::move (spoken));
            // The next phrase reuses this name; a leftover file would let the existence check pass
            // without new output.
            file.deleteFile();
        }
        return result;
    }();
    return phrases;
}

struct SpokenStem
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    std::vector<double> phraseStarts; // where each phrase's audio is placed, seconds
};

// The five phrases, each peaking at 0.5, after a lead-in and 1.5 s of silence apart, over faint noise.
// The second channel carries the voice a little softer.
inline SpokenStem makeSpokenStem (double sampleRate, int channels)
{
    SpokenStem stem;
    stem.sampleRate = sampleRate;
    const auto& phrases = spokenPhrases();
    double total = leadInSec;
    // Silence follows the last phrase as well. This sum must match the steps of `at` below, or a
    // phrase could run past the buffer.
    for (const auto& phrase : phrases)
        total += phrase.samples.size() / phrase.sampleRate + silenceSec;

    TakeBuilder builder (sampleRate, total, channels);
    builder.noise (0.002f, 7);
    auto audio = builder.buffer();
    double at = leadInSec;
    for (const auto& phrase : phrases)
    {
        stem.phraseStarts.push_back (at);
        const double ratio = phrase.sampleRate / sampleRate;
        // From 22050 to 48000 Hz the ratio is about 0.459, so 22050 samples become 48000 − 2 =
        // 47998. Stopping two short keeps the interpolator within its input.
        const int count = (int) ((double) phrase.samples.size() / ratio) - 2;
        std::vector<float> resampled ((size_t) count);
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, phrase.samples.data(), resampled.data(), count);
        // Starts above zero so that a silent phrase does not cause a division by zero in the gain.
        float peak = 1e-6f;
        for (auto sample : resampled)
            peak = juce::jmax (peak, std::abs (sample));
        const int start = (int) std::lround (at * sampleRate);
        // A peak of 0.25 gives gains of 2 and 1.6, which bring the voice to 0.5 and 0.4; it is
        // added, so the noise stays underneath.
        for (int channel = 0; channel < channels; ++channel)
            audio.addFrom (channel, start, resampled.data(), count, (channel == 0 ? 0.5f : 0.4f) / peak);
        at += phrase.samples.size() / phrase.sampleRate + silenceSec;
    }
    stem.audio = audio;
    return stem;
}

} // namespace spokenStem
