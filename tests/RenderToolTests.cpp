/*
 * Tests the command-line renderer from its arguments to the files it writes. Synthetic takes go
 * through captureAndRender, and the swell is compared sample for sample with that of a processor
 * driven block by block. Arguments, parameter values, presets and bar alignment are also tested on
 * their own with small inputs, while runRenderTool is run whole and judged by its exit code, its
 * two output streams and its files. Calls that parse, load or render return an error text that is
 * empty on success, hence the many comparisons with "". Tests that write files do so in a
 * temporary folder.
 */
#include "EngineCopies.h"
#include "PixelProbes.h"
#include "TakeFixtures.h"
#include "TemporaryFolder.h"
#include "render/AlignedExport.h"
#include "render/SwellRenderTool.h"

#include "host/PluginHost.h"
#include "processor/VesperineAudioProcessor.h"
#include "views/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace vesperine::render;

namespace
{
// The StringArray makes its own copies, so callers can pass toRawUTF8() of a temporary String: the
// pointer has to last only until the full expression ends.
juce::StringArray argumentsOf (std::initializer_list<const char*> arguments)
{
    juce::StringArray result;
    for (auto* argument : arguments)
        result.add (argument);
    return result;
}

// A quiet floor, then a word-like burst that ends the capture by itself.
Take makeSpokenTake (int channels, double wordSec = 0.8)
{
    TakeBuilder builder (48000.0, 3.0, channels);
    // The second, weaker tone starts 0.1 s after the first, so the onset is that of the first tone
    // at wordSec. The noise goes on to the end of the 3 s take and gives the capture its quiet
    // stretch after the word.
    builder.noise (0.002f).tone (wordSec, 0.6, 220.0, 0.4f).tone (wordSec + 0.1, 0.3, 660.0, 0.1f);
    Take take;
    take.audio = builder.buffer();
    take.sampleRate = builder.rate();
    return take;
}

// Steady noise with no burst in it, for the run that has to report that no word was detected.
Take makeNoiseTake()
{
    TakeBuilder builder (48000.0, 2.0, 1);
    builder.noise (0.01f);
    return { builder.buffer(), builder.rate() };
}

// Cuts a buffer down to its valid part, since an installed swell may sit in a larger one. The
// length must not exceed the samples in audio; a length of zero gives an empty buffer with the
// same channels.
juce::AudioBuffer<float> firstSamples (const juce::AudioBuffer<float>& audio, int length)
{
    juce::AudioBuffer<float> head (audio.getNumChannels(), length);
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        head.copyFrom (channel, 0, audio, channel, 0, length);
    return head;
}

// What the renderer does, written out plainly: the reference its output must match.
juce::AudioBuffer<float> swellFromDirectDrive (const Take& take, double positionSeconds,
                                               const std::vector<ParameterAssignment>& settings)
{
    VesperineAudioProcessor processor;
    for (const auto& setting : settings)
    {
        auto* parameter = processor.parameters.getParameter (setting.id);
        // The host interface takes values from 0 to 1, so the plain value is converted first. Text
        // is read as a number, which means a choice has to be given by its index: "2" works, while
        // "Hall" would be read as 0.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value.getFloatValue()));
    }

    const int channels = take.audio.getNumChannels();
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The bus layout comes before prepareToPlay, so that the processor is prepared for the take's
    // own channel count, mono or stereo.
    EXPECT_TRUE (processor.setBusesLayout (layout));

    vesperine::host::ScriptedPlayHead playHead;
    // Rounded to the nearest sample: a position of 2.0 s at 48 kHz puts the first block at
    // timeline sample 96000.
    playHead.timeInSamples = std::llround (positionSeconds * take.sampleRate);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (take.sampleRate, 512);
    processor.prepareToPlay (take.sampleRate, 512);
    // Posted after the processor is prepared and before the first block, so that the capture can
    // begin with the take's first sample.
    processor.engine.postCommand (EngineCommand::startCapture);

    juce::MidiBuffer midi;
    // Plays 512 samples from start and fills up with silence once the take runs out. A take of
    // 144000 samples has 128 left at 143872, so that block ends with 384 zeros; later blocks are
    // entirely silent because count is limited to 0.
    const auto playBlock = [&] (int start)
    {
        juce::AudioBuffer<float> block (channels, 512);
        block.clear();
        const int count = juce::jlimit (0, 512, take.audio.getNumSamples() - start);
        for (int channel = 0; channel < channels && count > 0; ++channel)
            block.copyFrom (channel, 0, take.audio, channel, start, count);
        processor.processBlock (block, midi);
        // Moved on after processBlock, so that a block sees the time of its own first sample, and
        // by the full 512 even when the block was padded.
        playHead.timeInSamples += 512;
    };

    int start = 0;
    // The recording flag is read only after a block has been played, because the start command was
    // merely posted before. The limit of 480000 samples ends the loop after 938 blocks if the
    // capture never stops.
    do
    {
        playBlock (start);
        start += 512;
    } while (processor.engine.snapshot().recording && start < 10 * 48000);
    // One more block after the recording has ended. The swell is read straight after it, without
    // waiting for a worker, so the offline render has to be complete by then.
    playBlock (start);
    // The play head is destroyed before the processor, as it was declared later, so the processor
    // must let go of the pointer first.
    processor.setPlayHead (nullptr);

    return firstSamples (installedSwellOf (processor.engine), processor.engine.snapshot().swellLength);
}

// A temporary folder that takes files for the renderer.
class RenderFolder : public TemporaryFolder
{
public:
    RenderFolder() : TemporaryFolder ("vesperine-render-tests-") {}

