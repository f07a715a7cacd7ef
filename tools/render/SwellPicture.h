#pragma once

#include "AlignedExport.h"

#include <juce_graphics/juce_graphics.h>

namespace vesperine::render
{
// The take's waveform on the host timeline with the onset, the word, the swell in its place, the bar
// grid and the bar where the aligned file starts.
juce::Image drawSwellPicture (const SwellRun& run, const AlignedExport& exported, const juce::String& title);

juce::String writePng (const juce::Image& image, const juce::File& file);
} // namespace vesperine::render
