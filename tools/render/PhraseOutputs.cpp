/*
 * Loads a whole stem under fixed limits and writes the phrase mode's results as WAV files and a
 * CSV table. Loading and writing return an empty string on success and a message otherwise.
 */
#include "PhraseOutputs.h"

#include "CaptureRun.h"
#include "export/WavWriter.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    // Six decimals resolve single samples even at 384000 Hz, where one lasts about 0.0000026 s.
    juce::String secondsText (int64_t sample, double sampleRate)
    {
        return juce::String ((double) sample / sampleRate, 6);
    }
} // namespace

juce::String loadStem (const juce::File& file, Stem& stem)
{
    juce::String error;
    const auto reader = openAudioFile (file, error);
    if (reader == nullptr)
        return error;

    const double rate = reader->sampleRate;
    const auto name = file.getFileName();
    const double seconds = (double) reader->lengthInSamples / rate;
    // Both limits are tested on the header's figures, before any memory is taken for the audio.
    if (seconds > longestStemSeconds)
        return name + " is " + juce::String (seconds / 60.0, 1) + " minutes long; stems of up to "
               + juce::String ((int) (longestStemSeconds / 60.0)) + " minutes are accepted";

    const int channels = (int) reader->numChannels;
    // Counted as 32-bit floats, whatever the file's own depth. Twenty minutes of stereo at 192000
    // Hz make 1843200000 bytes and pass; at 384000 Hz the size doubles and is refused.
    const auto bytes = (int64_t) reader->lengthInSamples * channels * (int64_t) sizeof (float);
    if (bytes > largestStemBytes || reader->lengthInSamples > std::numeric_limits<int>::max())
        return name + " holds " + juce::String ((double) bytes / (1 << 30), 2)
               + " GB of samples; stems of up to 2 GB are accepted";

    const int length = (int) reader->lengthInSamples;
    stem.sampleRate = rate;
    // Old contents are neither kept nor cleared, since the read below fills the whole buffer.
    stem.audio.setSize (channels, length, false, false, false);
    if (! reader->read (&stem.audio, 0, length, 0, true, channels > 1))
        return "cannot read the audio of " + name;
    return {};
}

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, const WavFormat& format,
                       const juce::AudioBuffer<float>* added)
{
    if (wavFile::write (file, { audio, audio.getNumSamples(), 0, added }, format.sampleRate, format.asFloat ? 32 : 24))
        return {};
    return "cannot write " + file.getFullPathName();
}

juce::String decibelsText (float peak)
{
    // Zero has no logarithm; the negated test catches NaN too.
    if (! (peak > 0.0f))
        return "-inf";
    // A peak of 0.5 gives -6.02.
    return juce::String (20.0 * std::log10 ((double) peak), 2);
}

juce::String phraseTable (const std::vector<PhraseSwell>& phrases, double sampleRate)
{
    juce::String table ("index,onset_s,swell_start_s,swell_end_s,length_s,peak_dbfs\n");
    // Counted from 1 in list order, which matches the numbers drawn in the phrase picture.
    int index = 1;
    for (const auto& phrase : phrases)
    {
        // The end is exclusive, the first sample after the swell, and is summed in 64 bits.
        const int64_t end = (int64_t) phrase.swellStart + phrase.swellLength;
        table << index++ << "," << secondsText (phrase.onset, sampleRate) << ","
              << secondsText (phrase.swellStart, sampleRate) << "," << secondsText (end, sampleRate) << ","
              << secondsText (phrase.swellLength, sampleRate) << "," << decibelsText (phrase.peak) << "\n";
    }
    return table;
}
} // namespace vesperine::render
