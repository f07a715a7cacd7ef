/*
 * Builds the two file exports of a whole pass, both starting from a fresh render that pairs swells
 * and phrases by index. One path measures the timeline span of the enabled swells and sums them
 * into a single buffer; the other recasts one phrase as an exportFile::Source, so the single
 * take's assembly code can lay it out. Both then hand a finished buffer and its timeline position
 * to writeOnTheBarGrid, which places and names the file. An empty File comes back whenever there
 * is nothing to render, place or write.
 */
#include "PassExport.h"

#include "ExportFile.h"
#include "engine/playback/SwellPlacement.h"
#include "processor/VesperineAudioProcessor.h"

#include <limits>

namespace passExport
{
juce::File createSwellsFile (VesperineAudioProcessor& processor, const juce::File& folder, juce::int64 millisSince1970)
{
    auto& engine = processor.engine;
    const auto rendered = engine.renderWholePassForExport();
    if (! rendered.has_value())
        return {};

    // The opposite extremes leave end below first when no swell counts, so the test after the loop
    // returns before end - first could overflow.
    int64_t first = std::numeric_limits<int64_t>::max(), end = std::numeric_limits<int64_t>::min();
    int channels = 1;
    for (size_t i = 0; i < rendered->swells.size(); ++i)
    {
        const auto& swell = rendered->swells[i];
        if (! rendered->takes.phrases[i].enabled || swell.placed.length <= 0)
            continue;
        first = juce::jmin (first, swell.placed.start);
        end = juce::jmax (end, swell.placed.start + swell.placed.length);
        channels = juce::jmax (channels, swell.swell.getNumChannels());
    }
    // An AudioBuffer's length is an int, so a longer span is refused before the cast.
    if (end <= first || end - first > std::numeric_limits<int>::max())
        return {};

    exportFile::Assembled assembled;
    assembled.total = end - first;
    assembled.timelineSample = first;
    assembled.sampleRate = rendered->takes.sampleRate;
    juce::AudioBuffer<float> buffer (channels, (int) assembled.total);
    buffer.clear();
    const float gain = engine.getSettings().swellGain.load();
    // The same phrases must be skipped as in the measuring loop, or one could lie outside the
    // buffer. Swells at 1000 (500 long) and 3000 (200 long) give a buffer of 2200 samples, with
    // the second added at 2000; overlapping swells sum.
    for (size_t i = 0; i < rendered->swells.size(); ++i)
    {
        const auto& swell = rendered->swells[i];
        if (! rendered->takes.phrases[i].enabled || swell.placed.length <= 0)
            continue;
        exportFile::addSwell (buffer, channels, swell.placed.start - first, swell.swell, 0, swell.placed.length, gain);
    }
    return exportFile::writeOnTheBarGrid (processor, buffer, assembled, folder, millisSince1970, "swells");
}

juce::File createPhraseFile (VesperineAudioProcessor& processor, int phrase, const juce::File& folder,
                             juce::int64 millisSince1970)
{
    auto& engine = processor.engine;
    const auto rendered = engine.renderWholePassForExport();
    if (! rendered.has_value() || phrase < 0 || phrase >= (int) rendered->swells.size())
        return {};

    const auto& take = rendered->takes.phrases[(size_t) phrase];
    const auto& swell = rendered->swells[(size_t) phrase];
    const double rate = rendered->takes.sampleRate;
    // Read once, so that the placement, the source and the buffer's capacity agree even if the
    // setting changes meanwhile.
    const auto gapSec = engine.getSettings().gapSec.load();
    const auto gap = SwellPlacement::gapInSamples (gapSec, rate);

    // The swell is its heard part, placed on the timeline; the word it ends Gap before, in the take.
    const auto placement = SwellPlacement::ofHeardPart (swell.placed, gapSec, rate);
    exportFile::Source source;
    source.take = &take.audio;
    source.takeLength = take.audio.getNumSamples();
    source.swell = &swell.swell;
    source.swellLength = swell.placed.length;
    // Turns the word's timeline position into one relative to the take: a placement at 48000 with
    // its word at 24000 and a take starting at 60000 give 12000. Limiting it to half the int range
    // keeps the cast from overflowing.
    source.wordPosition = (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2,
                                                       placement.startTL + placement.wordPosition - take.startTL);
    source.startTL = take.startTL;
    source.sampleRate = rate;
    source.gapSec = gapSec;
    source.mode = engine.getSettings().mode.load();
    source.swellGain = engine.getSettings().swellGain.load();

    juce::AudioBuffer<float> buffer (take.audio.getNumChannels(),
                                     exportFile::capacityFor (source.takeLength, source.swellLength, gap));
    // The swell is added to what the buffer holds, so it has to start as silence.
    buffer.clear();
    const auto assembled = exportFile::assemble (source, buffer);
    if (assembled.total <= 0 || ! assembled.fitted)
        return {};
    return exportFile::writeOnTheBarGrid (processor, buffer, assembled, folder, millisSince1970);
}
} // namespace passExport
