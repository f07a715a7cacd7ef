/*
 * Drives a loaded plug-in through one complete capture and saves the state it ends up with. The
 * arguments become a CaptureOptions, then the stem is loaded, the plug-in is opened on the screen
 * and armed by simulated clicks while the transport stands still, and only then do blocks start to
 * flow. One ScriptedPlayHead is shared by the plug-in, which reads it, and RealTimePlayer, which
 * moves it on. Success is judged by looking for an XML element in the plug-in's own saved state,
 * and the output file is written only if that element is there.
 */
#include "HostCapture.h"

#include "HostedWindow.h"
#include "PluginHost.h"
#include "render/PhraseOutputs.h"

namespace vesperine::host
{
namespace
{
    // Used for loading, for prepareToPlay and for the player's buffer, so the plug-in is never
    // handed a block longer than it was prepared for.
    constexpr int blockSize = 512;

    // What a capture leaves in the saved state: the take, or the phrases of a whole pass.
    bool stateHolds (juce::AudioPluginInstance& plugin, const char* element)
    {
        // The host's state wraps the plug-in's own blob, so it is unwrapped before its XML can be
        // searched. Data that does not parse as XML counts as not holding the element.
        juce::MemoryBlock saved;
        plugin.getStateInformation (saved);
        const auto state = unwrapVst3State (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        return xml != nullptr && xml->getChildByName (element) != nullptr;
    }

    // Copies the stem's samples at `start` into the block; a mono stem goes to every channel, and
    // past the stem's end the block is silent.
    void fillBlock (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& stem, int start)
    {
        block.clear();
        // The limit covers both ends of the stem. With 1000 samples, start 512 copies 488 and
        // leaves 24 silent, while start 1024 gives -24, which becomes 0 and copies nothing.
        const int count = juce::jlimit (0, block.getNumSamples(), stem.getNumSamples() - start);
        for (int channel = 0; channel < block.getNumChannels() && count > 0; ++channel)
            block.copyFrom (channel, 0, stem, juce::jmin (channel, stem.getNumChannels() - 1), start, count);
    }

    // Plays blocks of the stem from `start` on (or silence, with the transport stopped) until `end`,
    // each no sooner than its time, and keeps the window's messages flowing meanwhile.
    class RealTimePlayer
    {
    public:
        RealTimePlayer (juce::AudioPluginInstance& p, ScriptedPlayHead& head, double rate, int channels)
            : plugin (p), playHead (head), sampleRate (rate), block (channels, blockSize)
        {
        }

        // Sends whole blocks, so the length is rounded up: 12000 samples become 24 blocks, or
        // 12288 samples. While the transport is stopped the position stays put and the blocks are
        // silent.
        void play (const juce::AudioBuffer<float>& stem, int samples)
        {
            startMs = juce::Time::getMillisecondCounterHiRes();
            for (int played = 0; played < samples; played += blockSize)
            {
                fillBlock (block, stem, (int) playHead.timeInSamples);
                if (! playHead.isPlaying)
                    block.clear();
                plugin.processBlock (block, midi);
                // Moved on after the block is processed, so that during processBlock the play head
                // names the block's first sample.
                if (playHead.isPlaying)
                    playHead.timeInSamples += blockSize;
                waitForTheBlocksTime (played + blockSize);
            }
        }

        // Silent blocks from `samples` before timeline 0, playing, with the positions reported as 0.
        void preRoll (int samples)
        {
            startMs = juce::Time::getMillisecondCounterHiRes();
            for (int played = 0; played < samples; played += blockSize)
            {
                // Leaves the position at 0 when it returns, so a following play() starts with the
                // stem's first sample.
                playHead.timeInSamples = 0;
                block.clear();
                plugin.processBlock (block, midi);
                waitForTheBlocksTime (played + blockSize);
            }
        }

    private:
        void waitForTheBlocksTime (int samplesPlayed)
        {
            // Measured from the start of the run and not from the previous block, so one late
            // block does not delay all the later ones. At 48000 Hz the third block ends at 1536
            // samples, which is due 32 ms after the start.
            const double due = startMs + 1000.0 * samplesPlayed / sampleRate;
            // The body runs once even when the block is already late, so the window still gets its
            // messages.
            do
                pumpMessages (0);
            while (juce::Time::getMillisecondCounterHiRes() < due);
        }

        juce::AudioPluginInstance& plugin;
        ScriptedPlayHead& playHead;
        double sampleRate;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;
        double startMs = 0.0;
    };
} // namespace

// Walks the list once, with each option taking the argument after it through ++i. File paths are
// resolved against the working directory, and an absolute path is used as it stands.
juce::String parseCaptureArguments (const juce::StringArray& arguments, CaptureOptions& options)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // Checked before any branch steps to the next argument, so the reads through ++i below
        // stay inside the list.
        if ((argument == "--stem" || argument == "--out" || argument == "--scope" || argument == "--pre-roll")
            && ! hasValue)
            return argument + " needs a value";
        if (argument == "--stem")
            options.stem = here.getChildFile (arguments[++i]);
        else if (argument == "--out")
            options.output = here.getChildFile (arguments[++i]);
        else if (argument == "--pre-roll")
        {
            options.preRollSamples = arguments[++i].getIntValue();
            if (options.preRollSamples < 0 || options.preRollSamples > 1 << 20)
                return "--pre-roll is a number of samples from 0 to 1048576";
        }
        else if (argument == "--scope")
        {
            const auto scope = arguments[++i];
            if (scope != "one" && scope != "every")
                return "--scope is one or every, not " + scope;
            options.everyPhrase = scope == "every";
        }
        else if (argument.startsWith ("--") || options.bundle != juce::File())
            return "unknown argument " + argument;
        else
            options.bundle = here.getChildFile (argument);
    }

