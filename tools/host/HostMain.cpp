// vesperine-host: loads a plug-in bundle in-process, the way a host does, and reports what a host sees
// of it, or takes a picture of its window.
#include "EditorSnapshot.h"
#include "HostCapture.h"
#include "HostLive.h"
#include "PluginHost.h"

#include <iostream>

namespace
{
// Goes to the error stream, apart from results. The 2 becomes the exit code for wrong arguments; a
// command that fails gives 1.
int usage()
{
    std::cerr << "usage: vesperine-host info <bundle>\n"
                 "       vesperine-host snapshot <bundle> --size 900x480 --out editor.png [--take <wav> --position "
                 "<seconds> | --state <file> | --live <stem>]\n"
                 "       vesperine-host snapshot --in-process --size 900x480 --out editor.png [--take <wav> "
                 "--position <seconds>]\n"
                 "       vesperine-host capture <bundle> --stem <wav> --out <state> [--scope one|every] [--pre-roll N]\n"
                 "       vesperine-host live <bundle> --stem <wav> --out <wav> [--offline | --pace N] [--block N]\n";
    return 2;
}

// Loading needs a rate and a block size, but no audio is played here, so 48000 and 512 are only
// plausible host values. A relative path is taken from the working directory.
int info (const juce::String& bundlePath)
{
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath);
    vesperine::host::PluginHost host;
    juce::String error;
    auto plugin = host.load (bundle, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::cerr << "vesperine-host: " << error << "\n";
        return 1;
    }

    std::cout << vesperine::host::PluginHost::describe (*plugin);
    return 0;
}

// Parses a command's arguments, runs it and names the file it wrote; wrong arguments show the usage.
template <typename Options>
int parseAndRun (const juce::StringArray& arguments,
                 juce::String (*parse) (const juce::StringArray&, Options&),
                 juce::String (*run) (const Options&))
{
    // Options is deduced from the two function pointers, which must therefore agree on it; the
    // type also needs an `output` file for the last message. The struct's defaults stand for
    // whatever the arguments leave out.
    Options options;
    if (auto error = parse (arguments, options); error.isNotEmpty())
    {
        std::cerr << "vesperine-host: " << error << "\n";
        return usage();
    }

    // Arguments were fine by now, so a failure prints its text without the usage.
    if (auto error = run (options); error.isNotEmpty())
    {
        std::cerr << "vesperine-host: " << error << "\n";
        return 1;
    }

    std::cout << "Wrote " << options.output.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    // Skips the program name and the command: "live a.vst3 --offline" leaves "a.vst3" and
    // "--offline".
    for (int i = 2; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    const juce::String command = argc > 1 ? juce::String (argv[1]) : juce::String();

    // Set up before any command runs and destroyed after it returns, so JUCE's message loop
    // outlives each plug-in and window a command opens.
    juce::ScopedJuceInitialiser_GUI juce;
    // With any other number of arguments, "info" falls through to the usage.
    if (command == "info" && arguments.size() == 1)
        return info (arguments[0]);
    if (command == "snapshot")
        return parseAndRun (arguments, vesperine::host::parseSnapshotArguments, vesperine::host::takeEditorSnapshot);
    if (command == "capture")
        return parseAndRun (arguments, vesperine::host::parseCaptureArguments,
                            vesperine::host::captureThroughTheWindow);
    if (command == "live")
        return parseAndRun (arguments, vesperine::host::parseLiveArguments, vesperine::host::playStemLive);
    return usage();
}
