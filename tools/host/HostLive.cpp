/*
 * Turns the arguments into LiveOptions, then loads the stem, loads the plug-in at the stem's rate,
 * switches it to "Live", plays the stem through it and writes the result. The order matters: bus
 * layout, offline flag and "Live" are all set before prepareToPlay, and the latency is awaited
 * before playLive, which reads it once. Each failure ends the run with its text.
 */
#include "HostLive.h"

#include "LivePlayer.h"
#include "render/PhraseOutputs.h"

#include <iostream>

namespace vesperine::host
{
juce::String parseLiveArguments (const juce::StringArray& arguments, LiveOptions& options)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const bool takesValue = argument == "--stem" || argument == "--out" || argument == "--pace" || argument == "--block";
        // Checked before any ++i below, so arguments[++i] stays in range. The value is taken as it
        // stands: "--stem --offline" names a file "--offline".
        if (takesValue && i + 1 >= arguments.size())
            return argument + " needs a value";
        if (argument == "--stem")
            options.stem = here.getChildFile (arguments[++i]);
        else if (argument == "--out")
            options.output = here.getChildFile (arguments[++i]);
        else if (argument == "--offline")
            options.offline = true;
        else if (argument == "--pace")
        {
            // Text that is no number reads as 0 and fails the range test; the negated test also
            // refuses NaN.
            options.pace = arguments[++i].getDoubleValue();
            if (! (options.pace > 0.0 && options.pace <= 1000.0))
                return "--pace is a number above 0, at most 1000";
        }
        else if (argument == "--block")
        {
            options.blockSize = arguments[++i].getIntValue();
            if (options.blockSize < 16 || options.blockSize > 65536)
                return "--block is a number of samples from 16 to 65536";
        }
        else if (argument.startsWith ("--") || options.bundle != juce::File())
            return "unknown argument " + argument;
        else
            options.bundle = here.getChildFile (argument);
    }
    if (options.bundle == juce::File())
        return "live needs the plug-in bundle";
    if (options.stem == juce::File())
        return "live needs --stem <wav>";
    if (options.output == juce::File())
        return "live needs --out <wav>";
    return {};
}

juce::String playStemLive (const LiveOptions& options)
{
    render::Stem stem;
    if (auto error = render::loadStem (options.stem, stem); error.isNotEmpty())
        return error;

    PluginHost host;
    juce::String error;
    auto plugin = host.load (options.bundle, stem.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return error;
    // A stem of two channels keeps the layout the plug-in loaded with.
    if (stem.audio.getNumChannels() == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        if (! plugin->setBusesLayout (mono))
            return "the plug-in takes no mono layout";
    }

    plugin->setNonRealtime (options.offline);
    chooseLive (*plugin);
    plugin->prepareToPlay (stem.sampleRate, options.blockSize);
    // chooseLive reports nothing, so a latency above 0 is the sign that "Live" was taken; 0 here
    // means the wait ran out.
    const int latency = waitForReportedLatency (*plugin);
    if (latency <= 0)
        return "the plug-in reports no latency: it did not take \"Live\"";
    std::cout << "Latency: " << latency << " samples (" << juce::String (latency / stem.sampleRate, 2) << " s)\n";

    LivePlay how;
    how.blockSize = options.blockSize;
    // Offline overrides --pace: 0 makes playLive skip its waiting.
    how.pace = options.offline ? 0.0 : options.pace;
    const auto output = playLive (*plugin, stem.audio, how);
    plugin->releaseResources();
    return render::writeWav (options.output, output, { stem.sampleRate, true });
}
} // namespace vesperine::host
