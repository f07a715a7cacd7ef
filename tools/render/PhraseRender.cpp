/*
 * Renders phrase swells out of a stem with the plug-in's own renderer and mixes them into a
 * stem-long buffer. phraseSettingsFrom freezes the parameters into settings that a PhraseRenderer
 * keeps for its whole life. For each phrase, render comes first and addSwellTo second, because the
 * renderer holds just the latest swell.
 */
#include "PhraseRender.h"

#include "export/ExportFile.h"
#include "processor/SettingsSnapshot.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    float rawValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float fallback)
    {
        if (auto* value = parameters.getRawParameterValue (id))
            return value->load();
        return fallback;
    }
} // namespace

PhraseSettings phraseSettingsFrom (juce::AudioProcessorValueTreeState& parameters, double bpm)
{
    RawParameterValues raw;
    // Each table row names a parameter and the member of `raw` that receives it; a parameter the
    // tree does not have keeps that member's default.
    for (const auto& row : parameterTable)
        raw.*row.raw = rawValue (parameters, row.id, raw.*row.raw);

    SwellSettings snapshot;
    writeSettingsSnapshot (raw, snapshot);
    // Set again after the snapshot is written because a synced length depends on the tempo given
    // here. It must precede RenderSettings::from, which reads the snapshot.
    snapshot.swellLengthSec = swellLengthSeconds (raw.swellSync, raw.swellNote, raw.swellMs, bpm);

    PhraseSettings settings;
    settings.render = RenderSettings::from (snapshot);
    settings.swellGain = snapshot.swellGain.load();
    return settings;
}

//==============================================================================
PhraseRenderer::PhraseRenderer (double sampleRate, int numChannels, const PhraseSettings& settingsToUse,
                                const juce::File& userImpulseFolder)
    : settings (settingsToUse)
{
    // A default-constructed File means no folder. The impulses are loaded before the renderer is
    // built from them, and the member order makes them outlive it.
    if (userImpulseFolder != juce::File())
        loadUserImpulses (userImpulseFolder, sampleRate, impulseCapacityFor (sampleRate), userImpulses);
    renderer = std::make_unique<PhraseSwellRenderer> (sampleRate, numChannels, settings.render, userImpulses);
}

PhraseSwell PhraseRenderer::render (const juce::AudioBuffer<float>& stem, int stemLength, int windowStart)
{
    PhraseSwell placed;
    placed.windowStart = windowStart;
    // windowStart is passed both as the position in the stem and as the timeline start, so the
    // positions that come back count from the stem's first sample.
    const auto heard = renderer->render (stem, windowStart, stemLength - windowStart, windowStart, stemLength);
    placed.takeLength = renderer->takeLength();
    placed.onset = (int) heard.onset;
    placed.word = (int) heard.word;
    placed.swellStart = (int) heard.start;
    placed.swellLength = heard.length;
    placed.swellSkipped = heard.skipped;

    const auto& swell = renderer->swell();
    // The scan starts after the samples cut at the stem's start, so the peak covers just what
    // addSwellTo mixes in.
    for (int channel = 0; channel < swell.getNumChannels(); ++channel)
        for (int i = 0; i < placed.swellLength; ++i)
            placed.peak = juce::jmax (placed.peak, std::abs (swell.getSample (channel, placed.swellSkipped + i)));
    // The gain is applied once to the finished peak: 0.8 at a gain of 0.5 becomes 0.4.
    placed.peak *= settings.swellGain;
    return placed;
}

void PhraseRenderer::addSwellTo (juce::AudioBuffer<float>& swells, const PhraseSwell& placed) const
{
    // `placed` must come from the latest render, since its offsets are applied to the swell the
    // renderer holds now.
    exportFile::addSwell (swells, swells.getNumChannels(), placed.swellStart, renderer->swell(), placed.swellSkipped,
                          placed.swellLength, settings.swellGain);
}
} // namespace vesperine::render
