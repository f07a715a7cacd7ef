// The whole-stem mode of vesperine-render: phrase finding, per-phrase rendering against the
// plug-in's own capture, and the files it writes.
#include "SpokenStem.h"
#include "TakeFixtures.h"
#include "render/CaptureRun.h"
#include "render/PhraseFinder.h"
#include "render/PhraseOutputs.h"
#include "render/PhrasePicture.h"
#include "render/PhraseRender.h"
#include "render/SwellRenderTool.h"

#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

using namespace vesperine::render;
using namespace spokenStem;

namespace
{
// The plug-in's own path: the window played into a processor at its timeline place, captured and
// rendered by the engine, as the single-take mode of the tool does it.
SwellRun singleTakeRun (const juce::AudioBuffer<float>& stem, double sampleRate, int windowStart,
                        const std::map<juce::String, float>& parameters = {})
{
    // Made afresh on each call, so nothing of an earlier take can reach this one. A parameter
    // missing from the map keeps the processor's default.
    VesperineAudioProcessor processor;
    for (const auto& [id, value] : parameters)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // The map holds values in the parameter's own units, such as 120 for gapMs, while
        // setValueNotifyingHost takes 0 to 1. The id has to exist, because getParameter gives null
        // for an unknown one.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    Take take;
    take.sampleRate = sampleRate;
    // The take runs to the end of the stem or for 31 s, whichever is shorter. From 2 s into an 8 s
    // stem at 48000 Hz that is 288000 samples; the cap would be 1488000. windowStart must lie
    // inside the stem, or the length is not positive.
    const int length = juce::jmin (stem.getNumSamples() - windowStart, (int) (31.0 * sampleRate));
    take.audio.setSize (stem.getNumChannels(), length);
    for (int channel = 0; channel < stem.getNumChannels(); ++channel)
        take.audio.copyFrom (channel, 0, stem, channel, windowStart, length);

    HostTimeline timeline;
    // Starting the clock where the window starts puts the run's positions on the stem's own sample
    // scale, so a test can compare them with a phrase's positions directly.
    timeline.positionSeconds = windowStart / sampleRate;
    SwellRun run;
    // Failure comes back as text and an empty string means success. A failure is recorded but the
    // run is still returned, so the tests look at swellLength() before they compare samples.
    EXPECT_EQ (captureAndRender (processor, take, timeline, run), "");
    processor.releaseResources();
    return run;
}

// Takes the settings from a real processor, so that the phrase renderer and singleTakeRun see the
// same map through the same conversion, ranges and defaults. Settings filled in by hand could
// drift away from the plug-in's.
PhraseSettings settingsFor (const std::map<juce::String, float>& parameters)
{
    VesperineAudioProcessor processor;
    for (const auto& [id, value] : parameters)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return phraseSettingsFrom (processor.parameters, 120.0);
}

// Gives the largest absolute difference between the swells from start on and gain times the
// reference. The reference sets the length compared, so swells must hold start plus that many
// samples, and the reference needs at least as many channels. An empty reference gives 0 and would
// pass any tolerance, so the swell has to be known to be non-empty first.
float largestDifference (const juce::AudioBuffer<float>& swells, int start, const juce::AudioBuffer<float>& reference,
                         float gain)
{
    float worst = 0.0f;
    for (int channel = 0; channel < swells.getNumChannels(); ++channel)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            worst = juce::jmax (
                worst, std::abs (swells.getSample (channel, start + i) - gain * reference.getSample (channel, i)));
    return worst;
}

juce::StringArray argumentsOf (std::initializer_list<juce::String> arguments)
{
    juce::StringArray result;
    for (const auto& argument : arguments)
        result.add (argument);
    return result;
}
} // namespace

//==============================================================================
class SpokenStemPhrases : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (SpokenStemPhrases, FindsEveryPhraseAndRendersEachAsTheCaptureWould)
{
    // A count that differs from the texts means the speech could not be made. The test then skips,
    // since the checks below count on one phrase for each text.
    if (spokenPhrases().size() != std::size (phraseTexts))
        GTEST_SKIP() << "espeak-ng is not available";

    const auto [rate, channels] = GetParam();
    const auto stem = makeSpokenStem (rate, channels);
    const auto settings = settingsFor ({});
    const auto starts = findPhrases (stem.audio, stem.audio.getNumSamples(), rate, settings.render.sensitivity, 1.0);

