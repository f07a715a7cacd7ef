// vesperine-render: renders a swell from a vocal recording with the plug-in's own engine.
#include "SwellRenderTool.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return vesperine::render::runRenderTool (arguments, std::cout, std::cerr);
}
