// vesperine-render: renders a swell from a vocal recording with the plug-in's own engine.
#include "SwellRenderTool.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
 #define VESPERINE_IS_TERMINAL(stream) (_isatty (_fileno (stream)) != 0)
#else
 #include <unistd.h>
 #define VESPERINE_IS_TERMINAL(stream) (isatty (fileno (stream)) != 0)
#endif

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));
    return vesperine::render::runRenderTool (arguments, std::cout, std::cerr, VESPERINE_IS_TERMINAL (stderr));
}