    juce::File writeTake (const char* name, const Take& take) const
    {
        const auto result = file (name);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_EQ (writeWav24 (result, take.audio, take.sampleRate), "");
        return result;
    }
};

// Returns an empty buffer and leaves bitsPerSample unchanged if the file can't be read;
// expectSameAudio then fails on the channel count.
juce::AudioBuffer<float> readWav (const juce::File& file, int& bitsPerSample)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the last argument has the stream deleted if
    // no reader can be made, so it doesn't leak in either case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    bitsPerSample = (int) reader->bitsPerSample;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The shape is compared first, because the loop indexes both buffers by the size of actual. A
// tolerance of 0 demands identical samples; comparisons with written files allow for the 24-bit
// rounding.
void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, float tolerance)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    float worst = 0.0f;
    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (actual.getSample (channel, i) - expected.getSample (channel, i)));
    EXPECT_LE (worst, tolerance);
}
} // namespace

//==============================================================================
TEST (RenderToolArguments, BadCommandLinesSayWhy)
{
    const struct
    {
        juce::StringArray arguments;
        // Just the start of the error is compared, so the parser may add detail such as the value
        // it was given.
        const char* message;
    } cases[] = {
        { {}, "no input file given" },
        { argumentsOf ({ "a.wav", "b.wav" }), "more than one input file: 'b.wav'" },
        { argumentsOf ({ "a.wav", "--position" }), "--position needs a value" },
        { argumentsOf ({ "a.wav", "--position", "-0.5" }), "--position must be a number of seconds" },
        { argumentsOf ({ "a.wav", "--position", "4s" }), "--position must be a number of seconds" },
        { argumentsOf ({ "a.wav", "--set", "swellMs" }), "--set expects ID=VALUE, got 'swellMs'" },
        { argumentsOf ({ "a.wav", "--set", "=5" }), "--set expects ID=VALUE" },
        { argumentsOf ({ "a.wav", "--bpm", "0" }), "--bpm must be a tempo" },
        { argumentsOf ({ "a.wav", "--time-signature", "4/3" }), "--time-signature expects N/D" },
        { argumentsOf ({ "a.wav", "--time-signature", "four" }), "--time-signature expects N/D" },
        { argumentsOf ({ "a.wav", "--louder", "1" }), "unknown option --louder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        RenderOptions options;
        // The parser is called a second time only to print its answer when the check fails.
        EXPECT_TRUE (parseArguments (c.arguments, options).startsWith (c.message))
            << parseArguments (c.arguments, options);
    }
}

TEST (RenderToolArguments, ReadsEveryOptionAndPutsTheOutputNextToTheInput)
{
    // An absolute path as the system spells it ("Z:\takes\..." under Wine).
    const auto fileAt = [] (const char* path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };
    RenderOptions options;
    // Mixes "--name value" with "--name=value". In "--set=reverbType=Swell + Word" the first
    // equals sign ends the option and the next one ends the id. The value isn't one of the choices
    // for reverbType, and it still passes: values are checked later, when they are set on a
    // processor.
    ASSERT_EQ (parseArguments (argumentsOf ({ "/takes/vocal.take.wav", "--position", "4.5", "--set", "swellMs=2000",
                                              "--set=reverbType=Swell + Word", "--bpm=96", "--time-signature", "6/8",
                                              "--preset", "/presets/p.xml" }),
                               options),
               "");
    EXPECT_EQ (options.input, fileAt ("/takes/vocal.take.wav"));
    // Only the last extension is removed, so "vocal.take.wav" gives the prefix "vocal.take".
    EXPECT_EQ (options.outputPrefix, fileAt ("/takes/vocal.take"));
    EXPECT_DOUBLE_EQ (options.timeline.positionSeconds, 4.5);
    EXPECT_DOUBLE_EQ (options.timeline.bpm, 96.0);
    EXPECT_EQ (options.timeline.timeSigNumerator, 6);
    EXPECT_EQ (options.timeline.timeSigDenominator, 8);
    EXPECT_EQ (options.preset, fileAt ("/presets/p.xml"));
    ASSERT_EQ (options.assignments.size(), 2u);
    EXPECT_EQ (options.assignments[1].id, "reverbType");
    EXPECT_EQ (options.assignments[1].value, "Swell + Word");

    ASSERT_EQ (parseArguments (argumentsOf ({ "/takes/a.wav", "--output", "/out/x", "--help" }), options), "");
    EXPECT_TRUE (options.showHelp);
    ASSERT_EQ (parseArguments (argumentsOf ({ "/takes/a.wav", "--output", "/out/x" }), options), "");
    // A given --output takes the place of the prefix that would otherwise come from the input's
    // name.
    EXPECT_EQ (options.outputPrefix, fileAt ("/out/x"));
}

TEST (RenderToolArguments, VersionAndHelpGoToStandardOutput)
{
    for (const auto* option : { "--version", "--help" })
    {
        SCOPED_TRACE (option);
        std::ostringstream out, err;
        // Both options work without an input file, which would otherwise be an error, and end with
        // exit code 0.
        EXPECT_EQ (runRenderTool (argumentsOf ({ option }), out, err), 0);
        EXPECT_EQ (err.str(), "");
        if (juce::String (option) == "--version")
            EXPECT_EQ (out.str(), "vesperine-render " VESPERINE_VERSION "\n");
        else
            EXPECT_TRUE (juce::String (out.str()).startsWith ("usage: vesperine-render INPUT"));
    }
}

TEST (RenderToolParameters, ValuesAreReadByKindAndCheckedAgainstTheRange)
{
    VesperineAudioProcessor processor;
    const struct
    {
        const char* id;
        const char* text;
        float expected; // NaN: an error starting with message
        // For a row that expects NaN, the start of the error text; the other rows must give no
        // error at all.
        const char* message;
    } cases[] = {
        { "reverbType", "Hall", 2.0f, "" },
        { "reverbType", " cathedral ", 5.0f, "" },
        { "reverbType", "4", 4.0f, "" },
        { "reverbType", "2.0", 2.0f, "" }, // presets store choices as real values
        { "reverbType", "6", NAN, "reverbType must be an index from 0 to 5 or one of Plate, Room, Hall" },
        { "reverbType", "1.5", NAN, "reverbType must be an index" },
        { "reverbType", "Hal", NAN, "reverbType must be an index" },
        { "swellNote", "1/8", 3.0f, "" },
        { "lowCutSlope", "18 dB/Oct", 2.0f, "" },
        { "mode", "Swell Only", 1.0f, "" },
        { "lowCutOn", "on", 1.0f, "" },
        { "highCutOn", "0", 0.0f, "" },
        { "highCutOn", "TRUE", 1.0f, "" },
        { "lowCutOn", "maybe", NAN, "lowCutOn must be on or off" },
        { "swellMs", "2000", 2000.0f, "" },
        { "gapMs", "-500", -500.0f, "" },
        { "decaySec", "0.1", 0.1f, "" },
        { "swellMs", "12001", NAN, "swellMs must be between 50 and 12000 ms, got 12001" },
        { "gapMs", "-501", NAN, "gapMs must be between -500 and 200 ms" },
        { "swellMs", "long", NAN, "swellMs must be a number between 50 and 12000" },
        { "swellMs", "", NAN, "swellMs must be a number" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        // No row expects -1, so a parser that returned success without writing the value would be
        // caught.
        float value = -1.0f;
        // For a choice the result is its index, whether the text holds a name or a number, and
        // case and outer spaces don't matter: " cathedral " gives 5. A number out of range is
        // refused and not clamped, so 12001 ms is an error.
        const auto error = parseParameterValue (*processor.parameters.getParameter (c.id), c.text, value);
        // NaN compares unequal to everything, itself included, so the marker has to be recognised
        // with isnan.
        if (std::isnan (c.expected))
            EXPECT_TRUE (error.startsWith (c.message)) << error;
        else
        {
            EXPECT_EQ (error, "");
            EXPECT_FLOAT_EQ (value, c.expected);
        }
    }
}

TEST (RenderToolParameters, SetsThroughTheParameterObjectAndRefusesUnknownIds)
{
    VesperineAudioProcessor processor;
    EXPECT_EQ (setParameter (processor.parameters, { "swellMs", "2000" }), "");
    EXPECT_EQ (setParameter (processor.parameters, { "reverbType", "Space" }), "");
    // The raw value is in the parameter's own unit or index, not the 0 to 1 that a host uses, so
    // 2000 ms reads back as 2000.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("swellMs")->load(), 2000.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("reverbType")->load(), 4.0f);

    EXPECT_EQ (setParameter (processor.parameters, { "swellLength", "2000" }),
               "unknown parameter 'swellLength' (--help lists them)");
    EXPECT_NE (setParameter (processor.parameters, { "decaySec", "11" }), "");
    // The refused 11 must leave the parameter untouched; 2.0 is its initial value, as nothing in
    // this test has set it.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("decaySec")->load(), 2.0f);
}

TEST (RenderToolPreset, ReadsParamChildrenAndRefusesOtherFiles)
{
    RenderFolder folder;
    const auto write = [&folder] (const char* name, const char* text)
    {
        const auto file = folder.file (name);
        file.replaceWithText (text);
        return file;
    };

    std::vector<ParameterAssignment> assignments;
    // The CAPTURE element stands for the other children a preset can have: it has to be skipped
    // without an error, which leaves two assignments.
    const auto good = write ("good.xml", "<?xml version=\"1.0\"?><PARAMETERS><PARAM id=\"swellMs\" value=\"800.0\"/>"
                                         "<PARAM id=\"reverbType\" value=\"2.0\"/><CAPTURE/></PARAMETERS>");
    ASSERT_EQ (readPreset (good, assignments), "");
    ASSERT_EQ (assignments.size(), 2u);
    EXPECT_EQ (assignments[0].id, "swellMs");
    // The text is passed on as written, decimal point included; it becomes a number only when the
    // parameter is set.
    EXPECT_EQ (assignments[0].value, "800.0");

    // One row for each way a preset is refused: missing, not XML, wrong root element, a PARAM
    // lacking an attribute, and no PARAM at all.
    const struct
    {
        juce::File file;
        const char* message;
    } bad[] = {
        { folder.file ("missing.xml"), "no preset file at " },
        { write ("text.xml", "swellMs=800"), "preset text.xml is not readable XML" },
        { write ("root.xml", "<PRESET><PARAM id=\"swellMs\" value=\"800\"/></PRESET>"),
          "preset root.xml has the root element <PRESET>, not <PARAMETERS>" },
        { write ("novalue.xml", "<PARAMETERS><PARAM id=\"swellMs\"/></PARAMETERS>"),
          "preset novalue.xml has a PARAM without \"id\" or \"value\"" },
        { write ("empty.xml", "<PARAMETERS/>"), "preset empty.xml holds no PARAM elements" },
    };
    for (const auto& c : bad)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_TRUE (readPreset (c.file, assignments).startsWith (c.message)) << readPreset (c.file, assignments);
    }
}

//==============================================================================
TEST (RenderToolRun, GivesTheSameSwellAsDrivingTheProcessorDirectly)
{
    // Values are numbers even for the choice and the switch, because swellFromDirectDrive reads
    // them with getFloatValue.
    const std::vector<ParameterAssignment> settings = { { "swellMs", "900" },
                                                        { "reverbType", "2" },
                                                        { "lowCutOn", "1" },
                                                        { "gapMs", "-40" } };
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto take = makeSpokenTake (channels);

        VesperineAudioProcessor processor;
        for (const auto& setting : settings)
            ASSERT_EQ (setParameter (processor.parameters, setting), "");
        SwellRun run;
        ASSERT_EQ (captureAndRender (processor, take, { 2.0 }, run), "");

        EXPECT_TRUE (run.wordDetected);
        EXPECT_EQ (run.startTL, 96000);
        // Detection may miss the true start by 10 ms, or 480 samples, either way. The checks after
        // this one use the position actually found, so they stay exact.
        EXPECT_NEAR (run.onsetPosition, 0.8 * 48000, 0.01 * 48000);
        EXPECT_EQ (run.wordPosition, run.onsetPosition);
        EXPECT_EQ (run.swellLength(), 900 * 48);
        EXPECT_DOUBLE_EQ (run.swellStartSeconds, double (run.swellStartSample()) / 48000.0);
        // The swell ends at the word minus the gap, and a gap of -40 ms moves that end 1920
        // samples into the word. With the word at 38400 the start is 96000 + 38400 + 1920 - 43200
        // = 93120, or 1.94 s.
        EXPECT_EQ (run.swellStartSample(), 96000 + run.wordPosition + 40 * 48 - 900 * 48);
        ASSERT_GT (run.takeLength(), run.wordPosition);
        expectSameAudio (run.take, firstSamples (take.audio, run.takeLength()), 0.0f);

        // Tolerance 0: the tool's path and the hand-driven one must give identical samples, not
        // just similar ones.
        expectSameAudio (run.swell, swellFromDirectDrive (take, 2.0, settings), 0.0f);
        // Two silent swells would pass the comparison above, so some level is required too.
        EXPECT_GT (run.swell.getMagnitude (0, run.swellLength()), 0.01f);
    }
}

