/*
 * Writes a PNG of the editor window, either painted by a processor built into this program or
 * grabbed from the screen while a hosted plug-in bundle shows it. The arguments are parsed into
 * options first, and those choose the path. A take is captured by the same helper on both paths:
 * in process that processor's own window is painted, while the hosted path saves the processor's
 * state and loads it into the plug-in. Errors travel as strings up to the caller, and an empty
 * string means success.
 */
#include "EditorSnapshot.h"

#include "HostedWindow.h"
#include "LivePlayer.h"
#include "PluginHost.h"
#include "editor/VesperineAudioProcessorEditor.h"
#include "processor/VesperineAudioProcessor.h"
#include "render/CaptureRun.h"
#include "render/PhraseOutputs.h"

namespace vesperine::host
{
namespace
{
    // Used unless a take or a live stem brings its own rate; the hosted path then loads and
    // prepares the plug-in at that rate.
    constexpr double hostSampleRate = 48000.0;
    constexpr int hostBlockSize = 512;

    // Splits at the first "x", in either case: "900x480" gives 900 and 480. Without an "x" the
    // second part is empty, and "1x2x3" leaves "2x3", so both are refused. The empty checks are
    // needed because containsOnly accepts an empty string. For "0x480" the result is false
    // although width and height have already been overwritten.
    bool parseSize (const juce::String& text, int& width, int& height)
    {
        const auto w = text.upToFirstOccurrenceOf ("x", false, true);
        const auto h = text.fromFirstOccurrenceOf ("x", false, true);
        if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty())
            return false;
        width = w.getIntValue();
        height = h.getIntValue();
        return width > 0 && height > 0;
    }

    // Plays the take into the processor from the timeline position and renders its swell, as the
    // command-line renderer does: capture posted, the file played block by block, offline render.
    juce::String captureTake (VesperineAudioProcessor& processor, const SnapshotOptions& options)
    {
        render::Take take;
        if (auto error = render::loadTake (options.take, take); error.isNotEmpty())
            return error;

        render::HostTimeline timeline;
        timeline.positionSeconds = options.positionSeconds;
        render::SwellRun run;
        if (auto error = render::captureAndRender (processor, take, timeline, run); error.isNotEmpty())
            return error;

        // The window shows what a host that keeps playing would show: real-time operation again.
        processor.setNonRealtime (false);
        return {};
    }

    juce::String writePng (const juce::Image& image, const juce::File& output)
    {
        output.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so an old image left here would stay in
        // front of the new one.
        output.deleteFile();
        juce::FileOutputStream stream (output);
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return "cannot write " + output.getFullPathName();
        return {};
    }

