#pragma once

#include "processor/SettingsSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>

struct SwellSettings;
struct TakeAndSwell;
class VesperineAudioProcessor;

// The "Drag & Drop" export: the take and the installed swell as one 24-bit WAV file that starts on
// the bar line before the swell's bar, in the temporary folder.
//
// The export never holds up the audio callback: the buffer is allocated and cleared first, the engine
// lends it the take and the swell for the copy alone (the audio thread leaves its writes to them for
// later blocks meanwhile), and the bar, the name and the file are worked out afterwards.
namespace exportFile
{
// Where the export lies on the take's time line, in samples relative to take sample 0.
struct Span
{
    int64_t start = 0;       // take sample that becomes buffer sample 0
    int64_t total = 0;       // buffer length; 0 = nothing to export
    int64_t swellOffset = 0; // buffer index of swell sample 0 (negative when the swell is cut at timeline 0)
};

// The swell ends gapSamples before the word and is cut where it would begin before timeline 0.
Span computeSpan (int takeLen, int swellLen, int wordPosition, int64_t gapSamples, int64_t startTL) noexcept;

// The engine values the export reads, all taken together while the engine leaves them alone.
struct Source
{
    const juce::AudioBuffer<float>* take = nullptr;
    int takeLength = 0;
    const juce::AudioBuffer<float>* swell = nullptr;
    int swellLength = 0;
    int wordPosition = -1;
    int64_t startTL = 0;
    double sampleRate = 0.0;
    double gapSec = 0.0;
    int mode = 0; // 0 = swell and word, 1 = swell only
    float swellGain = 1.0f;

    static Source from (const TakeAndSwell& engine, const SwellSettings& settings) noexcept;
};

struct Assembled
{
    int64_t total = 0;          // samples written into the buffer; 0 = nothing to export
    int64_t timelineSample = 0; // host timeline position of buffer sample 0
    double sampleRate = 0.0;
    bool fitted = true; // false: the buffer was too small and nothing was copied
};

// Adds count samples of swell from its sample `from`, times gain, into the first `channels` channels of
// buffer from its sample `at`, cut to what both hold; a channel the swell lacks repeats its last one.
// Every exported file and every file of the tools lays its swells on the timeline with this.
void addSwell (juce::AudioBuffer<float>& buffer, int channels, int64_t at, const juce::AudioBuffer<float>& swell, int from,
               int count, float gain) noexcept;

// Copies the take (unless "Swell Only") and adds the swell into a cleared buffer that was
// allocated beforehand with the take's channel count. Allocates nothing, so the engine's take and
// swell are held for the copy only.
Assembled assemble (const Source& source, juce::AudioBuffer<float>& buffer) noexcept;

// A buffer length that holds the export of any take that fits takeCapacity with a swell of
// swellLength samples placed at gapSamples.
int capacityFor (int takeCapacity, int swellLength, int64_t gapSamples) noexcept;

// The move of the file start onto the bar grid.
struct BarAlignment
{
    int barNumber = -1;         // counted from 1; -1 without a bar grid
    int64_t padding = 0;        // samples of silence in front of the assembled buffer
    int64_t timelineSample = 0; // host timeline position of the file's first sample
};

BarAlignment alignToBar (int64_t timelineSample, double sampleRate, BarPosition barBefore) noexcept;

// "Vesperine_Bar3_at_4p00s_1a2b3c.wav"; the bar part only for bar 1 and above. A kind ("swells")
// follows the product's name: "Vesperine_swells_Bar3_at_4p00s_1a2b3c.wav".
juce::String makeFileName (int barNumber, int64_t timelineSample, double sampleRate, juce::int64 millisSince1970,
                           const juce::String& kind = {});

// Moves an assembled buffer onto the bar grid of the processor's tempo and writes it into folder under
// its name; an empty File when the write fails.
juce::File writeOnTheBarGrid (VesperineAudioProcessor& processor, const juce::AudioBuffer<float>& buffer,
                              const Assembled& assembled, const juce::File& folder, juce::int64 millisSince1970,
                              const juce::String& kind = {});

// The whole export into folder; an empty File when there is nothing to export or the write fails.
juce::File createExportFile (VesperineAudioProcessor& processor,
                             const juce::File& folder = juce::File::getSpecialLocation (juce::File::tempDirectory),
                             juce::int64 millisSince1970 = juce::Time::currentTimeMillis());
} // namespace exportFile
