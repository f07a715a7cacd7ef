/*
 * Streams a WAV file in order: leading silence first, then the audio, either directly or mixed
 * block by block with a second buffer. Mixing happens in a scratch buffer, so the caller's audio
 * stays untouched and no full-length copy is needed. The first failing step skips the rest and
 * makes write return false.
 */
#include "WavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace wavFile
{
namespace
{
    constexpr int outputBufferBytes = 1 << 16;
    constexpr int chunkSamples = 4096;

    // Reuses one cleared block of at most chunkSamples: 10000 samples go out as 4096, 4096 and
    // 1808.
    bool writeSilence (juce::AudioFormatWriter& writer, int channels, int64_t samples)
    {
        juce::AudioBuffer<float> silence (channels, (int) std::min (samples, (int64_t) chunkSamples));
        silence.clear();
        for (int64_t remaining = samples; remaining > 0; remaining -= silence.getNumSamples())
        {
            const auto count = (int) std::min (remaining, (int64_t) silence.getNumSamples());
            if (! writer.writeFromFloatArrays (silence.getArrayOfReadPointers(), channels, count))
                return false;
        }
        return true;
    }

    bool writeMixed (juce::AudioFormatWriter& writer, const Content& content, int channels)
    {
        const auto& added = *content.added;
        juce::AudioBuffer<float> chunk (channels, chunkSamples);
        for (int start = 0; start < content.numSamples; start += chunkSamples)
        {
            const int count = std::min (chunkSamples, content.numSamples - start);
            for (int channel = 0; channel < channels; ++channel)
            {
                chunk.copyFrom (channel, 0, content.audio, channel, start, count);
                // Added audio that ends inside a block contributes just its remainder: with 5000
                // samples, the block starting at 4096 receives 904.
                if (added.getNumChannels() > 0)
                    chunk.addFrom (channel, 0, added, std::min (channel, added.getNumChannels() - 1), start,
                                   std::min (count, std::max (0, added.getNumSamples() - start)));
            }
            if (! writer.writeFromFloatArrays (chunk.getArrayOfReadPointers(), channels, count))
                return false;
        }
        return true;
    }
} // namespace

bool write (const juce::File& file, const Content& content, double sampleRate, int bitsPerSample)
{
    const int channels = content.audio.getNumChannels();
    const int numSamples = std::clamp (content.numSamples, 0, content.audio.getNumSamples());
    // juce::FileOutputStream appends to an existing file, so the old one must be gone before the
    // stream opens.
    if (channels <= 0 || file.isDirectory() || (file.exists() && ! file.deleteFile()))
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (file, outputBufferBytes);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (channels), bitsPerSample, {}, 0));
    // Without a writer the stream still belongs to the unique_ptr, which closes it on this return.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns and closes it

    bool written = writeSilence (*writer, channels, content.leadingSilence);
    if (written && numSamples > 0)
    {
        // Passes the clamped count, since writeMixed copies from the audio without a bound of its
        // own.
        if (content.added != nullptr)
            written = writeMixed (*writer, { content.audio, numSamples, 0, content.added }, channels);
        else
            written = writer->writeFromFloatArrays (content.audio.getArrayOfReadPointers(), channels, numSamples);
    }
    // Destroying the writer completes the WAV header and closes the stream, so the file is
    // finished before the result is returned.
    writer.reset();
    return written;
}
} // namespace wavFile
