#pragma once

// A capture armed in a hosted plug-in, finished by playing a word into it.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "HostedWindow.h"

namespace vesperine::host
{
// Plays a word into the plug-in and lets the host's transport stand for quietBlocks blocks; true when
// the state the host then saves holds the take.
inline bool playsAWordAndSavesTheTake (juce::AudioPluginInstance& plugin, vesperine::host::ScriptedPlayHead& playHead,
                                       int quietBlocks)
{
    auto take = EngineHarness::makeTake (48000.0, 4.0, 1.0);
    vesperine::host::processInBlocks (plugin, playHead, take, 512);
    playHead.isPlaying = false;
    for (int i = 0; i < quietBlocks; ++i)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        vesperine::host::processInBlocks (plugin, playHead, silence, 512);
        pumpMessages (5);
    }

    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto state = vesperine::host::unwrapVst3State (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr && xml->getChildByName ("CAPTURE") != nullptr;
}
} // namespace vesperine::host
