#pragma once

#include <juce_core/juce_core.h>

class VesperineAudioProcessor;

// The exports of a whole pass, rendered afresh with the settings in force (the same renderer and
// settings as the swells that play), bar-aligned 24-bit WAV files in the temporary folder.
namespace passExport
{
// Every enabled phrase's swell, swells only at the Level, from the bar before the first swell to the
// end of the last: "Vesperine_swells_Bar3_at_4p00s_1a2b3c.wav". An empty File without a swell to export.
juce::File createSwellsFile (VesperineAudioProcessor& processor,
                             const juce::File& folder = juce::File::getSpecialLocation (juce::File::tempDirectory),
                             juce::int64 millisSince1970 = juce::Time::currentTimeMillis());

// One phrase (0-based) as the single take's export makes its file: the phrase's audio (unless "Swell
// Only") with its swell, from the bar before the swell.
juce::File createPhraseFile (VesperineAudioProcessor& processor, int phrase,
                             const juce::File& folder = juce::File::getSpecialLocation (juce::File::tempDirectory),
                             juce::int64 millisSince1970 = juce::Time::currentTimeMillis());
} // namespace passExport