    // Our own processor and window in this process: the window paints straight into an image.
    juce::String snapshotInProcess (const SnapshotOptions& options)
    {
        VesperineAudioProcessor processor;
        if (options.take != juce::File())
        {
            if (auto error = captureTake (processor, options); error.isNotEmpty())
                return error;
        }
        else
        {
            // A direct prepareToPlay call does not store the rate and block size that
            // getSampleRate and getBlockSize report, so they are set first.
            processor.setRateAndBufferSizeDetails (hostSampleRate, hostBlockSize);
            processor.prepareToPlay (hostSampleRate, hostBlockSize);
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        auto* window = dynamic_cast<VesperineAudioProcessorEditor*> (editor.get());
        if (window == nullptr)
            return "the processor made no editor";

        // The window's constrainer may alter the requested size, so the snapshot below uses the
        // bounds the window ended up with.
        window->setBoundsConstrained ({ 0, 0, options.width, options.height });
        window->timerCallback();
        pumpMessages (100);
        // Called again so that the image includes what changed while messages were pumped.
        window->timerCallback();

        // Scale 1.0 makes one image pixel per window unit, whatever the display's scaling.
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        // The processor keeps a pointer to its active editor and must drop it before the editor is
        // destroyed. The image is already taken, so it can be written after the teardown.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        processor.releaseResources();
        return writePng (image, options.output);
    }

    // The bundle's window as a host shows it: on the screen, grabbed from the X display.
    juce::String snapshotHosted (const SnapshotOptions& options)
    {
        juce::MemoryBlock state;
        double sampleRate = hostSampleRate;
        if (options.take != juce::File())
        {
            // Through the plug-in interface a host cannot press "Capture": the take is captured by
            // the same code here and handed to the plug-in as saved state, which it renders itself.
            VesperineAudioProcessor capturer;
            if (auto error = captureTake (capturer, options); error.isNotEmpty())
                return error;
            juce::MemoryBlock pluginState;
            capturer.getStateInformation (pluginState);
            state = wrapVst3State (pluginState);
            sampleRate = capturer.getSampleRate();
        }
        else if (options.state != juce::File() && ! options.state.loadFileAsData (state))
        {
            return "cannot read " + options.state.getFullPathName();
        }

        render::Stem liveStem;
        if (options.liveStem != juce::File())
        {
            if (auto error = render::loadStem (options.liveStem, liveStem); error.isNotEmpty())
                return error;
            sampleRate = liveStem.sampleRate;
        }

        // Declared before the plug-in, so that on every return path the plug-in is destroyed
        // first.
        PluginHost host;
        juce::String error;
        auto plugin = host.load (options.bundle, sampleRate, hostBlockSize, error);
        if (plugin == nullptr)
            return error;

        // "Live" is shown after its stem has been bounced through it, which the host waits for.
        const bool live = options.liveStem != juce::File();
        // Offline only for a live bounce; with a take, a state or neither the plug-in runs in real
        // time.
        plugin->setNonRealtime (live);
        if (live)
            chooseLive (*plugin);
        plugin->prepareToPlay (sampleRate, hostBlockSize);
        if (! state.isEmpty())
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        if (live)
        {
            // A positive reported latency is the sign that the choice has taken effect; the stem
            // is not played before that.
            if (waitForReportedLatency (*plugin) <= 0)
                return "the plug-in did not take \"Live\"";
            LivePlay bounce;
            bounce.pace = 0.0;
            bounce.blockSize = hostBlockSize;
            playLive (*plugin, liveStem.audio, bounce);
        }

        // Let the render worker finish, with the transport stopped.
        ScriptedPlayHead stopped;
        // The plug-in holds a bare pointer to this local, which is destroyed before the plug-in,
        // so each return below detaches it first.
        stopped.isPlaying = false;
        plugin->setPlayHead (&stopped);
        juce::AudioBuffer<float> block (plugin->getTotalNumInputChannels(), hostBlockSize);
        juce::MidiBuffer midi;
        // A fixed wait, not a test for completion: with a state, 300 blocks with 10 ms sleeps last
        // at least 3 s; without one, 4 blocks take about 40 ms.
        for (int i = 0; i < (state.isEmpty() ? 4 : 300); ++i)
        {
            // processBlock writes its output into the same buffer, so without clearing, one
            // block's output would be the next one's input.
            block.clear();
            plugin->processBlock (block, midi);
            juce::Thread::sleep (10);
        }

        ignoreXErrors();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor == nullptr)
        {
            plugin->setPlayHead (nullptr);
            return "the plug-in opened no window";
        }

        // No style flags means no title bar or border, so the screen area grabbed below holds only
        // the editor.
        editor->addToDesktop (0);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        pumpMessages (300);

        // On the screen the host's window passes a new size on to the plug-in's view, which corrects it
        // to the window's shape and limits.
        editor->setSize (options.width, options.height);
        pumpMessages (1500);

        // Read after the pumping, so it is the corrected size and not the requested one.
        const auto area = editor->getScreenBounds();
        const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // The crop is cut from the root window, so any part outside the display would be missing.
        // From here on failures are stored in error instead of returned, so that the teardown
        // below still runs.
        if (display == nullptr || ! display->totalArea.contains (area))
            error = "the screen is smaller than the window (" + area.toString() + ")";

        if (error.isEmpty())
        {
            options.output.getParentDirectory().createDirectory();
            // With the old file gone, the existence check after the grab proves that this run
            // wrote the image.
            options.output.deleteFile();
            juce::ChildProcess grab;
            // The crop geometry is WIDTHxHEIGHT+X+Y, for example "900x480+0+0"; "+repage" drops
            // the offset that cropping would leave in the image.
            const juce::StringArray command { "import", "-window", "root", "-crop",
                                              juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                                                  + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                              "+repage", options.output.getFullPathName() };
            if (! grab.start (command) || ! grab.waitForProcessToFinish (30000) || grab.getExitCode() != 0
                || ! options.output.existsAsFile())
                error = "the screen grab (ImageMagick import) failed";
        }

        editor->removeFromDesktop();
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        plugin->setPlayHead (nullptr);
        plugin->releaseResources();
        return error;
    }
} // namespace

