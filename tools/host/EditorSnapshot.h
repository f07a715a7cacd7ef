#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Pictures of the plug-in window, for the README and for a person to check the layout.
namespace vesperine::host
{
struct SnapshotOptions
{
    juce::File bundle;         // the built plug-in; empty with inProcess
    bool inProcess = false;    // the product code linked into this program instead of the bundle
    int width = 900;
    int height = 480;
    juce::File output;         // a .png file
    juce::File take;           // optional: a recording captured before the picture is taken
    double positionSeconds = 0.0; // where the host plays the take's first sample
    juce::File state;          // optional: a state the host saved (vesperine-host capture), for the bundle
    juce::File liveStem;       // optional: a stem played through the bundle in "Live" (offline) first
};

// Parses "snapshot" arguments (after the command word); the error text says what is wrong.
juce::String parseSnapshotArguments (const juce::StringArray& arguments, SnapshotOptions& options);

// Opens the window at the size (corrected to the window's shape), captures the take first when one is
// given, waits for the render and writes the picture. Returns an error text, or nothing on success.
juce::String takeEditorSnapshot (const SnapshotOptions& options);
} // namespace vesperine::host
