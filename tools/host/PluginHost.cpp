/*
 * Finds and creates a plug-in from a bundle on disk, and supplies what a host has to give it: a
 * play head, blocks of audio and the wrapping of its state. Loading turns the bundle into the
 * identifier its format expects, a URI for LV2 and a file path otherwise, asks the matching
 * formats what they find there and instantiates the first result. The caller then attaches a
 * ScriptedPlayHead, whose fields processInBlocks advances between blocks.
 */
#include "PluginHost.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace vesperine::host
{
juce::Optional<juce::AudioPlayHead::PositionInfo> ScriptedPlayHead::getPosition() const
{
    // An empty result is how a host says it has no position at all, which differs from a position
    // of 0.
    if (! hasPosition)
        return {};

    PositionInfo info;
    info.setIsPlaying (isPlaying);
    info.setTimeInSamples (timeInSamples);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { numerator, denominator });
    return info;
}

// An LV2 bundle names its plug-in by URI in its manifest: the subject of "a lv2:Plugin".
static juce::String lv2PluginUri (const juce::File& bundle)
{
    // Works backwards from the type statement to the nearest <...> before it. In "<urn:x> a
    // lv2:Plugin" the type is at 8, '>' at 6 and '<' at 0, which yields "urn:x". A missing
    // manifest reads as empty text and gives an empty URI.
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const int plugin = manifest.indexOf ("a lv2:Plugin");
    const int end = manifest.substring (0, plugin).lastIndexOfChar ('>');
    const int start = manifest.substring (0, end).lastIndexOfChar ('<');
    return plugin > 0 && start >= 0 && end > start ? manifest.substring (start + 1, end) : juce::String();
}

// The file JUCE's VST3 hosting opens for a bundle: on Windows the module inside the bundle
// (Contents/x86_64-win/<name>.vst3), elsewhere the bundle folder itself.
static juce::File vst3FileToOpen (const juce::File& bundle)
{
#if JUCE_WINDOWS
    const auto module =
        bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    // Without such a module inside, the path is passed on unchanged, which also covers a path that
    // is a single file.
    if (bundle.isDirectory() && module.existsAsFile())
        return module;
#endif
    return bundle;
}

PluginHost::PluginHost()
{
    formats.addDefaultFormats();
}

PluginHost::~PluginHost() = default;

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize,
                                                             juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in at " + bundle.getFullPathName();
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> found;
    const auto identifier =
        bundle.hasFileExtension ("lv2") ? lv2PluginUri (bundle) : vst3FileToOpen (bundle).getFullPathName();
    for (auto* format : formats.getFormats())
    {
        // Skips a format when exactly one of the two is LV2, so an .lv2 bundle goes to the LV2
        // format alone and other bundles go to the rest.
        if (bundle.hasFileExtension ("lv2") != (format->getName() == "LV2"))
            continue;
        // A URI does not say where the bundle lies, so the folder that holds it is searched first
        // to make the plug-in known to the format.
        if (format->getName() == "LV2")
            format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false,
                                           false);
        if (format->fileMightContainThisPluginType (identifier))
            format->findAllTypesForFile (found, identifier);
    }

    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }

    // On failure this returns null and fills in the error text.
    return formats.createPluginInstance (*found[0], sampleRate, blockSize, error);
}

static juce::String describeParameter (juce::AudioProcessorParameter& parameter)
{
    // Parameter values are normalised, so 0 and 1 are the ends of the range, and the plug-in's own
    // text conversion shows them in its units.
    const auto textAt = [&parameter] (float normalised) { return parameter.getText (normalised, 64); };
    return parameter.getName (64) + " | min " + textAt (0.0f) + " | default " + textAt (parameter.getDefaultValue())
           + " | max " + textAt (1.0f) + " | label \"" + parameter.getLabel() + "\" | steps "
           + juce::String (parameter.getNumSteps());
}

juce::String PluginHost::describe (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    juce::String text;
    text << "Name: " << description.name << "\n"
         << "Vendor: " << description.manufacturerName << "\n"
         << "Version: " << description.version << "\n"
         << "Category: " << description.category << "\n"
         << "Format: " << description.pluginFormatName << "\n"
         << "Inputs: " << plugin.getTotalNumInputChannels() << ", outputs: " << plugin.getTotalNumOutputChannels()
         << "\n"
         << "Latency: " << plugin.getLatencySamples() << " samples, tail: " << plugin.getTailLengthSeconds()
         << " s\n"
         << "Parameters:\n";

    int index = 0;
    for (auto* parameter : plugin.getParameters())
        text << "  " << juce::String (++index).paddedLeft (' ', 2) << ". " << describeParameter (*parameter) << "\n";

    return text;
}

juce::MemoryBlock wrapVst3State (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    // The blob is binary, and Base64 makes it fit to be XML text.
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}

juce::MemoryBlock unwrapVst3State (const juce::MemoryBlock& hostState)
{
    // Stays empty when the data is not such XML or has no IComponent child, so callers see an
    // empty block and not an error.
    juce::MemoryBlock pluginState;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            pluginState.fromBase64Encoding (component->getAllSubText());
    return pluginState;
}

// Processes in place: the plug-in's output replaces the input in the caller's buffer. The play
// head moves by the real length of each block, so it ends exactly at the buffer's end.
void processInBlocks (juce::AudioProcessor& plugin, ScriptedPlayHead& playHead, juce::AudioBuffer<float>& audio,
                      int blockSize)
{
    juce::MidiBuffer midi;
    const int total = audio.getNumSamples();
    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter: 1200 samples in blocks of 512 give 512, 512 and 176.
        const int length = juce::jmin (blockSize, total - start);
        // Refers to the caller's samples from start on and copies nothing, which is why the
        // results land in audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        plugin.processBlock (block, midi);
        if (playHead.isPlaying)
            playHead.timeInSamples += length;
    }
}
void ignoreXErrors()
{
#if JUCE_LINUX
    // Xlib is loaded by JUCE at run time, so its handler is set through the library itself.
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    // The handler applies to the whole process, and the library is left open so that it stays in
    // force. If the library or the symbol is not found, nothing changes.
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
#endif
}
} // namespace vesperine::host
