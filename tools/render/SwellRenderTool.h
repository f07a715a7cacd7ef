#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/VesperineAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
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

struct HostTimeline
{
    double positionSeconds = 0.0; // where the host plays the take's first sample
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

struct RenderOptions
{
    juce::File input;
    juce::File outputPrefix; // "<prefix>_swell.wav", "<prefix>_aligned.wav", "<prefix>.png"
    HostTimeline timeline;
    juce::File preset;                            // none when the path is empty
    std::vector<ParameterAssignment> assignments; // from --set, applied after the preset
    bool showHelp = false;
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

struct Take
{
    juce::AudioBuffer<float> audio; // one or two channels
    double sampleRate = 0.0;
};

// Reads a WAV or AIFF file; more than two channels keep the first two.
juce::String loadTake (const juce::File& file, Take& take);

// What the engine holds once the take is captured and rendered.
struct SwellRun
{
    double sampleRate = 0.0;
    int64_t startTL = 0;            // timeline sample of the take's first sample
    juce::AudioBuffer<float> take;  // the captured take, takeLength samples
    bool wordDetected = false;      // by the live detector, so the capture stopped by itself
    int onsetPosition = -1;         // in the take
    int wordPosition = -1;          // in the take
    juce::AudioBuffer<float> swell; // the installed swell, swellLength samples, before the Level
    double swellStartSeconds = -1.0;
    double gapSec = 0.0;
    int mode = 0;
    float swellGain = 1.0f;
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;

    int takeLength() const noexcept { return take.getNumSamples(); }
    int swellLength() const noexcept { return swell.getNumSamples(); }
    int gapSamples() const noexcept;
    int64_t swellStartSample() const noexcept; // on the timeline, as the engine places it
    BarPosition barPositionBefore (double timeSec) const noexcept;
};

inline constexpr int hostBlockSize = 512;

// Plays the take into the processor from the timeline position, with offline rendering on: starts a
// capture, feeds the take block by block (then silence) until the capture ends, stopping it when the
// take ends without a word, and runs one more block so the render is installed. Parameters must be
// set beforehand. A missing onset or swell is not an error here: see the run's fields.
juce::String captureAndRender (VesperineAudioProcessor& processor, const Take& take, const HostTimeline& timeline,
                               SwellRun& run);

// The whole tool: returns the process exit code (0 success, 1 failure, 2 bad command line).
int runRenderTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);
} // namespace vesperine::render
