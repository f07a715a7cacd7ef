#include "ParameterLayout.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const char* id, const char* name, float start, float end, float step, float skew,
               float defaultValue, const char* label)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, parameterVersionHint }, name, juce::NormalisableRange<float> (start, end, step, skew),
        defaultValue, juce::AudioParameterFloatAttributes().withLabel (label)));
}

void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersionHint }, name,
                                                              choices, defaultIndex));
}

void addBool (Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, parameterVersionHint }, name, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;
    const juce::StringArray slopes { "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" };

    Layout layout;
    addFloat (layout, id::sensitivity, "Sensitivity", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%");
    addFloat (layout, id::swellMs, "Length", 50.0f, 12000.0f, 1.0f, 0.5f, 1500.0f, "ms");
    addChoice (layout, id::swellSync, "Swell Sync", { "ms", "Beat" }, 0);
    addChoice (layout, id::swellNote, "Swell Note", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 2);
    addChoice (layout, id::reverbType, "Reverb Type", { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" }, 0);
    addFloat (layout, id::preDelayMs, "Pre-Delay", 0.0f, 200.0f, 1.0f, 1.0f, 0.0f, "ms");
    addFloat (layout, id::decaySec, "Decay", 0.1f, 10.0f, 0.01f, 0.5f, 2.0f, "s");
    addFloat (layout, id::reverbTone, "Tone", -100.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%");
    addFloat (layout, id::srcMs, "Body", 50.0f, 4000.0f, 1.0f, 0.5f, 1200.0f, "ms");
    addBool (layout, id::lowCutOn, "Low Cut", false);
    addFloat (layout, id::lowCutHz, "Low Cut Freq.", 20.0f, 500.0f, 1.0f, 0.4f, 100.0f, "Hz");
    addChoice (layout, id::lowCutSlope, "Low Cut Slope", slopes, 1);
    addBool (layout, id::highCutOn, "High Cut", false);
    addFloat (layout, id::highCutHz, "High Cut Freq.", 2000.0f, 20000.0f, 1.0f, 0.4f, 10000.0f, "Hz");
    addChoice (layout, id::highCutSlope, "High Cut Slope", slopes, 1);
    addFloat (layout, id::gapMs, "Gap", -500.0f, 200.0f, 1.0f, 1.0f, 0.0f, "ms");
    addChoice (layout, id::fadeShape, "Fade", { "Linear", "Exponential", "S-Curve" }, 0);
    addFloat (layout, id::offsetMs, "Start", -400.0f, 400.0f, 1.0f, 1.0f, 0.0f, "ms");
    addChoice (layout, id::mode, "Mode", { "Swell + Word", "Swell Only" }, 0);
    addFloat (layout, id::swellGainDb, "Level", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB");
    return layout;
}
