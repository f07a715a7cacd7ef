/*
 * Mixes a take and its swell into one stretch of timeline and writes it as a WAV file lined up
 * with the bar before it. createExportFile sizes a zeroed buffer, and assemble fills it while the
 * engine lends out take and swell, using computeSpan for the layout and addSwell for the mix. When
 * the buffer proves too small, assemble reports the size needed and the loop tries again.
 * Allocation and file writing stay outside the engine's read callback. writeOnTheBarGrid then
 * works out padding and name from the finished mix.
 */
#include "ExportFile.h"

#include "WavWriter.h"

#include "engine/playback/SwellPlacement.h"
#include "processor/VesperineAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>
#include <memory>

namespace exportFile
{
namespace
{
    constexpr int wavBitsPerSample = 24;

    // A few tries with the size the copy asked for, should renders keep arriving in between.
    constexpr int maximumAttempts = 3;
} // namespace

// Works relative to the take's first sample, so a negative start means the swell is heard before
// the take. With a take of 1000 samples and a swell of 400 heard from 300 samples earlier, start
// is -300 and total is max(1000, 100) + 300 = 1300. A positive start drops the take's beginning:
// heard from 900, the span is 1300 - 900 = 400 samples.
Span computeSpan (int takeLen, int swellLen, int wordPosition, int64_t gapSamples, int64_t startTL) noexcept
{
    if (takeLen <= 0 || swellLen <= 0)
        return {};

    // The swell's place, cut at timeline 0: the span starts where it is heard from.
    const auto heard = SwellPlacement { startTL, wordPosition, swellLen }.heardPart (gapSamples);
    Span span;
    span.start = heard.start - startTL;
    span.total = std::max ((int64_t) takeLen, span.start + swellLen) - span.start;

    if (span.total <= 0)
        return {};

    // Zero or negative: the swell samples cut off before timeline 0 are placed ahead of the
    // buffer, where addSwell skips them.
    span.swellOffset = -(int64_t) heard.skipped;
    return span;
}

// Holds pointers to the engine's audio, not copies, so a Source must not outlive the read it was
// made in. Each setting is loaded once, so the layout and the mix of one assembly use the same
// values.
Source Source::from (const TakeAndSwell& engine, const SwellSettings& settings) noexcept
{
    Source source;
    source.take = &engine.take;
    source.takeLength = engine.takeLength;
    source.swell = &engine.swell;
    source.swellLength = engine.swellLength;
    source.wordPosition = engine.wordPosition;
    source.startTL = engine.startTL;
    source.sampleRate = engine.sampleRate;
    source.gapSec = settings.gapSec.load();
    source.mode = settings.mode.load();
    source.swellGain = settings.swellGain.load();
    return source;
}

// Adds to what the buffer holds and clips at both ends. With at = -50 and count = 400, the first
// 50 swell samples are skipped and up to 350 land from buffer sample 0. A swell with fewer
// channels than the buffer repeats its last one.
void addSwell (juce::AudioBuffer<float>& buffer, int channels, int64_t at, const juce::AudioBuffer<float>& swell, int from,
               int count, float gain) noexcept
{
    const int swellChannels = swell.getNumChannels();
    const auto skipped = std::max ((int64_t) 0, -at);
    const auto first = at + skipped;
    const auto start = (int64_t) from + skipped;
    const auto length = std::min ({ (int64_t) count - skipped, (int64_t) buffer.getNumSamples() - first,
                                    (int64_t) swell.getNumSamples() - start });
    if (swellChannels <= 0 || length <= 0 || start < 0)
        return;
    for (int channel = 0; channel < std::min (channels, buffer.getNumChannels()); ++channel)
        juce::FloatVectorOperations::addWithMultiply (buffer.getWritePointer (channel, (int) first),
                                                      swell.getReadPointer (std::min (channel, swellChannels - 1), (int) start),
                                                      gain, (int) length);
}

// The buffer must arrive zeroed: only the take's stretch is overwritten, and the swell is added on
// top of whatever is there.
Assembled assemble (const Source& source, juce::AudioBuffer<float>& buffer) noexcept
{
    if (source.take == nullptr || source.swell == nullptr || source.takeLength <= 0 || source.swellLength <= 0)
        return {};

    const auto& take = *source.take;
    const auto& swell = *source.swell;
    const int takeLen = std::min (source.takeLength, take.getNumSamples());
    const int channels = take.getNumChannels();
    const int swellLen = source.swellLength;
    const auto gapSamples = SwellPlacement::gapInSamples (source.gapSec, source.sampleRate);
    const auto span = computeSpan (takeLen, swellLen, source.wordPosition, gapSamples, source.startTL);

    if (span.total <= 0)
        return {};

    Assembled result;
    result.total = span.total;
    result.timelineSample = source.startTL + span.start;
    result.sampleRate = source.sampleRate;

    // Nothing is written when the span does not fit, but total is already set, so the caller can
    // size its next buffer from it.
    if (span.total > buffer.getNumSamples() || buffer.getNumChannels() < channels)
    {
        result.fitted = false;
        return result;
    }

    const auto takeFrom = std::max ((int64_t) 0, span.start);

    // Only mode 0 includes the take; other modes keep the same span and leave the take's part
    // silent. The take is copied before the swell is added, since a copy afterwards would erase
    // the swell.
    if (source.mode == 0 && takeFrom < takeLen)
    {
        // One of takeFrom and destination is always 0: a span starting at -300 puts the whole take
        // at buffer sample 300, while one starting at 900 reads the take from sample 900 into
        // buffer sample 0.
        const auto destination = std::max ((int64_t) 0, -span.start);
        const auto count = (int) (takeLen - takeFrom);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, (int) destination),
                                               take.getReadPointer (ch, (int) takeFrom), count);
    }

    addSwell (buffer, channels, span.swellOffset, swell, 0, std::min (swellLen, swell.getNumSamples()), source.swellGain);

    return result;
}

