#pragma once

#include "engine/LiveCapture.h"
#include "engine/PassCapture.h"
#include "processor/SettingsSnapshot.h"

#include <juce_core/juce_core.h>

#include <optional>

// What the window's timer shows of the capture cycle, computed from one set of engine readings.
namespace statusLine
{
struct EngineReadings
{
    bool recording = false;
    bool wordDetected = false;
    int recordedSamples = 0;
    int takeLength = 0;
    int wordPosition = -1;
    int swellLength = 0;
    double sampleRate = 0.0;
    double swellStartSeconds = -1.0; // on the host timeline, -1 without a swell
    BarPosition barBeforeSwell;      // barPositionBefore (swellStartSeconds), read when that is >= 0
    int64_t takeStartTimeline = 0;   // timeline sample of the take's first sample
    bool captureArmed = false;       // Capture was pressed and the host has run no block since
};

struct Display
{
    juce::String status;
    juce::String captureButtonText;
    bool captureEnabled = true;
    bool resetEnabled = false;
    bool dragEnabled = false;
};

// The same for a whole pass: its recording, its phrases and the one the window shows.
struct PassReadings
{
    PassSnapshot pass;
    int shownPhrase = 0; // 0-based
    PlacedSwell shownPlace; // on the timeline; length 0 until rendered
    bool shownEnabled = true;
    double sampleRate = 0.0;
};

// Seconds with exactly two decimals ("1.50").
juce::String secs (double seconds);

// Sample counts in seconds; 0 when the rate is not above 0.
double samplesToSeconds (int samples, double sampleRate) noexcept;

juce::String statusText (const EngineReadings& readings);
Display describe (const EngineReadings& readings);
juce::String passStatusText (const PassReadings& readings);
Display describePass (const PassReadings& readings);
// "Live" captures nothing: its lookahead and the latest phrase; Capture, Reset and the drag wait.
juce::String liveStatusText (const LiveSnapshot& live, double sampleRate);
Display describeLive (const LiveSnapshot& live, double sampleRate);

const juce::String& captureText();
const juce::String& stopText();
} // namespace statusLine
