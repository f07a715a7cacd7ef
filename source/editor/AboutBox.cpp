/*
 * Builds the About box and turns the result of its buttons into an action. handleResult opens the
 * web site itself or looks up a text file in the given folder, and decideOpening then picks
 * between that file and the web site. The browser and the viewer are reached only through the
 * SystemCalls passed in, so the choices can run without launching either.
 */
#include "AboutBox.h"

#if ! defined(VESPERINE_WEBSITE) || ! defined(VESPERINE_VERSION)
 #error "VESPERINE_WEBSITE and VESPERINE_VERSION must be defined by the build"
#endif

namespace aboutBox
{
juce::String title()
{
    return "About Vesperine";
}

juce::String message()
{
    return "Vesperine  v" VESPERINE_VERSION "\nby HALVORN\nLicensed under the GNU GPL v3 or later";
}

juce::URL websiteUrl()
{
    return juce::URL (VESPERINE_WEBSITE);
}

std::unique_ptr<juce::AlertWindow> create (juce::Component* associatedComponent)
{
    auto box =
        std::make_unique<juce::AlertWindow> (title(), message(), juce::MessageBoxIconType::NoIcon, associatedComponent);
    box->addButton ("Website", website);
    box->addButton ("Quick Start", quickStart);
    box->addButton ("Manual", manual);
    box->addButton ("Close", close, juce::KeyPress (juce::KeyPress::escapeKey));
    return box;
}

bool isLogoClick (juce::Rectangle<int> logoBounds, juce::Point<int> position) noexcept
{
    return logoBounds.contains (position);
}

juce::File moduleFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::File resourceFolderFor (const juce::File& module)
{
    // An empty module gives an empty folder, which handleResult passes on as an empty file, so the
    // web site opens.
    if (module == juce::File())
        return {};

    const auto folder = module.getParentDirectory();

    // Foo.lv2/Foo.so gives Foo.lv2/Resources, while Foo.vst3/Contents/x86_64-linux/Foo.so goes one
    // folder further up, to Foo.vst3/Contents/Resources.
    if (folder.hasFileExtension ("lv2"))
        return folder.getChildFile ("Resources");

    return folder.getParentDirectory().getChildFile ("Resources");
}

juce::String resourceFileNameFor (int result)
{
    if (result == quickStart)
        return "QuickStart.txt";

    if (result == manual)
        return "Readme.txt";

    return {};
}

Opening decideOpening (const juce::File& file)
{
    // exists() is true for folders as well, hence the separate isDirectory() test.
    if (file == juce::File() || ! file.exists() || file.isDirectory())
        return Opening::website;

    return Opening::file;
}

SystemCalls SystemCalls::real()
{
    SystemCalls calls;
    calls.openWebsite = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    calls.openFile = [] (const juce::File& file) { file.startAsProcess(); };
    return calls;
}

void openFileOrWebsite (const juce::File& file, const SystemCalls& system)
{
    if (decideOpening (file) == Opening::website)
    {
        if (system.openWebsite != nullptr)
            system.openWebsite (websiteUrl());
    }
    else if (system.openFile != nullptr)
    {
        system.openFile (file);
    }
}

void handleResult (int result, const juce::File& resourceFolder, const SystemCalls& system)
{
    if (result == website)
    {
        if (system.openWebsite != nullptr)
            system.openWebsite (websiteUrl());
        return;
    }

    const auto name = resourceFileNameFor (result);

    // "Close" has no file name and so does nothing here.
    if (name.isNotEmpty())
        openFileOrWebsite (resourceFolder == juce::File() ? juce::File() : resourceFolder.getChildFile (name), system);
}
} // namespace aboutBox
