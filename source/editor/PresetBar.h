#pragma once

#include "../processor/VesperineAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The behaviour of the window's preset bar: the preset box, "Save" and "Delete" with their dialogs.
// The editor owns the controls, the open dialog and the load-muting flag; this class works on them.
// Declare it after those members so it goes first when the window closes; a dialog still open then
// finds it gone and does nothing.
class PresetBar
{
public:
    PresetBar (VesperineAudioProcessor& processor, juce::ComboBox& presetBox, juce::TextButton& savePresetButton,
               juce::TextButton& deletePresetButton, std::unique_ptr<juce::AlertWindow>& presetDialog,
               bool& suppressPresetLoad, juce::Component& dialogParent);
    ~PresetBar();

    // Captions and handlers of the three controls, then the first refreshPresetBox.
    void attach();

    void refreshPresetBox();

    // The box's change handler: loads the chosen preset unless the box is being refilled.
    void loadSelectedPreset();

    // The button handlers: open the "Save preset" dialog or ask before deleting the selected preset.
    void showSaveDialog();
    void showDeleteDialog();

    // What the dialogs do when confirmed. saveAs returns whether a file was written.
    bool saveAs (const juce::String& text);
    void deletePresetNamed (const juce::String& name);

    static juce::String noPresetText();
    static juce::String deleteQuestion (const juce::String& name);

private:
    void saveDialogFinished (int serial, int result);

    VesperineAudioProcessor& processor;
    juce::ComboBox& presetBox;
    juce::TextButton& savePresetButton;
    juce::TextButton& deletePresetButton;
    std::unique_ptr<juce::AlertWindow>& presetDialog;
    bool& suppressPresetLoad;
    juce::Component& dialogParent;

    // Tells a late answer from a replaced save dialog apart from the one now open.
    int saveDialogSerial = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
    JUCE_DECLARE_NON_COPYABLE (PresetBar)
};
