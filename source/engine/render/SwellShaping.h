#pragma once

#include "engine/SwellSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The fade-in gain at sample index of a swell of `length` samples. The shape
// index (0 Linear, 1 Exponential, 2 S-Curve) is clamped to 0..2; the curve is
// at full level after 18 %, 45 % or 30 % of the swell.
float fadeCurveAt (int fadeShape, int index, int length) noexcept;

// Tilts the first numSamples of the first numChannels channels: the part above a
// one-pole low-pass is scaled by 2^(-1.3 * tone), so positive tone darkens.
// A tone within 1e-4 of 0 leaves the audio untouched.
void applyToneTilt (juce::AudioBuffer<float>& output, int numChannels, int numSamples, double tone) noexcept;

// Runs the low-cut stages and then the high-cut stages, each with fresh state,
// over the first numSamples of the first numChannels channels.
void applyCutFilters (juce::AudioBuffer<float>& output, int numChannels, int numSamples, double sampleRate,
                      const RenderSettings& settings);

// Tone on the first toneChannels channels, then the cuts on the first filterChannels, as the two
// calls above would do in turn; the channels are split over both cores.
void shapeSwell (juce::AudioBuffer<float>& output, int toneChannels, int filterChannels, int numSamples,
                 double sampleRate, const RenderSettings& settings);
