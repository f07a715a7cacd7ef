#include "PhraseOutputs.h"

#include "CaptureRun.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    constexpr int writeBlockSize = 65536;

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
    if (seconds > longestStemSeconds)
        return name + " is " + juce::String (seconds / 60.0, 1) + " minutes long; stems of up to "
               + juce::String ((int) (longestStemSeconds / 60.0)) + " minutes are accepted";

    const int channels = (int) reader->numChannels;
    const auto bytes = (int64_t) reader->lengthInSamples * channels * (int64_t) sizeof (float);
    if (bytes > largestStemBytes || reader->lengthInSamples > std::numeric_limits<int>::max())
        return name + " holds " + juce::String ((double) bytes / (1 << 30), 2)
               + " GB of samples; stems of up to 2 GB are accepted";

    const int length = (int) reader->lengthInSamples;
    stem.sampleRate = rate;
    stem.audio.setSize (channels, length, false, false, false);
    if (! reader->read (&stem.audio, 0, length, 0, true, channels > 1))
        return "cannot read the audio of " + name;
    return {};
}

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, const WavFormat& format,
                       const juce::AudioBuffer<float>* added)
{
    const auto failure = "cannot write " + file.getFullPathName();
    if (file.exists() && ! file.deleteFile())
        return failure;

    auto stream = std::make_unique<juce::FileOutputStream> (file, 1 << 20);
    if (! stream->openedOk())
        return failure;

    juce::WavAudioFormat wav;
    const int channels = audio.getNumChannels();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), format.sampleRate, juce::AudioChannelSet::canonicalChannelSet (channels),
                             format.asFloat ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return failure;
    stream.release(); // the writer owns it now

    const int length = audio.getNumSamples();
    juce::AudioBuffer<float> chunk (channels, writeBlockSize);
    for (int start = 0; start < length; start += writeBlockSize)
    {
        const int count = juce::jmin (writeBlockSize, length - start);
        for (int channel = 0; channel < channels; ++channel)
        {
            chunk.copyFrom (channel, 0, audio, channel, start, count);
            if (added != nullptr)
                chunk.addFrom (channel, 0, *added, juce::jmin (channel, added->getNumChannels() - 1), start, count);
        }
        if (! writer->writeFromFloatArrays (chunk.getArrayOfReadPointers(), channels, count))
            return failure;
    }

    writer.reset();
    return {};
}

juce::String decibelsText (float peak)
{
    if (! (peak > 0.0f))
        return "-inf";
    return juce::String (20.0 * std::log10 ((double) peak), 2);
}

juce::String phraseTable (const std::vector<PhraseSwell>& phrases, double sampleRate)
{
    juce::String table ("index,onset_s,swell_start_s,swell_end_s,length_s,peak_dbfs\n");
    int index = 1;
    for (const auto& phrase : phrases)
    {
        const int64_t end = (int64_t) phrase.swellStart + phrase.swellLength;
        table << index++ << "," << secondsText (phrase.onset, sampleRate) << ","
              << secondsText (phrase.swellStart, sampleRate) << "," << secondsText (end, sampleRate) << ","
              << secondsText (phrase.swellLength, sampleRate) << "," << decibelsText (phrase.peak) << "\n";
    }
    return table;
}
} // namespace vesperine::render
