#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>

// The one writer of the WAV files Vesperine makes: the exports of the window and the files of the
// command-line tools.
namespace wavFile
{
struct Content
{
    const juce::AudioBuffer<float>& audio;
    int numSamples = 0;                          // of audio, from its start
    int64_t leadingSilence = 0;                  // samples of silence before it
    const juce::AudioBuffer<float>* added = nullptr; // mixed in sample by sample (its last channel repeats)
};

// Writes the content as PCM of bitsPerSample bits (32: floating point), one channel per channel of
// audio, replacing any file of that name. False when the file cannot be written.
bool write (const juce::File& file, const Content& content, double sampleRate, int bitsPerSample);
} // namespace wavFile
