#include "AlignedExport.h"

#include <cmath>
#include <limits>

namespace vesperine::render
{
bool makeAlignedExport (const SwellRun& run, AlignedExport& result)
{
    const int takeLength = run.takeLength();
    const int swellLength = run.swellLength();
    const int channels = run.take.getNumChannels();
    const int swellChannels = run.swell.getNumChannels();
    if (takeLength <= 0 || swellLength <= 0 || channels <= 0 || swellChannels <= 0)
        return false;

    // Positions relative to the take's first sample.
    const int gapSamples = run.gapSamples();
    int64_t start = int64_t (run.wordPosition) - gapSamples - swellLength;
    if (run.startTL + start < 0)
        start = -run.startTL;

    const int64_t total = juce::jmax ((int64_t) takeLength, start + swellLength) - start;
    if (total <= 0 || total > std::numeric_limits<int>::max() / 2)
        return false;

    auto& audio = result.audio;
    audio.setSize (channels, (int) total);
    audio.clear();

    if (run.mode == 0 && juce::jmax ((int64_t) 0, start) < takeLength)
    {
        const auto from = (int) juce::jmax ((int64_t) 0, start);
        const auto to = (int) juce::jmax ((int64_t) 0, -start);
        for (int channel = 0; channel < channels; ++channel)
            audio.copyFrom (channel, to, run.take, channel, from, takeLength - from);
    }

    const int64_t offset = int64_t (run.wordPosition) - start - gapSamples - swellLength;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* swell = run.swell.getReadPointer (juce::jmin (channel, swellChannels - 1));
        float* destination = audio.getWritePointer (channel);
        for (int j = 0; j < swellLength; ++j)
        {
            const int64_t k = offset + j;
            if (k >= 0 && k < total)
                destination[k] += run.swellGain * swell[j];
        }
    }

    // The file starts on the bar before the one in which the swell begins.
    int64_t timelineStart = run.startTL + start;
    const double rate = run.sampleRate;
    const auto bar = run.barPositionBefore (rate > 0.0 ? double (timelineStart) / rate : 0.0);
    result.barNumber = bar.valid ? bar.barIndex + 1 : -1;
    if (bar.valid)
    {
        const int64_t barStart = std::llround (bar.startSec * rate);
        const int64_t pad = timelineStart - barStart;
        if (pad > 0)
        {
            if (total + pad > std::numeric_limits<int>::max() / 2)
                return false;
            juce::AudioBuffer<float> padded (channels, (int) (total + pad));
            padded.clear();
            for (int channel = 0; channel < channels; ++channel)
                padded.copyFrom (channel, (int) pad, audio, channel, 0, (int) total);
            audio = std::move (padded);
            timelineStart = barStart;
        }
    }

    result.timelineStart = timelineStart;
    return true;
}

juce::String writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto failure = "cannot write " + file.getFullPathName();
    if (file.exists() && ! file.deleteFile())
        return failure;

    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
        return failure;

    juce::WavAudioFormat wav;
    const int channels = audio.getNumChannels();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), sampleRate, juce::AudioChannelSet::canonicalChannelSet (channels), 24, {}, 0));
    if (writer == nullptr)
        return failure;
    stream.release(); // the writer owns it now

    if (! writer->writeFromFloatArrays (audio.getArrayOfReadPointers(), channels, audio.getNumSamples()))
        return failure;
    writer.reset();
    return {};
}
} // namespace vesperine::render
