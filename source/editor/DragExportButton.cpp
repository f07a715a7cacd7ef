/*
 * A button that gives out one file, by dragging it or through a right-click menu. Both ways ask
 * the providers for the file only when it is needed, and then go through systemCalls, which the
 * constructor fills with the real system functions. Drags, menus and the save dialog finish later
 * through callbacks, so those callbacks reach the button through a SafePointer that turns null
 * once it is deleted. dragInProgress allows one drag at a time.
 */
#include "DragExportButton.h"

#include "HostKeyboardFocus.h"

DragExportButton::DragExportButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
    , systemCalls (makeSystemCalls (*this))
{
}

DragExportButton::~DragExportButton() = default;

bool DragExportButton::isBeyondDragThreshold (juce::Point<float> mouseDown, juce::Point<float> current) noexcept
{
    // The distance is rounded before the comparison: 5.4 pixels become 5 and start nothing, 5.6
    // become 6 and start the drag.
    return juce::roundToInt (mouseDown.getDistanceFrom (current)) > dragThreshold;
}

juce::File DragExportButton::exportedFile() const
{
    if (fileProvider == nullptr)
        return {};

    // The provider is called once and its result kept, since it may do work on each call. A file
    // that is not on disk counts as no file.
    const auto file = fileProvider();
    return file != juce::File() && file.existsAsFile() ? file : juce::File();
}

void DragExportButton::mouseDrag (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag (event);

    if (dragInProgress || fileProvider == nullptr || ! isEnabled())
        return;

    if (! isBeyondDragThreshold (event.mouseDownPosition, event.position))
        return;

    // Asked only after the threshold, so a plain click never calls the provider. When there is no
    // file, dragInProgress stays false and the next mouse move asks again.
    const auto file = exportedFile();

    if (file == juce::File())
        return;

    // Set before the system call: onFinished may run before that call returns, and setting the
    // flag afterwards would leave it stuck at true. It also keeps further mouse moves from
    // starting a second drag.
    dragInProgress = true;

    juce::Component::SafePointer<DragExportButton> safeThis (this);
    const bool started = systemCalls.startFileDrag != nullptr
                         && systemCalls.startFileDrag (file, *this,
                                                       [safeThis]
                                                       {
                                                           if (auto* button = safeThis.getComponent())
                                                           {
                                                               button->dragInProgress = false;
                                                               // The release that ends an external drag may not
                                                               // reach the button, so its pressed look is cleared
                                                               // here.
                                                               button->setState (juce::Button::buttonNormal);
                                                           }
                                                       });

    // A drag the system refused will never call back.
    if (! started && safeThis != nullptr)
        dragInProgress = false;
}

void DragExportButton::mouseDown (const juce::MouseEvent& event)
{
    // A right-click is kept from the base class, so it neither presses nor triggers the button.
    if (! event.mods.isPopupMenu())
    {
        juce::TextButton::mouseDown (event);
        return;
    }

    if (fileProvider == nullptr || ! isEnabled())
        return;

    // The menu is asynchronous: mouseDown returns before an item is chosen, and the button may be
    // gone by then.
    juce::Component::SafePointer<DragExportButton> safeThis (this);
    createMenu (phraseFileProvider != nullptr).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                [safeThis] (int item)
                                {
                                    if (auto* button = safeThis.getComponent())
                                    {
                                        // Runs for a dismissed menu too, which reports item 0;
                                        // performMenuItem then ignores that number.
                                        hostKeyboardFocus::returnToHost (*button, hostKeyboardFocus::After::popupClosed);
                                        button->performMenuItem (item);
                                    }
                                });
}

juce::PopupMenu DragExportButton::createMenu (bool withPhrase)
{
    juce::PopupMenu menu;
    menu.addItem (saveWav, juce::String::fromUTF8 ("Save WAV\xe2\x80\xa6"));
    if (withPhrase)
        menu.addItem (savePhraseWav, juce::String::fromUTF8 ("Save this phrase's WAV\xe2\x80\xa6"));
    menu.addItem (showInFolder, "Show in folder");
    return menu;
}

void DragExportButton::performMenuItem (int item)
{
    if (item != saveWav && item != showInFolder && item != savePhraseWav)
        return;
    // The provider may have been cleared while the menu was open, and calling an empty
    // std::function throws.
    if (item == savePhraseWav && phraseFileProvider == nullptr)
        return;

    const auto file = item == savePhraseWav ? phraseFileProvider() : exportedFile();

    if (file == juce::File())
        return;

    if (item != showInFolder && systemCalls.askWhereToSave != nullptr)
        systemCalls.askWhereToSave (file);
    else if (item == showInFolder && systemCalls.showFolderOf != nullptr)
        systemCalls.showFolderOf (file);
}

// The save function keeps a reference to this button, so the calls must not outlive it. The
// constructor runs this before saveChooser is initialised, which works because the reference is
// only stored here.
DragExportButton::SystemCalls DragExportButton::makeSystemCalls (DragExportButton& button)
{
    SystemCalls calls;

    calls.startFileDrag = [] (const juce::File& file, juce::Component& source, std::function<void()> onFinished)
    {
        // The false means the target may not move the file, only copy it.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &source,
                                                                           std::move (onFinished));
    };

    calls.askWhereToSave = [&button] (const juce::File& exported)
    {
        const auto suggestion =
            juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (exported.getFileName());
        // launchAsync returns at once, so the chooser has to live in a member until the user is
        // done. Another save replaces the previous chooser.
        button.saveChooser =
            std::make_unique<juce::FileChooser> (juce::String::fromUTF8 ("Save WAV\xe2\x80\xa6"), suggestion, "*.wav");
        button.saveChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                             | juce::FileBrowserComponent::canSelectFiles
                                             | juce::FileBrowserComponent::warnAboutOverwriting,
                                         [exported, safeButton = juce::Component::SafePointer<juce::Component> (&button)] (
                                             const juce::FileChooser& chooser)
                                         {
                                             if (auto* shown = safeButton.getComponent())
                                                 hostKeyboardFocus::returnToHost (*shown, hostKeyboardFocus::After::popupClosed);
                                             const auto target = chooser.getResult();

                                             // A cancelled dialog gives an empty File, and nothing
                                             // is copied.
                                             if (target != juce::File())
                                                 exported.copyFileTo (target);
                                         });
    };

    calls.showFolderOf = [] (const juce::File& exported) { exported.revealToUser(); };
    return calls;
}
