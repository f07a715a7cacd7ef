#pragma once

#include "SwellRenderTool.h"

#include <ostream>

namespace vesperine::render
{
// The whole-stem mode: finds every phrase, renders each swell in place and writes
// PREFIX_swells.wav, PREFIX_with_swells.wav, PREFIX_phrases.csv and PREFIX.png.
// The parameters are already set on the processor. The progress line goes to `err` when it is a
// terminal. Returns the exit code.
int runPhraseTool (const RenderOptions& options, VesperineAudioProcessor& processor, const juce::String& settingsText,
                   std::ostream& out, std::ostream& err, bool errIsTerminal);
} // namespace vesperine::render
