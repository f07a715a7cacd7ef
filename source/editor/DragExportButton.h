#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The "Drag & Drop" button. It carries the provider of the file to export and its enabled state; the
// file drag itself is not started yet.
class DragExportButton : public juce::TextButton
{
public:
    explicit DragExportButton (const juce::String& text);
    ~DragExportButton() override;

    // Asked for the file to drag; an empty File means there is nothing to drag.
    std::function<juce::File()> fileProvider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragExportButton)
};
