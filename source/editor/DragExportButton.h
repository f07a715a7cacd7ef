#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The "Drag & Drop" button: asks `fileProvider` for a file to hand to the system's file drag.
// The drag itself is not started yet; the button only carries the provider and its enabled state.
class DragExportButton : public juce::TextButton
{
public:
    explicit DragExportButton (const juce::String& text);
    ~DragExportButton() override;

    void mouseDrag (const juce::MouseEvent& event) override;

    std::function<juce::File()> fileProvider;

private:
    bool dragInProgress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragExportButton)
};