    // Has to stop on a wrong count, because the loop pairs starts[i] with phraseStarts[i] by
    // index.
    ASSERT_EQ (starts.size(), std::size (phraseTexts));
    for (size_t i = 0; i < starts.size(); ++i)
    {
        // espeak-ng leaves a little silence before the voice.
        const double onset = starts[i].onset / rate;
        EXPECT_GE (onset, stem.phraseStarts[i]);
        EXPECT_LT (onset, stem.phraseStarts[i] + 0.2);
    }

    // One renderer serves all the phrases, while singleTakeRun builds a new processor for each.
    // The comparison below therefore also fails if something of one phrase is carried into the
    // next.
    PhraseRenderer renderer (rate, channels, settings, userImpulseFolder());
    juce::AudioBuffer<float> swells (channels, stem.audio.getNumSamples());
    swells.clear();
    std::vector<PhraseSwell> placed;
    for (const auto& start : starts)
    {
        placed.push_back (renderer.render (stem.audio, stem.audio.getNumSamples(), phraseWindowStart (start, rate)));
        renderer.addSwellTo (swells, placed.back());
    }

    // Runs after all the swells are in the shared buffer. A neighbour's swell reaching into this
    // range would show up as a difference, so the spoken phrases must be far enough apart for
    // their swells not to overlap.
    for (size_t i = 0; i < placed.size(); ++i)
    {
        SCOPED_TRACE ("phrase " + std::to_string (i + 1));
        const auto& phrase = placed[i];
        const auto run = singleTakeRun (stem.audio, rate, phrase.windowStart);
        ASSERT_GT (run.swellLength(), 0);
        // phrase.onset counts from the start of the stem and run.onsetPosition from the start of
        // the captured window, so startTL bridges the two.
        EXPECT_EQ (phrase.onset, run.startTL + run.onsetPosition);
        // An equal end here and an equal length on the next line fix the start as well, to the
        // sample.
        EXPECT_EQ (phrase.swellStart + phrase.swellLength, run.swellStartSample() + run.swellLength());
        EXPECT_EQ (phrase.swellLength, run.swellLength());
        // run.swell is held without its gain, which the renderer has already applied in its
        // buffer, so the reference is scaled here. The tolerance of 1.0e-5 is -100 dB against full
        // scale.
        EXPECT_LE (largestDifference (swells, phrase.swellStart, run.swell, run.swellGain), 1.0e-5f);
    }
}

// Three rates times two channel counts make six runs.
INSTANTIATE_TEST_SUITE_P (RatesAndChannels, SpokenStemPhrases,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0), ::testing::Values (1, 2)));

