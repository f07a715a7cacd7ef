#pragma once

#include "PluginHost.h"

#include <functional>

// "Live" through a loaded plug-in: chosen the way a saved project chooses it, and a stem played in
// host blocks with its output taken back by the latency the plug-in reports.
namespace vesperine::host
{
// Puts the plug-in into "Live" as a project saved in "Live" does: its state, with the capture
// scope's attribute. Before or after prepareToPlay.
void chooseLive (juce::AudioPluginInstance& plugin);

// A plug-in reports the lookahead of "Live" from its prepareToPlay, which a VST3 host hears of a
// moment later (a component restart). Waits up to timeoutMs for a latency above 0 and returns it.
int waitForReportedLatency (juce::AudioPluginInstance& plugin, int timeoutMs = 5000);

struct LivePlay
{
    int blockSize = 512;
    // Blocks are played no sooner than their time at this many times real time; 0: as fast as they go.
    double pace = 1.0;
    // Runs one block through the plug-in; by default plugin.processBlock.
    std::function<void (juce::AudioBuffer<float>&)> process;
};

// Plays `input` from timeline 0 and then silence for as long as the reported latency (read once,
// before the first block), with the transport running, and returns the output from the latency on,
// as long as the input: where the host's delay compensation puts it.
juce::AudioBuffer<float> playLive (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                   const LivePlay& how);
} // namespace vesperine::host
