#include "DragExportButton.h"

DragExportButton::DragExportButton (const juce::String& text) : juce::TextButton (text)
{
}

DragExportButton::~DragExportButton() = default;

void DragExportButton::mouseDrag (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag (event);
    juce::ignoreUnused (dragInProgress);
}
