#pragma once

#include <juce_core/juce_core.h>

// A stem played through a built bundle in "Live", written with the latency the plug-in reports
// taken off: where a host's delay compensation puts the output.
namespace vesperine::host
{
struct LiveOptions
{
    juce::File bundle;
    juce::File stem;
    juce::File output;    // 32-bit float WAV at the stem's rate and channels
    bool offline = false; // "--offline": the host's offline bounce, as fast as it goes
    double pace = 1.0;    // "--pace N": N times real time (real-time operation)
    int blockSize = 512;  // "--block N"
};

// Parses "live" arguments (after the command word); the error text says what is wrong.
juce::String parseLiveArguments (const juce::StringArray& arguments, LiveOptions& options);

// Plays the stem and writes the output. Returns an error text, or nothing on success.
juce::String playStemLive (const LiveOptions& options);
} // namespace vesperine::host
