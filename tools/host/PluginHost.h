#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace vesperine::host
{
// A play head whose position the caller sets before each block.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    bool isPlaying = true;
    int64_t timeInSamples = 0;
    double bpm = 120.0;
    int numerator = 4;
    int denominator = 4;
};

// Loads a plug-in bundle in this process, headless, the way a host does.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    // Loads the first plug-in in the bundle at an absolute path; the error text says why it failed.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate, int blockSize,
                                                     juce::String& error);

    // A text with what a host sees of the plug-in: identity, parameters, buses.
    static juce::String describe (juce::AudioPluginInstance& plugin);

private:
    juce::AudioPluginFormatManager formats;
};

// JUCE's VST3 hosting saves a plug-in's state wrapped in its own XML; these convert between that
// wrapping and the plug-in's own state blob.
juce::MemoryBlock wrapVst3State (const juce::MemoryBlock& pluginState);
juce::MemoryBlock unwrapVst3State (const juce::MemoryBlock& hostState);

// A console host that embeds a plug-in's window must survive X errors raised by the plug-in's own
// window code; Xlib's default handler ends the process. Installs a handler that ignores them.
void ignoreXErrors();

// Processes a whole buffer in blocks of blockSize, moving the play head along when it plays.
void processInBlocks (juce::AudioProcessor& plugin, ScriptedPlayHead& playHead, juce::AudioBuffer<float>& audio,
                      int blockSize);
} // namespace vesperine::host
