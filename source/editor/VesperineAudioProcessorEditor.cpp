#include "VesperineAudioProcessorEditor.h"

#include "../processor/VesperineAudioProcessor.h"

VesperineAudioProcessorEditor::VesperineAudioProcessorEditor (VesperineAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (900, 480);
}

void VesperineAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d21));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}
