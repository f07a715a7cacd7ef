#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VesperineAudioProcessor;

// The plug-in window.
class VesperineAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VesperineAudioProcessorEditor (VesperineAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    VesperineAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineAudioProcessorEditor)
};
