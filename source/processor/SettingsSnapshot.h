#pragma once

#include "../engine/SwellSettings.h"
#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// A value below lo becomes lo; anything else (NaN included) is limited to hi.
double clampLowerFirst (double value, double lo, double hi) noexcept;
int truncateAndClamp (double value, int lo, int hi) noexcept;

// Writes every field but swellLengthSec.
void writeSettingsSnapshot (const RawParameterValues& raw, SwellSettings& settings) noexcept;

// Swell length in seconds, from "ms" or a note value at the given tempo; 0.05 to 12 s.
double swellLengthSeconds (float swellSync, float swellNote, float swellMs, double bpm) noexcept;

struct HostFacts
{
    double bpm = 120.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    int64_t timelineSample = 0;
    bool isPlaying = false;
    bool hasTimeline = false;
};

// Reads one block's host facts; the time signature keeps the given last values when the host has none.
HostFacts readHostFacts (juce::AudioPlayHead* playHead, int lastNumerator, int lastDenominator);

struct BarPosition
{
    bool valid = false;
    int barIndex = 0;
    double startSec = 0.0;
};

// The bar before the bar that holds timeSec, on a grid of constant tempo and meter from timeline 0.
BarPosition barPositionBefore (double timeSec, double sampleRate, double bpm, int numerator, int denominator) noexcept;
