#pragma once

#include "SwellSettings.h"

// How far "Live" delays its output: far enough that each phrase's swell, placed before the phrase's
// word, is rendered before the output reaches its start. The phrase is known once its capture has
// stopped: its window's lead-in, the word's first 20 ms, the Body and 350 ms, up to 2 s of later
// peaks and the capture's last block. Before the word lie the longest swell the settings give, the
// Gap and the Start; a host block and time for the render come on top. Whole half seconds, so that
// turning a knob seldom changes it.
inline constexpr double lookaheadStepSeconds = 0.5;
inline constexpr double lookaheadRenderMarginSeconds = 0.5;
inline constexpr double longestLookaheadSeconds = 22.0;

double lookaheadSecondsFor (const RenderSettings& settings, double sampleRate, int hostBlockSize) noexcept;
int lookaheadSamplesFor (const RenderSettings& settings, double sampleRate, int hostBlockSize) noexcept;
int longestLookaheadSamples (double sampleRate) noexcept;
