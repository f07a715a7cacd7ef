#pragma once

#include "PhraseFinder.h"

#include "engine/render/PhraseSwellRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Renders the swell of each phrase of a stem as the plug-in would have rendered it, had the phrase
// been captured with the stem playing from timeline 0.
namespace vesperine::render
{
// The settings one stem's renders share, read from the parameters as the audio callback reads them.
struct PhraseSettings
{
    RenderSettings render;
    float swellGain = 1.0f;
};

PhraseSettings phraseSettingsFrom (juce::AudioProcessorValueTreeState& parameters, double bpm);

struct PhraseSwell
{
    int windowStart = 0;  // stem sample where the phrase's capture starts; also its timeline start
    int takeLength = 0;   // samples the capture kept
    int onset = -1;       // in the stem, -1 when the render found none
    int word = -1;        // onset plus the Start offset, in the stem
    int swellStart = 0;   // first stem sample of the kept swell
    int swellLength = 0;  // samples kept on the stem (0 = no swell)
    int swellSkipped = 0; // leading swell samples cut at the stem's start
    float peak = 0.0f;    // largest |sample| of the kept swell, Level applied
};

class PhraseRenderer
{
public:
    // Builds the impulse once (a user file from userImpulseFolder when one exists for the type).
    PhraseRenderer (double sampleRate, int numChannels, const PhraseSettings& settings,
                    const juce::File& userImpulseFolder);

    // Captures the phrase from windowStart on as PhraseSwellRenderer does, with the stem playing from
    // timeline 0, and renders its swell with the shared impulse.
    PhraseSwell render (const juce::AudioBuffer<float>& stem, int stemLength, int windowStart);

    // The last render's swell before the Level: swellLength() samples per channel.
    const juce::AudioBuffer<float>& swell() const noexcept { return renderer->swell(); }
    int swellLength() const noexcept { return renderer->swellLength(); }

    // Adds the last render's swell, Level applied, at its place; `swells` is as long as the stem.
    void addSwellTo (juce::AudioBuffer<float>& swells, const PhraseSwell& placed) const;

    int getImpulseLength() const noexcept { return renderer->getImpulseLength(); }

private:
    PhraseSettings settings;
    UserImpulses userImpulses;
    std::unique_ptr<PhraseSwellRenderer> renderer;
};
} // namespace vesperine::render
