#pragma once

#include "CaptureRun.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>
#include <vector>

// vesperine-render: plays a vocal take into a real processor as a host would, lets the engine
// capture, detect and render offline, and writes the swell, the swell with the word aligned to the
// bar grid, and a picture. Every failure is an error text; nothing throws.
namespace vesperine::render
{
struct ParameterAssignment
{
    juce::String id;
    juce::String value;
};

struct RenderOptions
{
    juce::File input;
    juce::File outputPrefix; // "<prefix>_swell.wav", "<prefix>_aligned.wav", "<prefix>.png"
    HostTimeline timeline;
    juce::File preset;                            // none when the path is empty
    std::vector<ParameterAssignment> assignments; // from --set, applied after the preset
    bool showHelp = false;
    bool showVersion = false;

    // The whole-stem mode (--phrases FILE): a swell before every phrase.
    bool phrases = false;
    double minGapSec = 1.0; // quiet needed before a word for it to start a new phrase
    bool floatOutput = false;
    bool quiet = false;
};

// Reads the arguments after the program name. Relative paths are taken from the working directory.
// Returns an error text, empty on success.
juce::String parseArguments (const juce::StringArray& arguments, RenderOptions& options);

juce::String usageText();

// The real value for a parameter's text: a number within the range; for a choice its index or its
// choice text (any case); for a switch on/off, true/false or 1/0.
juce::String parseParameterValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                  float& realValue);

// Sets a parameter through its parameter object, as a host's automation would.
juce::String setParameter (juce::AudioProcessorValueTreeState& parameters, const ParameterAssignment& assignment);

// The PARAM children ("id", "value") of a preset file whose root is the parameter tree's "PARAMETERS".
juce::String readPreset (const juce::File& file, std::vector<ParameterAssignment>& assignments);

// "vesperine-render <version>", as --version prints it.
juce::String versionText();

// The whole tool: returns the process exit code (0 success, 1 failure, 2 bad command line). The
// progress line is drawn only when `err` is a terminal: rewritten in place, it would run into the
// next line of a log file or a pipe.
int runRenderTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                   bool errIsTerminal = false);
} // namespace vesperine::render