    if (options.bundle == juce::File())
        return "capture needs the plug-in bundle";
    if (options.stem == juce::File())
        return "capture needs --stem <wav>";
    if (options.output == juce::File())
        return "capture needs --out <file>";
    return {};
}

juce::String captureThroughTheWindow (const CaptureOptions& options)
{
    render::Stem stem;
    if (auto error = render::loadStem (options.stem, stem); error.isNotEmpty())
        return error;

    // Tried before the plug-in is loaded, so a machine without a usable screen gets its error
    // early.
    ScreenClicker clicker;
    if (! clicker.isAvailable())
        return "no screen to press Capture on (an X display with the XTEST extension; try xvfb-run)";

    PluginHost host;
    juce::String error;
    auto plugin = host.load (options.bundle, stem.sampleRate, blockSize, error);
    if (plugin == nullptr)
        return error;

    ScriptedPlayHead playHead;
    // The plug-in has to see a stopped transport while it is being armed, as the clicks take time
    // and the take should begin with playback.
    playHead.isPlaying = false;
    plugin->setPlayHead (&playHead);
    plugin->prepareToPlay (stem.sampleRate, blockSize);
    auto editor = openOnScreen (*plugin);
    if (editor == nullptr)
        return "the plug-in has no window";

    // processBlock reads its input and writes its output in the same buffer, so the buffer needs
    // the larger of the two counts. One input and two outputs give two channels.
    const int channels = juce::jmax (1, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    RealTimePlayer player (*plugin, playHead, stem.sampleRate, channels);
    const char* const element = options.everyPhrase ? "PHRASES" : "CAPTURE";
    if (options.everyPhrase)
    {
        armAWholePass (clicker, *editor);
    }
    else
    {
        clicker.click (captureButtonCentre (*editor));
        // Lets the window handle the button's release before the first playing block arrives.
        pumpMessages (50);
    }

    playHead.isPlaying = true;
    player.preRoll (options.preRollSamples);
    player.play (stem.audio, stem.audio.getNumSamples());
    playHead.isPlaying = false;
    const int quarterSecond = (int) (stem.sampleRate / 4);
    // Blocks keep coming after the stop, so the plug-in can notice from the play head that the
    // transport no longer runs.
    player.play (stem.audio, quarterSecond);

    // A capture still waiting for its word when the stem ends is stopped by hand, which keeps it.
    // A whole pass ends with the transport.
    if (! options.everyPhrase && ! stateHolds (*plugin, element))
    {
        clicker.click (captureButtonCentre (*editor));
        // More stopped blocks and messages give the click time to take effect before the state is
        // read.
        player.play (stem.audio, quarterSecond);
    }

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const bool captured = stateHolds (*plugin, element);
    // The editor belongs to the plug-in's window and has to be gone before the plug-in is released
    // and destroyed.
    close (*plugin, editor);
    plugin->releaseResources();

    // Returns before the write, so a failed capture leaves an existing output file as it was.
    if (! captured)
        return options.everyPhrase ? "the pass ended without a phrase" : "the capture ended without a take";
    if (! options.output.replaceWithData (saved.getData(), saved.getSize()))
        return "cannot write " + options.output.getFullPathName();
    return {};
}
} // namespace vesperine::host