//==============================================================================
TEST (PhraseFinder, WordsCloserThanTheMinimumGapFormOnePhrase)
{
    // Words at 0.5 s, 1.3 s (0.4 s after the first ends) and 3.0 s (1.3 s after the second ends).
    TakeBuilder builder (48000.0, 4.0, 1);
    builder.noise (0.002f).tone (0.5, 0.4, 220.0, 0.4f).tone (1.3, 0.4, 330.0, 0.4f).tone (3.0, 0.4, 220.0, 0.4f);

    // The quiet stretches last 0.4 s and 1.3 s. A minimum of 1.0 s bridges the first and splits at
    // the second, giving 0.5 and 3.0. At 0.3 s both split, and at 2.0 s neither does, which leaves
    // one phrase at 0.5.
    const struct
    {
        double minGap;
        std::vector<double> onsets;
    } cases[] = {
        { 1.0, { 0.5, 3.0 } },
        { 0.3, { 0.5, 1.3, 3.0 } },
        { 2.0, { 0.5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("min gap " + std::to_string (c.minGap));
        const auto phrases = findPhrases (builder.buffer(), builder.length(), 48000.0, 0.5, c.minGap);
        ASSERT_EQ (phrases.size(), c.onsets.size());
        for (size_t i = 0; i < phrases.size(); ++i)
        {
            // 0.01 s is 480 samples at this rate, which leaves room for an onset found a little
            // off the tone's first sample.
            EXPECT_NEAR (phrases[i].onset / 48000.0, c.onsets[i], 0.01);
            EXPECT_LE (phrases[i].quietFrom, phrases[i].onset);
        }
    }
}

TEST (PhraseFinder, SilenceNoiseAndAShortClickFindNothing)
{
    TakeBuilder silence (48000.0, 3.0, 2);
    TakeBuilder noise (48000.0, 3.0, 2);
    // Steady noise at 25 times the 0.002 bed of the other stems: loudness by itself must not be
    // taken for a phrase.
    noise.noise (0.05f);
    TakeBuilder click (48000.0, 3.0, 1);
    click.noise (0.002f).tone (1.0, 0.005, 1000.0, 0.5f); // 5 ms: shorter than a word

    for (const auto* stem : { &silence, &noise, &click })
        EXPECT_TRUE (findPhrases (stem->buffer(), stem->length(), 48000.0, 0.5, 1.0).empty());
}

TEST (PhraseRender, APhraseAtTheStartGetsItsSwellCutThere)
{
    TakeBuilder builder (48000.0, 3.0, 2);
    // The second tone lies inside the first, 0.2 to 0.5 s within 0.1 to 0.7 s, so together they
    // are one word and one phrase is expected.
    builder.noise (0.002f).tone (0.1, 0.6, 220.0, 0.4f).tone (0.2, 0.3, 660.0, 0.1f);
    const auto settings = settingsFor ({});
    const auto starts = findPhrases (builder.buffer(), builder.length(), 48000.0, settings.render.sensitivity, 1.0);
    ASSERT_EQ (starts.size(), 1u);
    // With 0.1 s of stem ahead of the word, the window stops at sample 0 and does not go negative.
    EXPECT_EQ (phraseWindowStart (starts[0], 48000.0), 0);

    PhraseRenderer renderer (48000.0, 2, settings, {});
    const auto phrase = renderer.render (builder.buffer(), builder.length(), 0);
    // About 0.1 s, or 4800 samples, is free before the word, against 72000 for the full swell. The
    // front is cut to fit while the end stays exactly at the word.
    ASSERT_GT (phrase.swellLength, 0);
    EXPECT_EQ (phrase.swellStart, 0);
    EXPECT_EQ (phrase.swellStart + phrase.swellLength, phrase.word); // no Gap
    EXPECT_LT (phrase.swellLength, (int) (1.5 * 48000.0));           // shorter than the 1.5 s Swell

    // The plug-in makes the same short swell from the same capture.
    const auto run = singleTakeRun (builder.buffer(), 48000.0, 0);
    EXPECT_EQ (run.swellLength(), phrase.swellLength);
    juce::AudioBuffer<float> swells (2, builder.length());
    swells.clear();
    renderer.addSwellTo (swells, phrase);
    EXPECT_LE (largestDifference (swells, 0, run.swell, run.swellGain), 1.0e-5f);
}

TEST (PhraseRender, GapStartAndLevelPlaceAndScaleTheSwellAsThePlugInDoes)
{
    TakeBuilder builder (48000.0, 8.0, 1);
    builder.noise (0.002f).tone (2.0, 0.6, 220.0, 0.4f).tone (5.0, 0.5, 330.0, 0.3f);
    // At 48000 Hz the offset of -40 ms is 1920 samples and the gap of 120 ms is 5760, so the swell
    // ends 7680 samples before the onset. That leaves 1.84 s ahead of the first word for a swell
    // of 2.5 s, and 4.84 s ahead of the second, so both a tight and a roomy place are tried.
    const std::map<juce::String, float> parameters { { "gapMs", 120.0f },
                                                     { "offsetMs", -40.0f },
                                                     { "swellGainDb", -6.0f },
                                                     { "swellMs", 2500.0f },
                                                     { "reverbType", 2.0f } };
    const auto settings = settingsFor (parameters);
    const auto starts = findPhrases (builder.buffer(), builder.length(), 48000.0, settings.render.sensitivity, 1.0);
    ASSERT_EQ (starts.size(), 2u);

    PhraseRenderer renderer (48000.0, 1, settings, {});
    for (const auto& start : starts)
    {
        const auto phrase = renderer.render (builder.buffer(), builder.length(), phraseWindowStart (start, 48000.0));
        // The processor needs the same map as settingsFor got, otherwise the two sides would
        // render different swells.
        const auto run = singleTakeRun (builder.buffer(), 48000.0, phrase.windowStart, parameters);
        ASSERT_GT (run.swellLength(), 0);
        EXPECT_EQ (phrase.swellStart, run.swellStartSample());
        EXPECT_EQ (phrase.word - phrase.onset, -(int) std::lround (0.04 * 48000.0));
        EXPECT_EQ (phrase.swellStart + phrase.swellLength, phrase.word - (int) std::lround (0.12 * 48000.0));

        // A new buffer for each phrase keeps the other swell out of the comparison.
        juce::AudioBuffer<float> swells (1, builder.length());
        swells.clear();
        renderer.addSwellTo (swells, phrase);
        EXPECT_LE (largestDifference (swells, phrase.swellStart, run.swell, run.swellGain), 1.0e-5f);
        // peak is the level after the gain, so the reference's magnitude is scaled before the two
        // are compared.
        EXPECT_NEAR (phrase.peak, run.swellGain * run.swell.getMagnitude (0, run.swellLength()), 1.0e-6f);
    }
}

TEST (PhraseRender, OverlappingSwellsAdd)
{
    // Two words 0.7 s apart with 0.3 s minimum gap and 3 s swells: the second swell runs over the first word
    // and the end of the first swell.
    TakeBuilder builder (48000.0, 6.0, 1);
    builder.noise (0.002f).tone (2.5, 0.3, 220.0, 0.4f).tone (3.5, 0.4, 330.0, 0.3f);
    // A 3 s swell for the word at 3.5 s begins near 0.5 s, while the swell before it ends near 2.5
    // s, so they share about 2 s.
    const auto settings = settingsFor ({ { "swellMs", 3000.0f } });
    // The quiet between the words is 0.7 s, so the 1.0 s used in the other render tests would join
    // them into one phrase.
    const auto starts = findPhrases (builder.buffer(), builder.length(), 48000.0, settings.render.sensitivity, 0.3);
    ASSERT_EQ (starts.size(), 2u);

    PhraseRenderer renderer (48000.0, 1, settings, {});
    juce::AudioBuffer<float> together (1, builder.length()), expected (1, builder.length());
    together.clear();
    expected.clear();
    std::vector<PhraseSwell> placed;
    for (const auto& start : starts)
    {
        placed.push_back (renderer.render (builder.buffer(), builder.length(), phraseWindowStart (start, 48000.0)));
        renderer.addSwellTo (together, placed.back());
        // The same swell goes a second time into an empty buffer to get its part alone, which
        // counts on addSwellTo leaving the rendered swell unchanged.
        juce::AudioBuffer<float> alone (1, builder.length());
        alone.clear();
        renderer.addSwellTo (alone, placed.back());
        expected.addFrom (0, 0, alone, 0, 0, builder.length());
    }
    // Without an overlap the sums would agree even if addSwellTo overwrote the buffer where it
    // should add.
    ASSERT_LT (placed[1].swellStart, placed[0].swellStart + placed[0].swellLength);
    EXPECT_LE (largestDifference (together, 0, expected, 1.0f), 1.0e-7f);
    // Two silent buffers would match too, so a sample inside the overlap has to be non-zero.
    EXPECT_GT (std::abs (together.getSample (0, placed[1].swellStart + 10)), 0.0f);
}

//==============================================================================
TEST (PhraseTool, ReadsTheWholeStemOptions)
{
    RenderOptions options;
    ASSERT_EQ (parseArguments (argumentsOf ({ "--phrases", "vocal.wav", "--output", "out/song", "--min-gap", "0.5",
                                              "--float", "--quiet", "--set", "gapMs=10" }),
                               options),
               "");
    EXPECT_TRUE (options.phrases);
    EXPECT_EQ (options.input.getFileName(), "vocal.wav");
    EXPECT_EQ (options.outputPrefix.getFileName(), "song");
    EXPECT_DOUBLE_EQ (options.minGapSec, 0.5);
    EXPECT_TRUE (options.floatOutput);
    EXPECT_TRUE (options.quiet);

    // options still holds 0.5, float and quiet from the first parse, so parseArguments must put
    // the defaults back itself.
    ASSERT_EQ (parseArguments (argumentsOf ({ "--phrases", "vocal.wav" }), options), "");
    EXPECT_DOUBLE_EQ (options.minGapSec, 1.0);
    EXPECT_FALSE (options.floatOutput || options.quiet);

    EXPECT_TRUE (parseArguments (argumentsOf ({ "--phrases", "v.wav", "--min-gap", "-1" }), options)
                     .startsWith ("--min-gap must be a number of seconds"));
    EXPECT_TRUE (parseArguments (argumentsOf ({ "v.wav", "--float" }), options).contains ("--phrases STEM"));
    EXPECT_TRUE (parseArguments (argumentsOf ({ "--phrases", "v.wav", "--position", "3" }), options)
                     .startsWith ("--position does not apply to --phrases"));
    EXPECT_TRUE (usageText().contains ("--min-gap SECONDS"));
}

TEST (PhraseTool, WritesSwellsMixTableAndPicture)
{
    TemporaryFolder folder;
    TakeBuilder builder (44100.0, 9.0, 2);
    builder.noise (0.002f).tone (1.0, 0.6, 220.0, 0.4f).tone (4.0, 0.6, 330.0, 0.4f).tone (7.0, 0.6, 220.0, 0.3f);
    const auto stemFile = folder.file ("vocal.wav");
    ASSERT_EQ (writeWav (stemFile, builder.buffer(), { 44100.0, false }), "");
    // Nothing here creates the folder "out", so the tool has to. Both passes share this prefix,
    // and the float pass must replace the files of the first.
    const auto prefix = folder.file ("out").getChildFile ("song");

    for (const bool asFloat : { false, true })
    {
        SCOPED_TRACE (asFloat ? "float" : "24-bit");
        std::ostringstream out, err;
        auto arguments =
            argumentsOf ({ "--phrases", stemFile.getFullPathName(), "--output", prefix.getFullPathName() });
        if (asFloat)
            arguments.addArray ({ "--float", "--quiet" });
        // The last argument says that the output is a terminal. With --quiet the float pass must
        // print nothing even there.
        ASSERT_EQ (runRenderTool (arguments, out, err, true), 0) << err.str();

        double rate = 0.0;
        int bits = 0, mixBits = 0;
        const auto stem = readAudio (stemFile, rate, bits);
        // This overwrites the bits read from the stem, so the check below is about the swells
        // file.
        const auto swells = readAudio (prefix.getSiblingFile ("song_swells.wav"), rate, bits);
        const auto mix = readAudio (prefix.getSiblingFile ("song_with_swells.wav"), rate, mixBits);
        EXPECT_EQ (rate, 44100.0);
        EXPECT_EQ (bits, asFloat ? 32 : 24);
        EXPECT_EQ (mixBits, bits);
        ASSERT_EQ (swells.getNumChannels(), 2);
        ASSERT_EQ (swells.getNumSamples(), stem.getNumSamples());
        ASSERT_EQ (mix.getNumSamples(), stem.getNumSamples());

        float worst = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < stem.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (mix.getSample (channel, i) - stem.getSample (channel, i)
                                                     - swells.getSample (channel, i)));
        // One 24-bit step is 2^-23, about 1.2e-7, so 6.0e-7 allows about five steps for rounding
        // in the files. The float files need only cover float rounding.
        EXPECT_LE (worst, asFloat ? 1.0e-6f : 3.0e-7f * 2.0f);

        // Silent outside the swells: nothing in the last second, after the last word.
        EXPECT_EQ (swells.getMagnitude (0, stem.getNumSamples() - 44100, 44100), 0.0f);

        juce::StringArray rows;
        // trim drops the final line break, so the rows are the header and three phrases.
        rows.addLines (prefix.getSiblingFile ("song_phrases.csv").loadFileAsString().trim());
        ASSERT_EQ (rows.size(), 4);
        EXPECT_EQ (rows[0], "index,onset_s,swell_start_s,swell_end_s,length_s,peak_dbfs");
        const auto second = juce::StringArray::fromTokens (rows[2], ",", "");
        ASSERT_EQ (second.size(), 6);
        EXPECT_EQ (second[0], "2");
        EXPECT_NEAR (second[1].getDoubleValue(), 4.0, 0.01);
        EXPECT_TRUE (rows[2].contains (",1.500000,")); // the default 1.5 s swell
        EXPECT_TRUE (prefix.getSiblingFile ("song.png").existsAsFile());

        if (asFloat)
            EXPECT_EQ (err.str() + out.str(), "");
        else
        {
            EXPECT_TRUE (juce::String (err.str()).contains ("3 phrases found, rendered 3 of 3"));
            EXPECT_TRUE (juce::String (out.str()).contains ("Phrases:  3"));
        }
    }
}

TEST (PhraseTool, RefusesWithOneLineAndANonZeroExit)
{
    TemporaryFolder folder;
    TakeBuilder noise (48000.0, 3.0, 1);
    noise.noise (0.05f);
    const auto noiseFile = folder.file ("noise.wav");
    ASSERT_EQ (writeWav (noiseFile, noise.buffer(), { 48000.0, false }), "");
    const auto silenceFile = folder.file ("silence.wav");
    ASSERT_EQ (writeWav (silenceFile, TakeBuilder (48000.0, 2.0, 2).buffer(), { 48000.0, false }), "");
    const auto threeChannels = folder.file ("three.wav");
    ASSERT_EQ (writeWav (threeChannels, TakeBuilder (48000.0, 0.5, 3).buffer(), { 48000.0, false }), "");
    const auto stems = folder.file ("stems");
    stems.createDirectory();
    // 3 s of 24-bit mono, of which the copy kept half a second.
    const auto cut = folder.file ("cut.wav");
    ASSERT_EQ (writeWav (cut, noise.buffer(), { 48000.0, false }), "");
    // Takes away 2.5 s of the 3 s: 48000 * 5 / 2 * 3 is 360000 bytes at three bytes a sample. Of
    // 432000 bytes of audio 72000 remain, the 0.50 s in the message, while the header still
    // declares 3.00 s.
    cutShort (cut, 48000 * 5 / 2 * 3);

    // Just over 20 minutes at the lowest accepted rate, 8-bit.
    const auto longFile = folder.file ("long.wav");
    {
        juce::WavAudioFormat wav;
        // The writer owns the stream once it is made. Leaving this block destroys it, which
        // completes the header and closes the file before the tool reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (longFile), 8000.0, juce::AudioChannelSet::mono(), 8, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> quiet (1, 8000);
        quiet.clear();
        // 1201 seconds are 20.02 minutes, over the limit although the message rounds them to 20.0.
        for (int second = 0; second < 20 * 60 + 1; ++second)
            writer->writeFromAudioSampleBuffer (quiet, 0, 8000);
    }

    // message is the start of the expected line, so "no such file: " may be followed by the path.
    const struct
    {
        juce::File file;
        juce::String message;
    } cases[] = {
        { noiseFile, "no phrase found in noise.wav" },
        { silenceFile, "no phrase found in silence.wav" },
        { threeChannels, "three.wav has 3 channels; the renderer takes mono or stereo" },
        { longFile, "long.wav is 20.0 minutes long; stems of up to 20 minutes are accepted" },
        { folder.file ("none.wav"), "no such file: " },
        { stems, stems.getFullPathName() + " is a folder, not an audio file" },
        { cut, "cut.wav is truncated: its header promises 3.00 s of audio, the file holds 0.50 s" },
    };

    for (const auto& c : cases)
        for (const bool onTerminal : { true, false })
        {
            SCOPED_TRACE (c.file.getFileName() + (onTerminal ? " on a terminal" : " into a file"));
            std::ostringstream out, err;
            EXPECT_EQ (runRenderTool (argumentsOf ({ "--phrases", c.file.getFullPathName(), "--output",
                                                     folder.file ("song").getFullPathName() }),
                                      out, err, onTerminal),
                       1);
            EXPECT_EQ (out.str(), "");
            // On a terminal the progress line is wiped before the error; a log file gets no progress.
            auto message = juce::String (err.str());
            // Without a carriage return, fromLastOccurrenceOf gives back the whole text, so a
            // refusal that comes before any progress is checked too.
            if (onTerminal)
                message = message.fromLastOccurrenceOf ("\r", false, false);
            else
                EXPECT_FALSE (message.containsChar ('\r')) << message;
            EXPECT_TRUE (message.startsWith ("vesperine-render: " + c.message)) << message;
            // The first line break must be the last character, which rules out both a second line
            // and a missing break at the end.
            EXPECT_EQ (message.indexOfChar ('\n'), message.length() - 1) << message;
        }
    EXPECT_FALSE (folder.file ("song_swells.wav").exists());
}

TEST (PhrasePicture, LongStemsWrapIntoRowsOfThirtySeconds)
{
    // A stem shorter than 30 s gets one row as long as itself, with no empty stretch at its end.
    EXPECT_EQ (phrasePictureLayout (12.0).rows, 1);
    EXPECT_DOUBLE_EQ (phrasePictureLayout (12.0).rowSeconds, 12.0);
    EXPECT_EQ (phrasePictureLayout (240.0).rows, 8);
    // 240 s fill eight rows exactly; one second more opens a ninth, as the count rounds up.
    EXPECT_EQ (phrasePictureLayout (241.0).rows, 9);
    EXPECT_DOUBLE_EQ (phrasePictureLayout (241.0).rowSeconds, 30.0);
    EXPECT_GT (phrasePictureLayout (240.0).height, 8 * 100);
}