juce::String parseSnapshotArguments (const juce::StringArray& arguments, SnapshotOptions& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    bool hasOutput = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // Advances the loop's own index, so the value is not read again as an argument: for
        // "--size 900x480" at index 0 it moves to 1 and the loop continues at 2. After the last
        // argument it gives an empty string, which each option refuses.
        const auto value = [&] { return i + 1 < arguments.size() ? arguments[++i] : juce::String(); };

        if (argument == "--in-process")
            options.inProcess = true;
        else if (argument == "--size")
        {
            if (! parseSize (value(), options.width, options.height))
                return "--size takes WIDTHxHEIGHT, for example 900x480";
        }
        else if (argument == "--out")
        {
            const auto path = value();
            if (path.isEmpty())
                return "--out takes a file name";
            options.output = cwd.getChildFile (path);
            hasOutput = true;
        }
        else if (argument == "--take")
        {
            const auto path = value();
            if (path.isEmpty())
                return "--take takes a WAV or AIFF file";
            options.take = cwd.getChildFile (path);
        }
        else if (argument == "--state")
        {
            const auto path = value();
            if (path.isEmpty())
                return "--state takes a file the host tool's capture wrote";
            options.state = cwd.getChildFile (path);
        }
        else if (argument == "--live")
        {
            const auto path = value();
            if (path.isEmpty())
                return "--live takes a WAV or AIFF stem";
            options.liveStem = cwd.getChildFile (path);
        }
        else if (argument == "--position")
        {
            const auto text = value();
            // Allowing only digits and a point rules out signs and exponents: "1.5" passes, "-2"
            // and "1e3" do not.
            if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.getDoubleValue() < 0.0)
                return "--position takes seconds, 0 or more";
            options.positionSeconds = text.getDoubleValue();
        }
        else if (argument.startsWith ("--"))
            return "unknown option " + argument;
        else if (options.bundle == juce::File())
            options.bundle = cwd.getChildFile (argument);
        else
            return "more than one plug-in bundle given";
    }

    // Combinations are checked after the loop, so the order of the arguments does not matter.
    if (! hasOutput)
        return "--out is missing";
    if (! options.inProcess && options.bundle == juce::File())
        return "give a plug-in bundle, or --in-process";
    if (options.state != juce::File() && (options.inProcess || options.take != juce::File()))
        return "--state is for a plug-in bundle, without --take";
    if (options.liveStem != juce::File() && (options.inProcess || options.take != juce::File() || options.state != juce::File()))
        return "--live is for a plug-in bundle, without --take or --state";
    return {};
}

// Expects options that parseSnapshotArguments accepted, as the combinations are not checked again:
// given both a take and a state, the hosted path would use the take and ignore the state.
juce::String takeEditorSnapshot (const SnapshotOptions& options)
{
    return options.inProcess ? snapshotInProcess (options) : snapshotHosted (options);
}
} // namespace vesperine::host
