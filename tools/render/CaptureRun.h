#pragma once

#include "engine/render/PhraseSwellRenderer.h"
#include "processor/SettingsSnapshot.h"
#include "processor/VesperineAudioProcessor.h"

#include <cstdint>

// Drives a real processor the way a host plays a take into it, with offline rendering on.
namespace vesperine::render
{
struct HostTimeline
{
    double positionSeconds = 0.0; // where the host plays the take's first sample
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

struct Take
{
    juce::AudioBuffer<float> audio; // one or two channels
    double sampleRate = 0.0;
};

// Opens a mono or stereo WAV or AIFF file with a usable rate and all the audio its header promises;
// the error text says why it could not (a folder, a missing, unreadable or truncated file).
std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error);

// Reads a WAV or AIFF file, at most the 31 s a capture can use.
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
    int64_t swellStartSample() const noexcept; // on the timeline, as the engine places it
    BarPosition barPositionBefore (double timeSec) const noexcept;
};

// The tool plays takes in the blocks a phrase's capture is run in, so both stop at the same sample.
inline constexpr int hostBlockSize = phraseCaptureBlockSize;

// Plays the take into the processor from the timeline position, with offline rendering on: starts a
// capture, feeds the take block by block (then silence) until the capture ends, stopping it when the
// take ends without a word, and runs one more block so the render is installed. Parameters must be
// set beforehand. A missing onset or swell is not an error here: see the run's fields.
juce::String captureAndRender (VesperineAudioProcessor& processor, const Take& take, const HostTimeline& timeline,
                               SwellRun& run);
} // namespace vesperine::render
