#pragma once

#include "SwellRenderTool.h"

namespace vesperine::render
{
// The file the editor's drag export writes for the same take and swell.
struct AlignedExport
{
    juce::AudioBuffer<float> audio;
    int64_t timelineStart = 0; // host timeline sample where the file starts
    int barNumber = -1;        // 1-based bar that the file starts at, -1 without a bar grid
};

// The swell (Level applied) ending Gap before the word and, in "Swell + Word" mode, the take from
// the swell's start on; a swell that would begin before timeline 0 is cut there. The file then
// starts at the bar before the bar that holds the swell's start. False when nothing is left.
bool makeAlignedExport (const SwellRun& run, AlignedExport& result);

// A 24-bit WAV of all channels, replacing any file of that name.
juce::String writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
} // namespace vesperine::render