int capacityFor (int takeCapacity, int swellLength, int64_t gapSamples) noexcept
{
    // A span is at most the whole take plus a swell that ends a positive gap after the take.
    const auto samples =
        (int64_t) std::max (0, takeCapacity) + std::max (0, swellLength) + std::max ((int64_t) 0, gapSamples) + 1;
    // Summed in 64 bits and then limited, so large lengths cannot wrap into a negative buffer
    // size.
    return (int) std::min (samples, (int64_t) std::numeric_limits<int>::max());
}

BarAlignment alignToBar (int64_t timelineSample, double sampleRate, BarPosition barBefore) noexcept
{
    BarAlignment alignment;
    alignment.timelineSample = timelineSample;

    if (! barBefore.valid)
        return alignment;

    // The number is set even when no padding is needed.
    alignment.barNumber = barBefore.barIndex + 1;
    const auto barStart = (int64_t) std::llround (barBefore.startSec * sampleRate);
    const auto pad = timelineSample - barStart;

    // Rounding can put the bar's start level with or past the sample, and then the place stays as
    // it is. At 48000 Hz, a bar starting at 2.0 s begins at sample 96000, so audio at 100000 gets
    // 4000 samples of padding and is placed at 96000.
    if (pad > 0)
    {
        alignment.padding = pad;
        alignment.timelineSample = barStart;
    }

    return alignment;
}

juce::String makeFileName (int barNumber, int64_t timelineSample, double sampleRate, juce::int64 millisSince1970,
                           const juce::String& kind)
{
    const double seconds = sampleRate > 0.0 ? (double) timelineSample / sampleRate : 0.0;
    // Keeps the name's only dot for the extension: 12.5 s becomes 12p50.
    const auto time = juce::String (seconds, 2).replace (".", "p");
    // The last six hex digits of the milliseconds tell exports of the same place apart; they
    // repeat after 16^6 ms, a little over four and a half hours.
    const auto stamp = juce::String::toHexString (millisSince1970).toLowerCase().getLastCharacters (6);
    const auto bar = barNumber >= 1 ? "Bar" + juce::String (barNumber) + "_" : juce::String();

    return "Vesperine_" + (kind.isNotEmpty() ? kind + "_" : juce::String()) + bar + "at_" + time + "s_" + stamp + ".wav";
}

juce::File createExportFile (VesperineAudioProcessor& processor, const juce::File& folder, juce::int64 millisSince1970)
{
    auto& engine = processor.engine;

    // Sized beforehand from the engine's reading. A swell installed before the copy may need more
    // room; the copy then reports the size it needs, and the export sizes its buffer again.
    const auto snapshot = engine.snapshot();
    const int channels = snapshot.numChannels;
    int capacity = capacityFor (snapshot.takeCapacity, snapshot.swellLength,
                                SwellPlacement::gapInSamples (engine.getSettings().gapSec.load(), snapshot.sampleRate));

    for (int attempt = 0; attempt < maximumAttempts; ++attempt)
    {
        // A new zeroed buffer for each attempt, allocated before the engine is asked for its
        // audio.
        juce::AudioBuffer<float> buffer (channels, capacity);
        buffer.clear();

        Assembled assembled;
        engine.readTakeAndSwell ([&] (const TakeAndSwell& source)
                                 { assembled = assemble (Source::from (source, engine.getSettings()), buffer); });

        if (assembled.total <= 0)
            return {};

        if (! assembled.fitted)
        {
            capacity = (int) std::min (assembled.total, (int64_t) std::numeric_limits<int>::max());
            continue;
        }

        return writeOnTheBarGrid (processor, buffer, assembled, folder, millisSince1970);
    }

    return {};
}

juce::File writeOnTheBarGrid (VesperineAudioProcessor& processor, const juce::AudioBuffer<float>& buffer,
                              const Assembled& assembled, const juce::File& folder, juce::int64 millisSince1970,
                              const juce::String& kind)
{
    const double rate = assembled.sampleRate;
    const auto barBefore = processor.barPositionBefore (rate > 0.0 ? (double) assembled.timelineSample / rate : 0.0);
    const auto alignment = alignToBar (assembled.timelineSample, rate, barBefore);
    const auto file = folder.getChildFile (
        makeFileName (alignment.barNumber, alignment.timelineSample, rate, millisSince1970, kind));

    // The buffer may be longer than the span, so the writer is told the assembled length. A failed
    // write gives back an empty File, like an export with nothing to write.
    if (wavFile::write (file, { buffer, (int) assembled.total, alignment.padding }, rate, wavBitsPerSample))
        return file;
    return {};
}
} // namespace exportFile
