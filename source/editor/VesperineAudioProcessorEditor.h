#pragma once

#include "DragExportButton.h"
#include "EditorLayout.h"
#include "HostKeyboardFocus.h"
#include "PhraseNavigator.h"
#include "PresetBar.h"
#include "StatusLine.h"
#include "views/FilterView.h"
#include "views/OstrelLookAndFeel.h"
#include "views/SegmentSelector.h"
#include "views/SwellView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class VesperineAudioProcessor;

// The plug-in window: knobs, selectors, the swell and filter displays, the capture buttons, the
// preset bar and the status line on a 900 x 480 design grid that scales with the window width.
// A 66 ms timer keeps the status line and the button states in step with the engine's atomics.
class VesperineAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit VesperineAudioProcessorEditor (VesperineAudioProcessor& processor);
    ~VesperineAudioProcessorEditor() override;

    // A click on the vendor logo opens the About box.
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One tick of the engine poll; the timer calls it every 66 ms.
    void timerCallback() override;

    // The child placed for a layout entry (tests compare it with the design table).
    juce::Component& getControl (editorLayout::Control control);
    juce::TextButton& getCaptureButton() noexcept { return captureButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    DragExportButton& getDragButton() noexcept { return dragButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Rectangle<int> getLogoBounds() const noexcept { return logoBounds; }
    juce::AlertWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }
    SegmentSelector& getScopeSelector() noexcept { return *scopeSelector; }
    PhraseNavigator& getPhraseNavigator() noexcept { return phraseNavigator; }
    const SwellView& getSwellView() const noexcept { return swellView; }
    int getShownPhrase() const noexcept { return shownPhrase; }

private:
    enum Knob
    {
        tone, length, preDelay, decay, gap, start, level, body, numKnobs
    };

    void setUpKnob (Knob knob, const juce::String& caption);
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds) const;
    void drawImages (juce::Graphics& g, float scale);
    bool isLengthSynced() const noexcept;
    statusLine::EngineReadings readEngine (int takeLength, bool recording) const;
    statusLine::Display describeWholePass (const EngineSnapshot& reading);
    void pressCapture();
    void pressReset();
    void selectScope (int index);
    void showPhrase (int index);
    juce::File createExportFile();
    void showAboutBox();

    VesperineAudioProcessor& processor;
    ostrel::LookAndFeel lookAndFeel;
    SwellView swellView;
    juce::Rectangle<int> leftPanelBounds, rightPanelBounds;
    juce::Label versionLabel;
    juce::TextButton captureButton { "Capture" };
    juce::TextButton resetButton { "Reset" };
    juce::Label statusLabel;
    DragExportButton dragButton { "Drag & Drop" };
    juce::Rectangle<int> logoBounds;
    std::unique_ptr<juce::AlertWindow> aboutWindow;
    juce::ComboBox presetBox;
    juce::TextButton savePresetButton { "Save" };
    juce::TextButton deletePresetButton { "Delete" };
    std::unique_ptr<juce::AlertWindow> presetDialog;
    bool suppressPresetLoad = false;
    PresetBar presetBar { processor, presetBox, savePresetButton, deletePresetButton, presetDialog, suppressPresetLoad,
                          *this };
    std::array<juce::Slider, numKnobs> knobs;
    std::array<juce::Label, numKnobs> knobLabels;
    std::unique_ptr<SegmentSelector> modeSelector, reverbTypeSelector, fadeSelector, syncSelector, noteSelector,
        scopeSelector;
    PhraseNavigator phraseNavigator;
    int shownPhrase = 0;
    std::unique_ptr<FilterView> filterView;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numKnobs> attachments;
    hostKeyboardFocus::Keeper keyboardKeeper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineAudioProcessorEditor)
};
