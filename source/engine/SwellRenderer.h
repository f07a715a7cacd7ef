#pragma once

#include "SwellSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The result of one render. renderOutput is sized by the engine and never resized here.
struct SwellRender
{
    juce::AudioBuffer<float> renderOutput;
    int renderLength = 0;        // samples of swell; 0 = no swell
    int renderWordPosition = -1; // the word in the take (onset plus Start offset), or -1
    int renderOnset = -1;        // the detected onset, or -1
};

// Renders the swell that leads up to the word at wordPosition: the body reversed,
// convolved with the impulse and reversed again, cut to the samples that end just
// before the word, level-matched to the body and shaped. Writes the first
// renderLength samples of render.renderOutput. filterChannels is the number of
// channels the cut filters run on (those of the installed swell, at most those of
// renderOutput).
void renderSwell (const juce::AudioBuffer<float>& take, int length, int wordPosition,
                  const juce::AudioBuffer<float>& impulse, int impulseLength, double sampleRate, int64_t startTL,
                  const RenderSettings& settings, int filterChannels, SwellRender& render);

// Finds the onset, places the word with the Start offset and renders the swell.
// The impulse must already be built from the same settings.
void renderTake (const juce::AudioBuffer<float>& take, int length, const juce::AudioBuffer<float>& impulse,
                 int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                 int filterChannels, SwellRender& render);
