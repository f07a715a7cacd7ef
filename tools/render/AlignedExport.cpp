/*
 * Turns a finished capture run into the audio and timeline position of a bar-aligned export, and
 * writes buffers as WAV. The run's take, swell and placement values go into an exportFile::Source,
 * which is assembled into a scratch buffer. The result is that audio moved right by the silence
 * needed to start on a bar.
 */
#include "AlignedExport.h"

#include "export/ExportFile.h"
#include "export/WavWriter.h"
#include "engine/playback/SwellPlacement.h"

#include <cmath>
#include <limits>

namespace vesperine::render
{
bool makeAlignedExport (const SwellRun& run, AlignedExport& result)
{
    // The drag export's own assembly and bar alignment.
    exportFile::Source source;
    // The source points into the run's buffers instead of copying them, so the run must stay
    // unchanged until assemble returns.
    source.take = &run.take;
    source.takeLength = run.takeLength();
    source.swell = &run.swell;
    source.swellLength = run.swellLength();
    source.wordPosition = run.wordPosition;
    source.startTL = run.startTL;
    source.sampleRate = run.sampleRate;
    source.gapSec = run.gapSec;
    source.mode = run.mode;
    source.swellGain = run.swellGain;

    const int channels = run.take.getNumChannels();
    if (channels <= 0 || run.swell.getNumChannels() <= 0)
        return false;

    const int capacity = exportFile::capacityFor (run.takeLength(), run.swellLength(),
                                                  SwellPlacement::gapInSamples (run.gapSec, run.sampleRate));
    juce::AudioBuffer<float> assembledAudio (channels, capacity);
    assembledAudio.clear();
    const auto assembled = exportFile::assemble (source, assembledAudio);
    if (assembled.total <= 0 || ! assembled.fitted)
        return false;

    const double rate = run.sampleRate;
    // The bar is looked up at the time of the first assembled sample: sample 96000 at 48000 Hz
    // asks for 2.0 s.
    const auto bar = exportFile::alignToBar (
        assembled.timelineSample, rate,
        run.barPositionBefore (rate > 0.0 ? double (assembled.timelineSample) / rate : 0.0));
    // Checked in 64 bits before the casts to int below, which would otherwise overflow on a huge
    // padding.
    if (assembled.total + bar.padding > std::numeric_limits<int>::max() / 2)
        return false;

    // With a padding of 1000 and a total of 5000, the file has 6000 samples and the audio fills
    // 1000 to 5999.
    result.audio.setSize (channels, (int) (assembled.total + bar.padding));
    result.audio.clear();
    for (int channel = 0; channel < channels; ++channel)
        result.audio.copyFrom (channel, (int) bar.padding, assembledAudio, channel, 0, (int) assembled.total);
    result.barNumber = bar.barNumber;
    result.timelineStart = bar.timelineSample;
    return true;
}

juce::String writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // An empty string means success.
    if (wavFile::write (file, { audio, audio.getNumSamples() }, sampleRate, 24))
        return {};
    return "cannot write " + file.getFullPathName();
}
} // namespace vesperine::render
