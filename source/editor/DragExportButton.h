#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "Drag & Drop" button: once the mouse has moved far enough it asks `fileProvider` for a file
// and hands it to the system's file drag (copy only). Some Linux hosts do not accept file drops
// from a plug-in window, so a right-click offers the same file through "Save WAV…" and
// "Show in folder".
class DragExportButton : public juce::TextButton
{
public:
    explicit DragExportButton (const juce::String& buttonText);
    ~DragExportButton() override;

    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // Asked for the file to drag; an empty File means there is nothing to drag.
    std::function<juce::File()> fileProvider;
    // When set (a whole pass), the menu also saves the shown phrase's file, which this provides.
    std::function<juce::File()> phraseFileProvider;

    // What the button asks of the system. The defaults use the real file drag, file chooser and
    // file manager; tests put observers in their place.
    struct SystemCalls
    {
        // Starts an external drag of one file; onFinished runs when the drag is over.
        std::function<bool (const juce::File&, juce::Component&, std::function<void()> onFinished)> startFileDrag;
        // Lets the user pick where a copy of the exported file goes.
        std::function<void (const juce::File& exported)> askWhereToSave;
        // Opens the folder that holds the exported file.
        std::function<void (const juce::File& exported)> showFolderOf;
    };
    SystemCalls systemCalls;

    // A drag exports only once it has moved this many pixels and more.
    static constexpr int dragThreshold = 5;
    static bool isBeyondDragThreshold (juce::Point<float> mouseDown, juce::Point<float> current) noexcept;

    bool isDragInProgress() const noexcept { return dragInProgress; }

    // The right-click menu.
    enum MenuItem
    {
        saveWav = 1,
        showInFolder = 2,
        savePhraseWav = 3
    };
    static juce::PopupMenu createMenu (bool withPhrase = false);
    void performMenuItem (int item);

private:
    static SystemCalls makeSystemCalls (DragExportButton& button);
    juce::File exportedFile() const;

    bool dragInProgress = false;
    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragExportButton)
};
