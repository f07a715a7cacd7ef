/*
 * Fills the preset box, and loads, saves and deletes presets through PresetLibrary. attach
 * connects the handlers; choosing an entry loads it, while Save and Delete open asynchronous
 * dialogs whose answers come back later through a weak reference, since this object may be gone by
 * then. After a save or delete the box is refilled from the library with the load flag raised, so
 * that refilling does not load a preset. Once a dialog is answered, the keyboard goes back to the
 * host.
 */
#include "PresetBar.h"

#include "../processor/PresetLibrary.h"
#include "HostKeyboardFocus.h"

namespace
{
// A ComboBox uses id 0 for no selection, so the placeholder takes 1 and the presets start at 2.
constexpr int noPresetId = 1;
constexpr int saveResult = 1;
constexpr int deleteResult = 1;
} // namespace

PresetBar::PresetBar (VesperineAudioProcessor& processorToUse, juce::ComboBox& box, juce::TextButton& saveButton,
                      juce::TextButton& deleteButton, std::unique_ptr<juce::AlertWindow>& dialog, bool& suppress,
                      juce::Component& parent)
    : processor (processorToUse)
    , presetBox (box)
    , savePresetButton (saveButton)
    , deletePresetButton (deleteButton)
    , presetDialog (dialog)
    , suppressPresetLoad (suppress)
    , dialogParent (parent)
{
}

PresetBar::~PresetBar()
{
    // The controls outlive this object and their handlers capture it, so the handlers are cleared
    // here.
    presetBox.onChange = nullptr;
    savePresetButton.onClick = nullptr;
    deletePresetButton.onClick = nullptr;
    presetDialog.reset();
}

juce::String PresetBar::noPresetText()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94 Preset \xe2\x80\x94"));
}

juce::String PresetBar::deleteQuestion (const juce::String& name)
{
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xbb")) + name
           + juce::String (juce::CharPointer_UTF8 ("\xc2\xab ?"));
}

void PresetBar::attach()
{
    presetBox.setTextWhenNothingSelected (noPresetText());
    presetBox.onChange = [this] { loadSelectedPreset(); };
    savePresetButton.setButtonText ("Save");
    savePresetButton.onClick = [this] { showSaveDialog(); };
    deletePresetButton.setButtonText ("Delete");
    deletePresetButton.onClick = [this] { showDeleteDialog(); };
    refreshPresetBox();
}

void PresetBar::refreshPresetBox()
{
    suppressPresetLoad = true;
    presetBox.clear (juce::dontSendNotification);
    presetBox.addItem (noPresetText(), noPresetId);

    // An empty name cannot be an item, but it keeps its place in the numbering.
    int itemId = noPresetId + 1;
    for (const auto& name : PresetLibrary::listPresetNames())
    {
        // With the names A, an empty one and B, A gets id 2 and B gets id 4.
        if (name.isNotEmpty())
            presetBox.addItem (name, itemId);
        ++itemId;
    }

    presetBox.setSelectedId (noPresetId, juce::dontSendNotification);
    suppressPresetLoad = false;
}

void PresetBar::loadSelectedPreset()
{
    // Covers the placeholder (1) and no selection (0) as well as a refill.
    if (suppressPresetLoad || presetBox.getSelectedId() <= noPresetId)
        return;
    hostKeyboardFocus::returnToHost (dialogParent, hostKeyboardFocus::After::popupClosed);
    PresetLibrary::loadPreset (processor.parameters, presetBox.getText());
}

void PresetBar::showSaveDialog()
{
    presetDialog.reset();
    presetDialog = std::make_unique<juce::AlertWindow> ("Save preset", "Preset name:", juce::MessageBoxIconType::NoIcon,
                                                        &dialogParent);
    presetDialog->addTextEditor ("name", presetBox.getText());
    presetDialog->addButton ("Save", saveResult, juce::KeyPress (juce::KeyPress::returnKey));
    presetDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Each dialog's callback carries its own number: if a second dialog replaces the first, the
    // late answer brings 1 while saveDialogSerial is already 2.
    const int serial = ++saveDialogSerial;
    juce::WeakReference<PresetBar> bar (this);
    // The last argument keeps JUCE from deleting the dialog when it is dismissed, because
    // presetDialog owns it.
    presetDialog->enterModalState (true,
                                   juce::ModalCallbackFunction::create (
                                       [bar, serial] (int result)
                                       {
                                           if (auto* alive = bar.get())
                                               alive->saveDialogFinished (serial, result);
                                       }),
                                   false);
}

void PresetBar::saveDialogFinished (int serial, int result)
{
    // A dialog that was replaced by a newer one answers 0 when it is deleted; leave the new one alone.
    if (serial != saveDialogSerial || presetDialog == nullptr)
        return;

    hostKeyboardFocus::returnToHost (dialogParent, hostKeyboardFocus::After::popupClosed);
    // The text is read while the dialog still exists; it is destroyed just below.
    if (result == saveResult)
        saveAs (presetDialog->getTextEditorContents ("name"));
    presetDialog.reset();
}

bool PresetBar::saveAs (const juce::String& text)
{
    const auto name = text.trim();
    if (name.isEmpty())
        return false;

    // Characters that file names may not contain are dropped here, which can leave nothing, so the
    // result is checked for being empty again.
    const auto fileName = juce::File::createLegalFileName (name);
    if (fileName.isEmpty() || ! PresetLibrary::savePreset (processor.parameters, fileName))
        return false;

    refreshPresetBox();
    // Refilling has gone back to the placeholder; setting the text shows the saved name without
    // loading the preset again.
    presetBox.setText (name, juce::dontSendNotification);
    return true;
}

void PresetBar::showDeleteDialog()
{
    if (presetBox.getSelectedId() <= noPresetId)
        return;

    // The callback keeps its own copy of the name, so the preset asked about is the one deleted,
    // whatever the box shows by then.
    const auto name = presetBox.getText();
    juce::WeakReference<PresetBar> bar (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete preset", deleteQuestion (name),
                                        "Delete", "Cancel", &dialogParent,
                                        juce::ModalCallbackFunction::create (
                                            [bar, name] (int result)
                                            {
                                                auto* alive = bar.get();
                                                if (alive == nullptr)
                                                    return;
                                                hostKeyboardFocus::returnToHost (alive->dialogParent,
                                                                                 hostKeyboardFocus::After::popupClosed);
                                                if (result == deleteResult)
                                                    alive->deletePresetNamed (name);
                                            }));
}

void PresetBar::deletePresetNamed (const juce::String& name)
{
    PresetLibrary::deletePreset (name);
    // Refilling selects the placeholder, so the deleted name does not stay in the box.
    refreshPresetBox();
}
