#pragma once

#include "PhraseRender.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vesperine::render
{
// Rows of at most rowSeconds of the stem, one under the next.
struct PhrasePictureLayout
{
    int rows = 1;
    double rowSeconds = 30.0;
    int width = 1800;
    int height = 0;
};

PhrasePictureLayout phrasePictureLayout (double stemSeconds);

// The whole stem with each phrase's onset marked and numbered and its swell drawn in place.
juce::Image drawPhrasePicture (const juce::AudioBuffer<float>& stem, const juce::AudioBuffer<float>& swells,
                               double sampleRate, const std::vector<PhraseSwell>& phrases, const juce::String& title);
} // namespace vesperine::render