TEST (RenderToolRun, WritesTheSwellTheAlignedFileAndThePicture)
{
    RenderFolder folder;
    const auto input = folder.writeTake ("take.wav", makeSpokenTake (1));
    std::ostringstream out, err;
    // The word lands at 7.3 s; a 1 s swell starts at 6.3 s, in bar 4, so the file starts at bar 3.
    const int code = runRenderTool (
        argumentsOf ({ input.getFullPathName().toRawUTF8(), "--position", "6.5", "--set", "swellMs=1000", "--set",
                       "swellGainDb=-6", "--output", folder.file ("result").getFullPathName().toRawUTF8() }),
        out, err);
    // The error text is printed here because a failed run would make the later checks on the
    // output files meaningless.
    ASSERT_EQ (code, 0) << err.str();
    EXPECT_EQ (err.str(), "");
    EXPECT_NE (out.str().find ("Drop at:   bar 3 (4.000 s)"), std::string::npos) << out.str();
    EXPECT_NE (out.str().find ("Swell:     1.000 s (48000 samples)"), std::string::npos) << out.str();

    Take take;
    // The take is read back from the written file and not built again, so it carries the same
    // 24-bit rounding as the audio the tool received.
    ASSERT_EQ (loadTake (input, take), "");
    VesperineAudioProcessor processor;
    ASSERT_EQ (setParameter (processor.parameters, { "swellMs", "1000" }), "");
    ASSERT_EQ (setParameter (processor.parameters, { "swellGainDb", "-6" }), "");
    SwellRun run;
    ASSERT_EQ (captureAndRender (processor, take, { 6.5 }, run), "");
    AlignedExport exported;
    ASSERT_TRUE (makeAlignedExport (run, exported));
    EXPECT_EQ (exported.barNumber, 3);
    EXPECT_EQ (exported.timelineStart, 4 * 48000);

    // One step of a 24-bit sample, 1 / 2^23, which is as far as rounding on the way to the file
    // may move a value.
    const float quantum = 1.0f / 8388608.0f;
    int bits = 0;
    juce::AudioBuffer<float> expectedSwell (run.swell);
    // The swell in a run is kept without its gain, while the written file has it applied: -6 dB is
    // a factor of about 0.5. The aligned export already includes it.
    expectedSwell.applyGain (run.swellGain);
    expectSameAudio (readWav (folder.file ("result_swell.wav"), bits), expectedSwell, quantum);
    EXPECT_EQ (bits, 24);
    const auto aligned = readWav (folder.file ("result_aligned.wav"), bits);
    expectSameAudio (aligned, exported.audio, quantum);
    // The word sits in the file at its timeline place counted from the bar.
    const int wordInFile = int (run.startTL + run.wordPosition - exported.timelineStart);
    // Compared 100 samples after the word's start, where the swell has ended and the take stands
    // alone. With the word at 7.3 s and the file starting at 4.0 s, that is about 3.3 s into the
    // file.
    EXPECT_NEAR (aligned.getSample (0, wordInFile + 100), take.audio.getSample (0, run.wordPosition + 100),
                 2.0f * quantum);

    const auto picture = juce::ImageFileFormat::loadFrom (folder.file ("result.png"));
    ASSERT_EQ (picture.getWidth(), 1600);
    ASSERT_EQ (picture.getHeight(), 560);

    // The window's background left of the plot; across the plot, in a row above its middle line, the
    // swell (orange) rises and ends where the loud part of the take (light grey) begins.
    const juce::Rectangle<int> background { 4, 300, 24, 40 };
    EXPECT_GT (pixels::shareWhere (picture, background, pixels::closeTo (ostrel::palette::windowBackground, 2)), 0.95)
        << pixels::colourAt (picture, background);
    const int row = 271; // 20 pixels above the middle line
    // Column -1 means that the colour hasn't been found. Scanning from left to right, lastSwell
    // ends up as the rightmost orange column, while firstLoud keeps the first light grey one.
    int swellColumns = 0, lastSwell = -1, loudColumns = 0, firstLoud = -1;
    for (int x = 0; x < picture.getWidth(); ++x)
    {
        const auto colour = picture.getPixelAt (x, row);
        if (pixels::isOrange (colour))
        {
            ++swellColumns;
            lastSwell = x;
        }
        if (pixels::isLightGrey (colour))
        {
            ++loudColumns;
            firstLoud = firstLoud < 0 ? x : firstLoud;
        }
    }
    // These minimum counts come first because the position checks below would also pass with both
    // columns still at -1, on a picture that shows neither.
    EXPECT_GT (swellColumns, 40);
    EXPECT_GT (loudColumns, 20);
    // The edges may overlap by two pixels, and the next check allows a gap of up to 15 between
    // them.
    EXPECT_LE (lastSwell, firstLoud + 2);
    EXPECT_LT (firstLoud - lastSwell, 16) << "the swell ends " << firstLoud - lastSwell << " pixels before the word";
    // The picture is kept for inspection only if something above has failed.
    if (HasFailure())
        ADD_FAILURE() << pixels::keepForLooking (picture, "render-tool");
}

