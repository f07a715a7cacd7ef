#pragma once

// What the stem tool (vesperine-render --phrases) makes of a stem with a plug-in's parameters, for
// the tests that hold the plug-in's whole pass and "Live" to it.
#include "render/PhraseFinder.h"
#include "render/PhraseRender.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace stemTool
{
// The swells file of the stem, leaving out the phrases listed.
inline juce::AudioBuffer<float> swells (const juce::AudioBuffer<float>& stem, double sampleRate,
                                        juce::AudioProcessorValueTreeState& parameters, std::vector<int> leftOut = {})
{
    using namespace vesperine::render;
    const auto settings = phraseSettingsFrom (parameters, 120.0);
    juce::AudioBuffer<float> result (stem.getNumChannels(), stem.getNumSamples());
    result.clear();
    PhraseRenderer tool (sampleRate, stem.getNumChannels(), settings, {});
    const auto starts = findPhrases (stem, stem.getNumSamples(), sampleRate, settings.render.sensitivity, 1.0);
    for (int i = 0; i < (int) starts.size(); ++i)
        if (std::find (leftOut.begin(), leftOut.end(), i) == leftOut.end())
            tool.addSwellTo (result, tool.render (stem, stem.getNumSamples(), phraseWindowStart (starts[(size_t) i], sampleRate)));
    return result;
}

// The stem with its swells, as the tool's "_with_swells" file holds it before it is written.
inline juce::AudioBuffer<float> withSwells (const juce::AudioBuffer<float>& stem, double sampleRate,
                                            juce::AudioProcessorValueTreeState& parameters)
{
    auto mix = swells (stem, sampleRate, parameters);
    for (int channel = 0; channel < mix.getNumChannels(); ++channel)
        mix.addFrom (channel, 0, stem, channel, 0, stem.getNumSamples());
    return mix;
}

// The largest difference between two buffers over the first `length` samples of each channel.
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int length = -1)
{
    const int n = length < 0 ? juce::jmin (a.getNumSamples(), b.getNumSamples()) : length;
    float worst = 0.0f;
    for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}
} // namespace stemTool
