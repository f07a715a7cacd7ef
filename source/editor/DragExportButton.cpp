#include "DragExportButton.h"

DragExportButton::DragExportButton (const juce::String& text) : juce::TextButton (text)
{
}

DragExportButton::~DragExportButton() = default;