TEST (RenderToolRun, FailuresAreOneLineOnStandardError)
{
    RenderFolder folder;
    const auto spoken = folder.writeTake ("spoken.wav", makeSpokenTake (1)).getFullPathName();
    const auto early = folder.writeTake ("early.wav", makeSpokenTake (1, 0.15)).getFullPathName();
    const auto noise = folder.writeTake ("noise.wav", makeNoiseTake()).getFullPathName();
    const auto notAudio = folder.file ("text.wav");
    notAudio.replaceWithText ("not audio");
    const auto foreignPreset = folder.file ("preset.xml");
    foreignPreset.replaceWithText ("<PRESET/>");
    const auto takes = folder.file ("takes.wav");
    // A folder with an audio file's name, so the refusal has to come from what it is and not from
    // its extension.
    takes.createDirectory();
    TakeBuilder threeChannels (48000.0, 1.0, 3);
    const auto three = folder.writeTake ("three.wav", { threeChannels.buffer(), 48000.0 }).getFullPathName();
    // 3 s of 24-bit mono, of which the copy kept the first second.
    const auto cut = folder.writeTake ("cut.wav", makeSpokenTake (1));
    // Two seconds of mono at three bytes a sample are 288000 bytes of the original 432000. The
    // header isn't updated, so it still promises three seconds.
    cutShort (cut, 2 * 48000 * 3);

    const struct
    {
        juce::StringArray arguments;
        // A malformed command line gives 2, and a failure while carrying out a well-formed one
        // gives 1. An unknown parameter belongs to the second kind, since ids are checked against
        // the processor and not by the argument parser.
        int code;
        juce::String message;
    } cases[] = {
        { argumentsOf ({ spoken.toRawUTF8(), "--position" }), 2, "--position needs a value" },
        { argumentsOf ({ folder.file ("none.wav").getFullPathName().toRawUTF8() }), 1, "no such file: " },
        { argumentsOf ({ takes.getFullPathName().toRawUTF8() }), 1,
          takes.getFullPathName() + " is a folder, not an audio file" },
        { argumentsOf ({ notAudio.getFullPathName().toRawUTF8() }), 1, "cannot read text.wav as WAV or AIFF audio" },
        { argumentsOf ({ three.toRawUTF8() }), 1, "three.wav has 3 channels; the renderer takes mono or stereo" },
        { argumentsOf ({ cut.getFullPathName().toRawUTF8() }), 1,
          "cut.wav is truncated: its header promises 3.00 s of audio, the file holds 1.00 s" },
        { argumentsOf ({ spoken.toRawUTF8(), "--set", "size=3" }), 1, "unknown parameter 'size'" },
        { argumentsOf ({ spoken.toRawUTF8(), "--set", "swellGainDb=13" }), 1,
          "swellGainDb must be between -24 and 12" },
        { argumentsOf ({ spoken.toRawUTF8(), "--preset", foreignPreset.getFullPathName().toRawUTF8() }), 1,
          "preset preset.xml has the root element <PRESET>" },
        { argumentsOf ({ noise.toRawUTF8(), "--position", "4" }), 1, "no word detected in noise.wav" },
        // A swell ending 200 ms before a word at 0.15 s would have to start before timeline 0.
        { argumentsOf ({ early.toRawUTF8(), "--set", "gapMs=200" }), 1, "no room for a swell before the word at 0.1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        std::ostringstream out, err;
        EXPECT_EQ (runRenderTool (c.arguments, out, err), c.code);
        EXPECT_EQ (out.str(), "");
        const auto message = juce::String (err.str());
        EXPECT_TRUE (message.startsWith ("vesperine-render: " + c.message)) << message;
        // The first line break has to be the last character, which proves both that the message is
        // one line and that the line is ended.
        EXPECT_EQ (message.indexOfChar ('\n'), message.length() - 1) << message;
    }
    // The runs on spoken.wav all failed, so no swell may have been left at the default place next
    // to the input.
    EXPECT_FALSE (folder.file ("spoken_swell.wav").exists());
}

//==============================================================================
namespace
{
// A take at 1 kHz starting at 7.0 s: a constant 0.25 with the word at 0.8 s and a 0.5 s swell of 1.0.
SwellRun makeConstantRun()
{
    SwellRun run;
    // At 1 kHz a sample is a millisecond, so the expected positions can be worked out by hand.
    run.sampleRate = 1000.0;
    run.startTL = 7000;
    run.take.setSize (1, 2000);
    juce::FloatVectorOperations::fill (run.take.getWritePointer (0), 0.25f, 2000);
    run.wordPosition = run.onsetPosition = 800;
    run.swell.setSize (1, 500);
    juce::FloatVectorOperations::fill (run.swell.getWritePointer (0), 1.0f, 500);
    // The swell's samples are 1.0, so it adds 0.5 to the export. With the take's 0.25 that gives
    // 0.75 where both sound, and each mixture can be told by its value.
    run.swellGain = 0.5f;
    return run;
}
} // namespace

TEST (RenderToolExport, StartsOnTheBarBeforeTheSwellsBar)
{
    auto run = makeConstantRun();
    AlignedExport exported;
    ASSERT_TRUE (makeAlignedExport (run, exported));

    // 2 s bars: the swell starts at 7.3 s in bar 4, so the file starts at 4.0 s with 3.3 s of silence.
    EXPECT_EQ (exported.barNumber, 3);
    // The swell starts at 7000 + 800 - 500 = 7300. Bars are 2000 samples long, so its own bar
    // starts at 6000 and the one before it at 4000.
    EXPECT_EQ (exported.timelineStart, 4000);
    ASSERT_EQ (exported.audio.getNumSamples(), 9000 - 4000);
    const auto* samples = exported.audio.getReadPointer (0);
    // The take itself begins at timeline 7000, which is sample 3000 here, yet the file stays
    // silent up to 3300: the part of the take before the swell is left out.
    EXPECT_EQ (exported.audio.getMagnitude (0, 0, 3300), 0.0f);
    EXPECT_FLOAT_EQ (samples[3300], 0.75f);
    // Last sample of the swell, 3300 + 500 - 1. The word starts at the next one, where the take's
    // 0.25 remains alone.
    EXPECT_FLOAT_EQ (samples[3799], 0.75f);
    EXPECT_FLOAT_EQ (samples[3800], 0.25f);
    EXPECT_FLOAT_EQ (samples[4999], 0.25f);

    run.mode = 1; // "Swell Only": the same span, silent after the swell
    ASSERT_TRUE (makeAlignedExport (run, exported));
    ASSERT_EQ (exported.audio.getNumSamples(), 5000);
    // Without the take the swell is heard at its gain alone, 1.0 times 0.5.
    EXPECT_FLOAT_EQ (exported.audio.getSample (0, 3300), 0.5f);
    EXPECT_EQ (exported.audio.getMagnitude (0, 3800, 1200), 0.0f);
}

TEST (RenderToolExport, CutsTheSwellAtTimelineZeroAndSumsAnOverlappingWord)
{
    auto run = makeConstantRun();
    run.startTL = 100;
    run.wordPosition = 200;
    // The word is at 100 + 200 = 300, so the swell ends at 400 and, being 500 long, would start at
    // -100. Its first 100 samples are dropped and not shifted, which keeps its end in place.
    run.gapSec = -0.1; // the swell runs 100 samples into the word
    AlignedExport exported;
    ASSERT_TRUE (makeAlignedExport (run, exported));

    // The swell would start at -100; the file starts at timeline 0 in bar 1 instead.
    EXPECT_EQ (exported.barNumber, 1);
    EXPECT_EQ (exported.timelineStart, 0);
    // From timeline 0 to the end of the take at 100 + 2000.
    ASSERT_EQ (exported.audio.getNumSamples(), 2100);
    EXPECT_FLOAT_EQ (exported.audio.getSample (0, 0), 0.5f);    // before the take
    EXPECT_FLOAT_EQ (exported.audio.getSample (0, 399), 0.75f); // take and swell, word included
    EXPECT_FLOAT_EQ (exported.audio.getSample (0, 400), 0.25f);

    run.bpm = 1.0e6; // bars of a fraction of a millisecond: no grid, the file starts at the swell
    ASSERT_TRUE (makeAlignedExport (run, exported));
    // -1 stands for no bar number. The length stays 2100 because the swell's start, once cut at
    // zero, is where the file began before.
    EXPECT_EQ (exported.barNumber, -1);
    EXPECT_EQ (exported.timelineStart, 0);
    EXPECT_EQ (exported.audio.getNumSamples(), 2100);

    // With an empty swell there is nothing to place, so the export has to report false rather than
    // produce a file of the take alone.
    run.swell.setSize (1, 0);
    EXPECT_FALSE (makeAlignedExport (run, exported));
}
