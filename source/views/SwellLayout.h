#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The parts of the swell display that the user can drag or click.
enum class SwellZone : int
{
    noZone = 0,
    swellEndHandle = 1,
    swellStartHandle = 2,
    wordMarker = 3,
    decayHandle = 4,
    preDelayHandle = 5,
    bodyHandle = 6,
    typeLabel = 7
};

namespace swellcolours
{
const juce::Colour paperColour { 0xffd2d3cf };
const juce::Colour border { 0xff24241d };
const juce::Colour gridColour { 0xffa39e8f };
const juce::Colour inkColour { 0xff5a564a };
const juce::Colour bodyInk { 0xff3a382f };
const juce::Colour bodyLineIdle { 0xff45433a };
const juce::Colour bodyLineActive { 0xff2c2a22 };
const juce::Colour swellAmber { 0xffbf7a30 };
const juce::Colour brightTone { 0xffd99a4e };
const juce::Colour darkTone { 0xff6e441a };
} // namespace swellcolours

constexpr int reverbTypeCount = 6;

// How far the tail reaches per second of decay, per reverb type (a negative type uses Plate's,
// a type above Cathedral uses Cathedral's).
float decayScale (int reverbType) noexcept;

// "PLATE" ... "CATHEDRAL", with the type clamped to the six that exist.
juce::String reverbTypeCaption (int reverbType);

// Everything the display is computed from: its size, the parameter values in their own units
// and the engine's published capture state. Defaults are the parameters' defaults and no take.
struct SwellInputs
{
    float width = 0.0f;
    float height = 0.0f;

    float fadeShape = 0.0f;
    float swellGainDb = 0.0f;
    float gapMs = 0.0f;
    float swellMs = 1500.0f;
    float offsetMs = 0.0f;
    float mode = 0.0f;
    float reverbType = 0.0f;
    float decaySec = 2.0f;
    float preDelayMs = 0.0f;
    float srcMs = 1200.0f;
    float reverbTone = 0.0f;

    int takeLength = 0;
    int recordedSamples = 0;
    int onsetPosition = -1;
    double sampleRate = 0.0;
};

// Where everything of the display sits, in component pixels.
struct SwellLayout
{
    float left = 16.0f, top = 14.0f;
    float W = 0.0f, H = 0.0f;
    float bottomY = 0.0f, topY = 20.0f, plotH = 0.0f;
    float right = 0.0f, midX = 0.0f, waveX0 = 0.0f, midY = 0.0f;

    bool hasTake = false;
    bool anchored = false;
    double recSec = 0.0;
    double onsetSec = -1.0;
    double viewStart = 0.0, viewLen = 0.0;

    float wordX = 0.0f, bodyEndX = 0.0f;
    float swellSec = 0.05f, swellWidth = 0.0f;
    float swellEndX = 0.0f, swellStartX = 0.0f;
    float levelY = 0.0f, swellHeight = 0.0f;
    float preX = 0.0f, decayX = 0.0f;

    juce::Colour toneColour = swellcolours::swellAmber;
    bool swellOnly = false;
    int fade = 0;
    int type = 0;
    juce::Rectangle<float> typeLabelRect;
    juce::Rectangle<float> lengthCaptionRect; // the swell's length, under its start
    juce::Rectangle<float> startLabelRect;    // "START" beside the word marker, clear of the caption and the waveform

    // How high the waveform's peaks reach.
    float waveformTop() const noexcept { return midY - plotH * waveformReach; }
    static constexpr float waveformReach = 0.42f;

    float timeToX (double seconds) const noexcept;
};

SwellLayout computeSwellLayout (const SwellInputs& inputs) noexcept;

SwellZone swellZoneAt (const SwellLayout& layout, juce::Point<float> position) noexcept;

// The parameters a zone moves, in the order a drag writes them.
std::vector<juce::String> parameterIdsForZone (SwellZone zone);

// A drag maps the pointer straight to parameter values (not relative to the press point).
// Values come out in the parameters' own units, not yet limited to their ranges.
struct SwellDragValue
{
    const char* parameterId = nullptr;
    float value = 0.0f;
};

struct SwellDragValues
{
    std::array<SwellDragValue, 2> values {};
    int count = 0;
};

// offsetMs is the current Start value, which the body handle needs when the window is anchored.
SwellDragValues swellDragValues (SwellZone zone, const SwellLayout& layout, juce::Point<float> position,
                                 float offsetMs) noexcept;

// The fade curve at t in 0 ... 1: linear, exponential or S-curve.
float swellFade (int fadeShape, float t) noexcept;

// The bubble's text while a zone is hovered or dragged.
juce::String readoutText (SwellZone zone, float offsetMs, float srcMs);

// The length caption under the swell: one decimal below 10 s.
juce::String swellLengthCaption (float swellSec);

// Reduces the visible end of a take to `columns` peaks scaled to a maximum of 1.
// Reuses the vector's storage; reads samples [first, takeLength) of the buffer only.
void computeColumnPeaks (std::vector<float>& columnPeaks, const juce::AudioBuffer<float>& take, int takeLength,
                         double viewLen, double sampleRate, int columns);

// The number of waveform columns for a layout: one per pixel, 32 to 1024.
int waveformColumns (const SwellLayout& layout) noexcept;
