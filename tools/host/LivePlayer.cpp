/*
 * Switches a plug-in to "Live" by editing its saved state, waits for the latency that follows, and
 * plays a buffer through it with that latency removed. playLive reads the latency at its start, so
 * a caller waits for it first.
 */
#include "LivePlayer.h"

#include "HostedWindow.h"

namespace vesperine::host
{
void chooseLive (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto state = unwrapVst3State (saved);
    // An empty result means the state came without the VST3 wrapping; it is then edited directly
    // and handed back in the same form.
    const bool wrapped = state.getSize() > 0;
    const auto& own = wrapped ? state : saved;
    auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    // A state that is not JUCE's binary XML leaves the plug-in as it was.
    if (xml == nullptr)
        return;
    xml->setAttribute ("captureScope", "live");
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    const auto restored = wrapped ? wrapVst3State (changed) : changed;
    plugin.setStateInformation (restored.getData(), (int) restored.getSize());
}

int waitForReportedLatency (juce::AudioPluginInstance& plugin, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    // Pumping, not just sleeping, lets the restart message that carries the new latency arrive.
    while (plugin.getLatencySamples() <= 0 && juce::Time::getMillisecondCounter() < deadline)
        pumpMessages (5);
    return plugin.getLatencySamples();
}

juce::AudioBuffer<float> playLive (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                   const LivePlay& how)
{
    const int channels = juce::jmax (1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int latency = juce::jmax (0, plugin.getLatencySamples());
    const int length = input.getNumSamples();
    // The extra samples push the stem's tail out. With length 48000, latency 1000 and blocks of
    // 512, the last block starts at 48640 and holds 360 samples.
    const int total = length + latency;
    const double rate = plugin.getSampleRate() > 0.0 ? plugin.getSampleRate() : 48000.0;
    const int blockSize = juce::jmax (1, how.blockSize);

    ScriptedPlayHead playHead;
    plugin.setPlayHead (&playHead);
    juce::AudioBuffer<float> output (juce::jmax (1, input.getNumChannels()), length);
    output.clear();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    for (int at = 0; at < total; at += blockSize)
    {
        const int count = juce::jmin (blockSize, total - at);
        block.setSize (channels, count, false, false, true);
        block.clear();
        // In that example the block at 47616 takes 384 stem samples and 128 of silence; later ones
        // take none.
        const int fromInput = juce::jlimit (0, count, length - at);
        for (int channel = 0; channel < channels && fromInput > 0; ++channel)
            block.copyFrom (channel, 0, input, juce::jmin (channel, input.getNumChannels() - 1), at, fromInput);

        playHead.timeInSamples = at;
        if (how.process)
            how.process (block);
        else
            plugin.processBlock (block, midi);

        // Output sample i is input sample i - latency.
        const int first = juce::jmax (at, latency);
        // With latency 1000, the block at 512 gives its last 24 samples to output 0 to 23; blocks
        // ending earlier give nothing.
        for (int channel = 0; channel < output.getNumChannels() && first < at + count; ++channel)
            output.copyFrom (channel, first - latency, block, juce::jmin (channel, channels - 1), first - at,
                             at + count - first);

        if (how.pace > 0.0)
        {
            // Counted from the start, so one late block does not delay the rest. At 48000 Hz and
            // pace 2, sample 48000 is due after 500 ms.
            const double due = startMs + 1000.0 * (at + count) / (rate * how.pace);
            while (juce::Time::getMillisecondCounterHiRes() < due)
                juce::Thread::sleep (1);
        }
    }
    // playHead is local, so the plug-in must let go of it before the return.
    plugin.setPlayHead (nullptr);
    return output;
}
} // namespace vesperine::host
