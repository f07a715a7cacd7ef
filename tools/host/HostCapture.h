#pragma once

#include <juce_core/juce_core.h>

// A capture made the way a user makes it in a host: the built plug-in's window on the screen, its
// Capture button pressed, a stem played into it from timeline 0 in real time, the state saved.
namespace vesperine::host
{
struct CaptureOptions
{
    juce::File bundle;
    juce::File stem;
    juce::File output;        // the host's saved state, as it would go into a project
    bool everyPhrase = false; // "--scope every": the whole pass instead of the first phrase
    // "--pre-roll N": the transport starts the way Ardour starts it when latency elsewhere in the
    // session makes it pre-roll the track: N samples of blocks from before 0, whose positions it
    // reports as 0.
    int preRollSamples = 0;
};

// Parses "capture" arguments (after the command word); the error text says what is wrong.
juce::String parseCaptureArguments (const juce::StringArray& arguments, CaptureOptions& options);

// Runs the capture and writes the state. Returns an error text, or nothing on success.
juce::String captureThroughTheWindow (const CaptureOptions& options);
} // namespace vesperine::host
