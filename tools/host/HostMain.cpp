// vesperine-host: loads a plug-in bundle in-process, headless, and reports what a host sees.
#include "PluginHost.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: vesperine-host info <bundle>\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3 || juce::String (argv[1]) != "info")
        return usage();

    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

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
