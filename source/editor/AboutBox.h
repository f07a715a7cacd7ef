#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The About box opened from the vendor logo: name, version, maker and license, and buttons that open the
// maker's web site or one of the two text files shipped in the plug-in bundle's "Resources" folder.
namespace aboutBox
{
// The buttons' results.
enum Result
{
    close = 0,
    website = 1,
    quickStart = 2,
    manual = 3
};

juce::String title();
juce::String message();
juce::URL websiteUrl();

// The box with its four buttons; Escape works like "Close".
std::unique_ptr<juce::AlertWindow> create (juce::Component* associatedComponent);

// Clicks on the logo open the box; before the first paint the logo has no bounds and nothing does.
bool isLogoClick (juce::Rectangle<int> logoBounds, juce::Point<int> position) noexcept;

// The file the plug-in is loaded from: its own .so (or .dll) inside a plug-in.
juce::File moduleFile();

// "Resources" beside the folder that holds the module: Contents/Resources in a VST3 bundle.
// An LV2 module sits directly in its ".lv2" bundle, so there it is the bundle's own "Resources".
juce::File resourceFolderFor (const juce::File& module);

// "QuickStart.txt" for "Quick Start", "Readme.txt" for "Manual", nothing for the other buttons.
juce::String resourceFileNameFor (int result);

enum class Opening
{
    file,
    website
};

// A missing path, a missing file or a folder falls back to the web site.
Opening decideOpening (const juce::File& file);

// What the box asks of the system; tests put observers in place of the browser and the viewer.
struct SystemCalls
{
    std::function<void (const juce::URL&)> openWebsite;
    std::function<void (const juce::File&)> openFile;

    static SystemCalls real();
};

void openFileOrWebsite (const juce::File& file, const SystemCalls& system);

// What a dismissed box does with its result, looking for the texts in resourceFolder.
void handleResult (int result, const juce::File& resourceFolder, const SystemCalls& system);
} // namespace aboutBox
