#include "PhraseRender.h"

#include "CaptureRun.h"

#include "engine/SwellPlacement.h"
#include "processor/SettingsSnapshot.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    constexpr double leadInSeconds = 0.5;
    constexpr double swellCapacitySeconds = 13.0; // the engine's installed swell holds 13 s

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
    const auto read = [&parameters] (const char* id, float& field) { field = rawValue (parameters, id, field); };
    read ("sensitivity", raw.sensitivity);
    read ("reverbType", raw.reverbType);
    read ("preDelayMs", raw.preDelayMs);
    read ("decaySec", raw.decaySec);
    read ("reverbTone", raw.reverbTone);
    read ("srcMs", raw.srcMs);
    read ("lowCutOn", raw.lowCutOn);
    read ("lowCutHz", raw.lowCutHz);
    read ("lowCutSlope", raw.lowCutSlope);
    read ("highCutOn", raw.highCutOn);
    read ("highCutHz", raw.highCutHz);
    read ("highCutSlope", raw.highCutSlope);
    read ("gapMs", raw.gapMs);
    read ("fadeShape", raw.fadeShape);
    read ("offsetMs", raw.offsetMs);
    read ("mode", raw.mode);
    read ("swellGainDb", raw.swellGainDb);
    read ("swellSync", raw.swellSync);
    read ("swellNote", raw.swellNote);
    read ("swellMs", raw.swellMs);

    SwellSettings snapshot;
    writeSettingsSnapshot (raw, snapshot);
    snapshot.swellLengthSec = swellLengthSeconds (raw.swellSync, raw.swellNote, raw.swellMs, bpm);

    PhraseSettings settings;
    settings.render = RenderSettings::from (snapshot);
    settings.swellGain = snapshot.swellGain.load();
    return settings;
}

int phraseWindowStart (const PhraseStart& phrase, double sampleRate)
{
    const int leadIn = (int) std::llround (leadInSeconds * sampleRate);
    return juce::jmax (0, phrase.quietFrom, phrase.onset - leadIn);
}

//==============================================================================
PhraseRenderer::PhraseRenderer (double rate, int channels, const PhraseSettings& settingsToUse,
                                const juce::File& userImpulseFolder)
    : sampleRate (rate)
    , numChannels (juce::jmax (1, channels))
    , settings (settingsToUse)
    , block (numChannels, hostBlockSize)
{
    const int impulseCapacity = impulseCapacityFor (sampleRate);
    impulse.setSize (numChannels, impulseCapacity);
    impulse.clear();
    if (userImpulseFolder != juce::File())
        loadUserImpulses (userImpulseFolder, sampleRate, impulseCapacity, userImpulses);
    impulseLength = buildImpulse (impulse, impulseCapacity, sampleRate, settings.render, userImpulses);

    recorder.prepare (numChannels, sampleRate);
    result.renderOutput.setSize (numChannels, juce::jmax (1, (int) std::ceil (swellCapacitySeconds * sampleRate)));
    result.renderOutput.clear();
}

PhraseSwell PhraseRenderer::render (const juce::AudioBuffer<float>& stem, int stemLength, int windowStart)
{
    PhraseSwell placed;
    placed.windowStart = windowStart;
    result.renderLength = 0;

    const int available = juce::jmax (0, stemLength - windowStart);
    recorder.resetTake();
    recorder.startRecording();

    // The capture a host would make: blocks from the window's start, silence after the stem's end, a
    // manual stop once the stem has run out without a word.
    int fed = 0;
    while (recorder.recording.load() == 1)
    {
        if (fed >= available && ! recorder.wordDetected.load())
        {
            recorder.stopRecording();
            break;
        }

        block.clear();
        const int count = juce::jlimit (0, hostBlockSize, available - fed);
        for (int channel = 0; channel < numChannels && count > 0; ++channel)
            block.copyFrom (channel, 0, stem, juce::jmin (channel, stem.getNumChannels() - 1), windowStart + fed,
                            count);
        recorder.recordBlock (block, windowStart + fed, true, true, settings.render.bodySec,
                              settings.render.sensitivity);
        fed += hostBlockSize;
    }

    placed.takeLength = juce::jmin (recorder.takeLength.load(), recorder.capture.getNumSamples());
    const auto startTL = recorder.startTL.load();
    renderTake (recorder.capture, placed.takeLength, impulse, impulseLength, sampleRate, startTL, settings.render,
                numChannels, result);

    if (result.renderOnset < 0)
        return placed;

    placed.onset = windowStart + result.renderOnset;
    placed.word = windowStart + result.renderWordPosition;
    if (result.renderLength <= 0)
        return placed;

    // The swell ends Gap before the word; what would lie before the stem's start is cut there.
    const SwellPlacement placement { startTL, result.renderWordPosition, result.renderLength, sampleRate };
    const int64_t start = placement.startFor (settings.render.gapSec);
    placed.swellSkipped = (int) juce::jmax ((int64_t) 0, -start);
    placed.swellStart = (int) juce::jmax ((int64_t) 0, start);
    placed.swellLength =
        juce::jmax (0, juce::jmin (result.renderLength - placed.swellSkipped, stemLength - placed.swellStart));

    for (int channel = 0; channel < result.renderOutput.getNumChannels(); ++channel)
        for (int i = 0; i < placed.swellLength; ++i)
            placed.peak =
                juce::jmax (placed.peak, std::abs (result.renderOutput.getSample (channel, placed.swellSkipped + i)));
    placed.peak *= settings.swellGain;
    return placed;
}

void PhraseRenderer::addSwellTo (juce::AudioBuffer<float>& swells, const PhraseSwell& placed) const
{
    const int count = juce::jmin (placed.swellLength, swells.getNumSamples() - placed.swellStart);
    const int sourceChannels = result.renderOutput.getNumChannels();
    for (int channel = 0; channel < swells.getNumChannels() && count > 0; ++channel)
        swells.addFrom (channel, placed.swellStart, result.renderOutput, juce::jmin (channel, sourceChannels - 1),
                        placed.swellSkipped, count, settings.swellGain);
}
} // namespace vesperine::render
