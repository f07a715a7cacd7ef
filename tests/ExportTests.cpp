/*
 * Checks the path from a take and swell in the engine to a WAV file on disk, and from a mouse drag
 * or menu choice to the system call that receives that file. ExportFixture places known signals
 * straight into the engine, so no capture or render has to run, and expectedFile works out the
 * same result from timeline positions for comparison. Smaller tests take the steps singly: the
 * file name, bar alignment, assembly into a given buffer and the writer. Two tests export beside
 * another thread that uses the callback lock. The button tests replace the system calls with
 * recorders and decide themselves when a drag ends.
 */
#include "EngineTestSeam.h"
// The "Drag & Drop" export: the WAV file read back sample for sample, its name, the drag gesture
// and the right-click fallbacks.
#include "BoundedWait.h"
#include "EngineTestHarness.h"
#include "ViewTestSupport.h"
#include "editor/DragExportButton.h"
#include "export/ExportFile.h"
#include "export/WavWriter.h"
#include "processor/VesperineAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr juce::int64 fixedMillis = 0x18f00abc123; // stamp "abc123"
constexpr float quantisation = 2.0f / 8388608.0f;  // two steps of a 24-bit sample

// Rounds to the nearest sample in 64 bits, wide enough for timeline positions. Negative times
// round the same way, so a gap of -0.2 s is exactly -9600.
int64_t samplesAt (double seconds)
{
    return (int64_t) std::llround (seconds * rate);
}

// A sine whose pitch and phase differ by channel, so swapped channels or a shifted start show up
// in the comparison. Its peak of 0.35 and the swell's 0.4 add up to at most 0.75, below full
// scale, so the sum is not clipped in the file.
float takeValue (int channel, int64_t i)
{
    return 0.35f * (float) std::sin (0.0021 * (double) i * (channel + 1) + 0.3 * channel);
}

// A sine under a straight ramp from 0 towards 0.4, which also makes a swell cut at the wrong end
// stand out. The length is a divisor and must not be 0.
float swellValue (int channel, int64_t j, int64_t length)
{
    return 0.4f * (float) j / (float) length * (float) std::sin (0.013 * (double) j + 0.7 * channel);
}

struct ExportCase
{
    const char* name;
    int channels;
    // Seconds: the take's length, its start on the timeline, the word counted from the take's
    // start, the swell's length, and the gap from the swell's end to the word. A negative gap lets
    // the swell run past the word's start.
    double takeSec, startSec, wordSec, swellSec, gapSec;
    // 0 puts the take and the swell in the file, 1 the swell alone.
    int mode;
    float gain;
    double bpm;
    // What the file must be: where it starts on the timeline and how its name begins.
    double fileStartSec;
    const char* namePrefix;
};

// 120 BPM in 4/4 has 2 s bars; 30000 BPM has bars of 0.008 s, too short for a grid.
const ExportCase exportCases[] = {
    // The swell starts at 7.3 s: the file starts at bar 3 (4.0 s) with 3.3 s of silence; the take
    // before the swell (6.0 s to 7.3 s) is left out.
    { "BarThreeAtFourSeconds", 2, 4.0, 6.0, 2.0, 0.7, 0.0, 0, 1.0f, 120.0, 4.0, "Vesperine_Bar3_at_4p00s_abc123.wav" },
    // The swell would begin at -0.9 s: it is cut at timeline 0, the word stays at 0.7 s.
    { "SwellCutAtTimelineZero", 2, 3.0, 0.2, 0.5, 1.5, 0.1, 0, 1.0f, 120.0, 0.0, "Vesperine_Bar1_at_0p00s_abc123.wav" },
    // A swell in the first bar: the file starts at timeline 0.
    { "FirstBar", 2, 3.0, 1.0, 1.0, 0.5, 0.0, 0, 1.0f, 120.0, 0.0, "Vesperine_Bar1_at_0p00s_abc123.wav" },
    // Swell only: the swell, then silence to the end of the take.
    { "SwellOnly", 2, 3.0, 0.0, 2.0, 1.0, 0.05, 1, 0.5f, 120.0, 0.0, "Vesperine_Bar1_at_0p00s_abc123.wav" },
    // A negative gap runs the swell 0.2 s into the word; both are summed.
    { "NegativeGap", 2, 3.0, 5.0, 1.5, 1.0, -0.2, 0, 0.8f, 120.0, 2.0, "Vesperine_Bar2_at_2p00s_abc123.wav" },
    { "MonoTake", 1, 3.0, 3.0, 1.2, 0.9, 0.0, 0, 1.0f, 120.0, 0.0, "Vesperine_Bar1_at_0p00s_abc123.wav" },
    // Without a bar grid the file starts exactly at the swell (7.3 s) and has no bar in its name.
    { "NoBarGrid", 2, 4.0, 6.0, 2.0, 0.7, 0.0, 0, 1.0f, 30000.0, 7.3, "Vesperine_at_7p30s_abc123.wav" },
};

// A processor with a take and a swell put in place by hand, as a capture and a render leave them.
class ExportFixture
{
public:
    // Brings the processor to the state a host leaves it in before the first block, with an empty
    // impulse folder so that files of the user's cannot affect the result.
    explicit ExportFixture (int channels)
    {
        processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());

        // The layout has to be in place before prepareToPlay, which prepares for the channel count
        // it finds.
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (mono);
        }

        // prepareToPlay does not store the rate in the JUCE base class; a host sets it with this
        // call first.
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);
        // The folder must exist, since an export into a missing one gives no file.
        folder.createDirectory();
    }

    ~ExportFixture() { folder.deleteRecursively(); }

    // Fills the storage first and publishes the lengths and positions last, so the engine's
    // reading describes samples that are already there. No block is processed in these tests, so
    // the changed settings do not lead to a render over the hand-made swell.
    void install (const ExportCase& c)
    {
        auto& engine = processor.engine;
        const auto takeLength = samplesAt (c.takeSec);
        const auto swellLength = samplesAt (c.swellSec);

        auto& take = SwellEngineTestSeam::liveTake (engine);
        // The live take's storage is set up by the engine and not resized here, so takeLength must
        // fit in it. What lies beyond stays as it was.
        for (int ch = 0; ch < take.getNumChannels(); ++ch)
            for (int64_t i = 0; i < takeLength; ++i)
                take.setSample (ch, (int) i, takeValue (ch, i));

        // Installs a new swell of exactly this length; the reference points into its storage, so
        // it must be filled before another swell is installed.
        auto& swell = SwellEngineTestSeam::swell (engine, (int) swellLength);
        for (int ch = 0; ch < swell.getNumChannels(); ++ch)
            for (int64_t j = 0; j < swellLength; ++j)
                swell.setSample (ch, (int) j, swellValue (ch, j, swellLength));

        SwellEngineTestSeam::place (engine, (int) takeLength, samplesAt (c.startSec), (int) swellLength,
                                    (int) samplesAt (c.wordSec));
        engine.writeSettings (
            [&c] (SwellSettings& s)
            {
                s.gapSec = c.gapSec;
                s.mode = c.mode;
                s.swellGain = c.gain;
            });
        // The tempo gives the export its bar grid: at 120 BPM a bar lasts 2 s.
        processor.bpm = c.bpm;
    }

    VesperineAudioProcessor processor;
    // A random name keeps test runs at the same time out of each other's files, and lets the
    // destructor delete the whole folder.
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("vesperine-export-tests-" + juce::String::toHexString (juce::Random().nextInt64()));
};

// The file worked out on the host timeline, independently of the export's buffer arithmetic: from
// the file's start to the end of the take or the swell, whichever is later; the take only from the
// swell's (cut) start on and only in "Swell + Word"; the swell where it lies on the timeline.
juce::AudioBuffer<float> expectedFile (const ExportCase& c, int swellChannels)
{
    const auto startTL = samplesAt (c.startSec);
    const auto takeLength = samplesAt (c.takeSec);
    const auto swellLength = samplesAt (c.swellSec);
    // May be negative: for the swell cut at zero it is 9600 + 24000 - 4800 - 72000 = -43200, or
    // -0.9 s.
    const auto swellStart = startTL + samplesAt (c.wordSec) - samplesAt (c.gapSec) - swellLength;
    // From here on there is sound. With a negative swell start this is 0, where the swell index is
    // already 43200, so the swell loses its beginning and the word keeps its place.
    const auto exportStart = std::max ((int64_t) 0, swellStart);
    // Taken from the case rather than computed. It is the bar before the one the swell starts in,
    // but not before 0: a start at 7.3 s lies in the bar from 6 s, so the file begins at 4 s; one
    // at 3.3 s gives 0.
    const auto fileStart = samplesAt (c.fileStartSec);
    const auto end = std::max (startTL + takeLength, swellStart + swellLength);

    // For the first case the end is 10 s and the start 4 s, so 288000 samples.
    juce::AudioBuffer<float> file (c.channels, (int) (end - fileStart));
    file.clear();

    for (int ch = 0; ch < c.channels; ++ch)
    {
        // Starts at the swell, not at the file's start: the samples between them keep the zeros
        // from clear, even where the take already runs.
        for (auto t = exportStart; t < end; ++t)
        {
            float value = 0.0f;
            const auto takeIndex = t - startTL;
            const auto swellIndex = t - swellStart;

            if (c.mode == 0 && takeIndex >= 0 && takeIndex < takeLength)
                value += takeValue (ch, takeIndex);

            // The gain applies to the swell alone. A swell with fewer channels than the file
            // repeats its last one.
            if (swellIndex >= 0 && swellIndex < swellLength)
                value += c.gain * swellValue (std::min (ch, swellChannels - 1), swellIndex, swellLength);

            file.setSample (ch, (int) (t - fileStart), value);
        }
    }

    return file;
}

// The zeros and the empty buffer stand for a file that could not be read, so the comparisons that
// follow fail instead of reading past an end.
struct ReadBack
{
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> audio;
};

ReadBack readWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The reader keeps the file open; its end at return lets the tests overwrite or delete the
    // file afterwards.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    ReadBack result;

    if (reader == nullptr)
        return result;

    result.bitsPerSample = (int) reader->bitsPerSample;
    result.sampleRate = reader->sampleRate;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The samples arrive as floats in -1 to 1, whatever the file's bit depth, so they compare
    // directly with the generated values.
    reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

// The sizes are compared first because the loops index both buffers by the expected one. A failed
// ASSERT leaves only this function, at the first differing sample; the calling test goes on.
void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), quantisation)
                << "channel " << ch << ", sample " << i;
}

class ExportCases : public ::testing::TestWithParam<ExportCase>
{
};
} // namespace

//==============================================================================
TEST_P (ExportCases, TheFileHoldsTheAlignedTakeAndSwellAsTwentyFourBitWav)
{
    const auto& c = GetParam();
    ExportFixture fixture (c.channels);
    fixture.install (c);

    const auto file = exportFile::createExportFile (fixture.processor, fixture.folder, fixedMillis);

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), fixture.folder);
    // The whole name is compared, stamp included, which is possible because the clock value is
    // passed in.
    EXPECT_EQ (file.getFileName(), juce::String (c.namePrefix));

    const auto wav = readWav (file);
    EXPECT_EQ (wav.bitsPerSample, 24);
    EXPECT_EQ (wav.sampleRate, rate);
    // The swell's channel count is read from the engine, so the expectation follows the swell that
    // was really installed.
    expectSameAudio (wav.audio, expectedFile (c, installedSwellOf (fixture.processor.engine).getNumChannels()));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (Export, ExportCases, ::testing::ValuesIn (exportCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Export, BarThreeFileBeginsWithThreePointThreeSecondsOfSilence)
{
    ExportFixture fixture (2);
    fixture.install (exportCases[0]);

    const auto wav = readWav (exportFile::createExportFile (fixture.processor, fixture.folder, fixedMillis));
    // From bar 3 at 4.0 s to the swell at 7.3 s: 158400 samples.
    const int silence = (int) samplesAt (3.3);

    ASSERT_GT (wav.audio.getNumSamples(), silence);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (wav.audio.getMagnitude (ch, 0, silence), 0.0f);
        // Then the take from the swell's start (1.3 s into it) with the swell added.
        EXPECT_NEAR (wav.audio.getSample (ch, silence + 1000),
                     takeValue (ch, samplesAt (1.3) + 1000) + swellValue (ch, 1000, samplesAt (0.7)), quantisation);
    }
}

// The one WAV writer: silence before the audio, what is added mixed in (a mono addition on both
// channels), a file of the same name replaced rather than appended to, and a folder refused.
TEST (Export, WavWriterReplacesAFileOfTheSameNameWithSilenceAudioAndWhatIsAdded)
{
    // createTempFile only picks an unused name; the folder is made in the next step.
    const auto folder = juce::File::createTempFile ("vesperine-wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("out.wav");

    // Longer than the second file, so anything left of it would show in the length of 300 expected
    // below.
    juce::AudioBuffer<float> longer (2, 48000);
    longer.clear();
    ASSERT_TRUE (wavFile::write (file, { longer, 48000 }, 48000.0, 24));

    juce::AudioBuffer<float> audio (2, 300), added (1, 300);
    for (int i = 0; i < 300; ++i)
    {
        audio.setSample (0, i, 0.25f);
        audio.setSample (1, i, -0.25f);
        added.setSample (0, i, 0.125f);
    }
    // 100 samples of silence, then the first 200 of the audio, with the addition starting together
    // with the audio: 0.25 + 0.125 = 0.375 on the left and -0.25 + 0.125 = -0.125 on the right.
    // The rate changes too, so an old header would be noticed.
    ASSERT_TRUE (wavFile::write (file, { audio, 200, 100, &added }, 44100.0, 24));

    const auto back = readWav (file);
    EXPECT_EQ (back.bitsPerSample, 24);
    EXPECT_EQ (back.sampleRate, 44100.0);
    ASSERT_EQ (back.audio.getNumSamples(), 300);
    EXPECT_EQ (back.audio.getMagnitude (0, 100), 0.0f);
    EXPECT_NEAR (back.audio.getSample (0, 100), 0.375f, 1e-6);
    EXPECT_NEAR (back.audio.getSample (1, 299), -0.125f, 1e-6);

    EXPECT_FALSE (wavFile::write (folder, { audio, 200 }, 44100.0, 24));
    folder.deleteRecursively();
}

TEST (Export, NothingToExportGivesNoFile)
{
    ExportFixture fixture (2);
    fixture.install (exportCases[0]);

    // Keeps the placed values so that each round below changes just the length it is about, while
    // the sample storage stays filled.
    const auto placed = fixture.processor.engine.snapshot();
    SwellEngineTestSeam::place (fixture.processor.engine, placed.takeLength, placed.startTL, 0, placed.wordPosition);
    EXPECT_EQ (exportFile::createExportFile (fixture.processor, fixture.folder, fixedMillis), juce::File());

    SwellEngineTestSeam::place (fixture.processor.engine, 0, placed.startTL, (int) samplesAt (0.7), placed.wordPosition);
    EXPECT_EQ (exportFile::createExportFile (fixture.processor, fixture.folder, fixedMillis), juce::File());

    // The refusals must not leave an empty or half-written file behind either.
    EXPECT_EQ (fixture.folder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (Export, AFolderThatCannotBeWrittenGivesNoFile)
{
    ExportFixture fixture (2);
    fixture.install (exportCases[0]);

    // Never created, so the export has to report the failure and not make the folder itself.
    const auto missing = fixture.folder.getChildFile ("not-there");
    EXPECT_EQ (exportFile::createExportFile (fixture.processor, missing, fixedMillis), juce::File());
}

TEST (Export, ByDefaultFilesGoToTheTemporaryFolderWithAFreshStamp)
{
    ExportFixture fixture (2);
    fixture.install (exportCases[0]);

    const auto file = exportFile::createExportFile (fixture.processor);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));

    const auto name = file.getFileName();
    EXPECT_TRUE (name.startsWith ("Vesperine_Bar3_at_4p00s_")) << name;
    EXPECT_TRUE (name.endsWith (".wav")) << name;
    // The time is written with a p for the decimal point, so the first "s_" ends the time and the
    // first dot belongs to the extension.
    const auto stamp = name.fromFirstOccurrenceOf ("s_", false, false).upToFirstOccurrenceOf (".", false, false);
    EXPECT_EQ (stamp.length(), 6);
    EXPECT_TRUE (stamp.containsOnly ("0123456789abcdef")) << stamp;
    // This one lies in the shared temporary folder, which the fixture's destructor does not clear.
    file.deleteFile();
}

TEST (Export, FileNamesCarryBarTimeAndTheLastSixHexDigitsOfTheClock)
{
    struct NameCase
    {
        int bar;
        double seconds;
        juce::int64 millis;
        const char* name;
    };
    // A bar below 1 leaves the bar out of the name. The stamp is the tail of the hexadecimal text:
    // a zero inside it stays, as in 012345, but a short value is not padded, so 0x1f gives just
    // 1f.
    const NameCase cases[] = {
        { 3, 4.0, 0x18f00abc123, "Vesperine_Bar3_at_4p00s_abc123.wav" },
        { 1, 0.0, 0x18f00012345, "Vesperine_Bar1_at_0p00s_012345.wav" },
        { -1, 7.3, 0x18f00fedcba, "Vesperine_at_7p30s_fedcba.wav" },
        { 0, 1.25, 0x1f, "Vesperine_at_1p25s_1f.wav" },
        { 12, 22.0, 0x18f00abc123, "Vesperine_Bar12_at_22p00s_abc123.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (exportFile::makeFileName (c.bar, samplesAt (c.seconds), rate, c.millis), juce::String (c.name));

    // A rate of 0 must not be divided by; the time is then written as zero.
    EXPECT_EQ (exportFile::makeFileName (2, 96000, 0.0, 0x18f00abc123), "Vesperine_Bar2_at_0p00s_abc123.wav");
}

TEST (Export, AlignmentPadsOnlyTowardsAnEarlierBarStart)
{
    // The grid counts bars from 0 and gives the bar's start in seconds, so index 2 at 4.0 s
    // becomes bar 3. The padding is 350400 - 192000 = 158400 samples.
    const auto aligned = exportFile::alignToBar (samplesAt (7.3), rate, { true, 2, 4.0 });
    EXPECT_EQ (aligned.barNumber, 3);
    EXPECT_EQ (aligned.padding, samplesAt (3.3));
    EXPECT_EQ (aligned.timelineSample, samplesAt (4.0));

    // At timeline 0 there is nothing earlier to pad towards, and the bar is still numbered 1.
    const auto atZero = exportFile::alignToBar (0, rate, { true, 0, 0.0 });
    EXPECT_EQ (atZero.barNumber, 1);
    EXPECT_EQ (atZero.padding, 0);
    EXPECT_EQ (atZero.timelineSample, 0);

    // An empty grid leaves the position alone and reports bar -1, which makeFileName turns into a
    // name without a bar.
    const auto noGrid = exportFile::alignToBar (samplesAt (7.3), rate, {});
    EXPECT_EQ (noGrid.barNumber, -1);
    EXPECT_EQ (noGrid.padding, 0);
    EXPECT_EQ (noGrid.timelineSample, samplesAt (7.3));
}

TEST (Export, TheSwellsLastChannelFeedsFurtherTakeChannels)
{
    juce::AudioBuffer<float> take (2, 1000), swell (1, 400), buffer (2, 2000);
    for (int i = 0; i < 1000; ++i)
    {
        take.setSample (0, i, 0.1f);
        take.setSample (1, i, -0.1f);
    }
    for (int j = 0; j < 400; ++j)
        swell.setSample (0, j, 0.25f);
    buffer.clear();

    // Gap, gain and mode keep their defaults; the sums below come out only with no gap, a gain of
    // 1 and both signals in the result.
    exportFile::Source source;
    source.take = &take;
    source.takeLength = 1000;
    source.swell = &swell;
    source.swellLength = 400;
    // The swell ends at the word, so it covers take samples 200 to 599.
    source.wordPosition = 600;
    source.startTL = 48000;
    source.sampleRate = rate;

    const auto assembled = exportFile::assemble (source, buffer);
    ASSERT_TRUE (assembled.fitted);
    EXPECT_EQ (assembled.total, 800); // from the swell's start (take sample 200) to the take's end
    EXPECT_EQ (assembled.timelineSample, 48200);
    // 0.1 + 0.25 on the first channel and -0.1 + 0.25 on the second, which takes the mono swell as
    // well. Sample 399 is the swell's last; from 400 on the take is alone.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.35f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 0), 0.15f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 399), 0.15f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 400), -0.1f);
}

TEST (Export, TheCopyUsesTheBufferItIsGivenOrReportsTheSizeItNeeds)
{
    juce::AudioBuffer<float> take (2, 1000), swell (2, 500);
    take.clear();
    swell.clear();

    exportFile::Source source;
    source.take = &take;
    source.takeLength = 1000;
    source.swell = &swell;
    source.swellLength = 500;
    source.wordPosition = 100; // the swell starts 400 samples before the take
    source.startTL = 48000;
    source.sampleRate = rate;

    // One sample short of the 400 + 1000 needed. The copy must refuse, yet still report the full
    // size so that the caller can provide it.
    juce::AudioBuffer<float> small (2, 1399);
    small.clear();
    const auto tooSmall = exportFile::assemble (source, small);
    EXPECT_FALSE (tooSmall.fitted);
    EXPECT_EQ (tooSmall.total, 1400);

    const int capacity = exportFile::capacityFor (take.getNumSamples(), source.swellLength, 0);
    juce::AudioBuffer<float> buffer (2, capacity);
    buffer.clear();
    // Remembers where the channels lie: equal addresses and an unchanged size afterwards show that
    // the copy neither reallocated nor shrank the buffer it was given.
    const float* const storage[] = { buffer.getReadPointer (0), buffer.getReadPointer (1) };

    const auto assembled = exportFile::assemble (source, buffer);
    EXPECT_TRUE (assembled.fitted);
    EXPECT_EQ (assembled.total, 1400);
    EXPECT_EQ (buffer.getNumSamples(), capacity);
    EXPECT_EQ (buffer.getReadPointer (0), storage[0]);
    EXPECT_EQ (buffer.getReadPointer (1), storage[1]);
}

// The host's audio callback runs under the processor's callback lock, and a host at a small buffer
// size calls it again every few milliseconds: the export never takes that lock, so it finishes while
// the callback holds it.
TEST (Export, FinishesWhileTheAudioCallbackHoldsTheCallbackLock)
{
    ExportFixture fixture (2);
    ExportCase longTake = exportCases[0];
    // The take now ends at 35 s and the file begins at 4 s, so there are 31 s to copy and write
    // while the lock is held.
    longTake.takeSec = 29.0;
    fixture.install (longTake);

    auto& processor = fixture.processor;
    juce::File file;
    std::atomic<bool> finished { false };
    // Declared outside the locked block so that the join comes after the lock is released. An
    // export that did wait for the lock could then still end, and the test would fail instead of
    // hanging.
    std::thread exporter;
    {
        // The "audio thread" holds the lock, as while it processes a block.
        const juce::ScopedLock audioCallback (processor.getCallbackLock());
        exporter = std::thread (
            [&]
            {
                // The file is assigned on this thread and read by the test only after the join, so
                // the two do not touch it at once.
                file = exportFile::createExportFile (processor, fixture.folder, fixedMillis);
                finished = true;
            });

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! finished.load() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        // Only an EXPECT: leaving the test here would destroy a thread that has not been joined,
        // which ends the whole program.
        EXPECT_TRUE (finished.load()) << "the export did not finish within 20 s while the callback held its lock";
    }
    exporter.join();

    ASSERT_TRUE (file.existsAsFile());
    expectSameAudio (readWav (file).audio, expectedFile (longTake, 2));
}

TEST (Export, TheAudioCallbackKeepsRunningWhileFilesAreExported)
{
    ExportFixture fixture (2);
    fixture.install (exportCases[0]);
    auto& processor = fixture.processor;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // Stands in for the host's callback: it takes the lock for each block, lets it go and counts,
    // with no pause between blocks.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 512);
            while (! stop.load())
            {
                const juce::ScopedLock callback (processor.getCallbackLock());
                block.applyGain (0.5f);
                ++blocks;
            }
        });

    for (int i = 0; i < 5; ++i)
    {
        const int blocksBefore = blocks.load();
        // A new clock value each time gives five different stamps, abc123 to abc127, so no export
        // replaces an earlier file.
        const auto file = exportFile::createExportFile (processor, fixture.folder, fixedMillis + i);
        ASSERT_TRUE (file.existsAsFile());
        expectSameAudio (readWav (file).audio, expectedFile (exportCases[0], 2));

        // The count is compared with the one from before the export, so a block that ran during it
        // is enough. A thread still stuck after 10 s could not be joined, so the test does not
        // carry on to the join.
        if (! waitUntil ([&] { return blocks.load() != blocksBefore; }, 10000))
            stopBecauseAThreadIsStuck ("the audio callback ran no block within 10 s of export " + std::to_string (i));
    }

    // The loop ends only on this flag, so it has to be set before the join.
    stop = true;
    audio.join();
}

//==============================================================================
namespace
{

// A button whose provider and system calls are observed.
struct ObservedButton
{
    ObservedButton()
    {
        // The file must really exist, because the button starts no drag for a path without a file.
        // Its contents do not matter here.
        file.replaceWithText ("wav");
        button.setBounds (0, 0, 90, 32);
        // Counts each request, including those answered with no usable file, so the tests can tell
        // "not asked" from "asked in vain".
        button.fileProvider = [this]
        {
            ++exports;
            return providedFile;
        };
        // Reports a started drag but keeps the completion callback, so the drag goes on until the
        // test calls onFinished.
        button.systemCalls.startFileDrag =
            [this] (const juce::File& dragged, juce::Component&, std::function<void()> done)
        {
            draggedFiles.add (dragged);
            onFinished = std::move (done);
            return true;
        };
        button.systemCalls.askWhereToSave = [this] (const juce::File& exported) { savedFiles.add (exported); };
        button.systemCalls.showFolderOf = [this] (const juce::File& exported) { shownFiles.add (exported); };
    }

    ~ObservedButton() { file.deleteFile(); }

    // Sends one mouse drag event whose press point is always (40, 16), so dx and dy are the whole
    // distance from the press and not a step from the last call.
    void drag (float dx, float dy)
    {
        button.mouseDrag (mouseEventAt (button, { 40.0f + dx, 16.0f + dy }, juce::ModifierKeys::leftButtonModifier,
                                        juce::Point<float> { 40.0f, 16.0f }));
    }

    juce::File file =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("vesperine-drag-test-" + juce::String::toHexString (juce::Random().nextInt64()) + ".wav");
    // Starts as a copy of the file above, which therefore has to be declared first. Tests change
    // it to let the provider fail.
    juce::File providedFile = file;
    DragExportButton button { "Drag & Drop" };
    int exports = 0;
    juce::Array<juce::File> draggedFiles, savedFiles, shownFiles;
    std::function<void()> onFinished;
};
} // namespace

// The distance is rounded and must then exceed 5: a straight line of 5.4 stays a click, 5.6 counts
// as 6 and starts a drag.
TEST (DragExportButton, TheDistanceMustRoundToMoreThanFivePixels)
{
    EXPECT_FALSE (DragExportButton::isBeyondDragThreshold ({ 10, 10 }, { 15, 10 }));
    EXPECT_FALSE (DragExportButton::isBeyondDragThreshold ({ 10, 10 }, { 13, 14 }));    // exactly 5
    EXPECT_FALSE (DragExportButton::isBeyondDragThreshold ({ 10, 10 }, { 15.4f, 10 })); // rounds to 5
    EXPECT_TRUE (DragExportButton::isBeyondDragThreshold ({ 10, 10 }, { 15.6f, 10 }));  // rounds to 6
    EXPECT_TRUE (DragExportButton::isBeyondDragThreshold ({ 10, 10 }, { 14, 14 }));     // 5.66
    EXPECT_TRUE (DragExportButton::isBeyondDragThreshold ({ 10, 10 }, { 10, 2 }));
}

TEST (DragExportButton, SmallMovementsNeverExport)
{
    ObservedButton observed;

    // Distances of 5, 5 and 5.4 from the same press point. They add up to far more than 5, but
    // each is judged by itself.
    observed.drag (3.0f, 4.0f);
    observed.drag (-5.0f, 0.0f);
    observed.drag (0.0f, 5.4f);

    EXPECT_EQ (observed.exports, 0);
    EXPECT_TRUE (observed.draggedFiles.isEmpty());
    EXPECT_FALSE (observed.button.isDragInProgress());
}

TEST (DragExportButton, ADragBeyondFivePixelsHandsTheFileToTheSystemOnce)
{
    ObservedButton observed;

    observed.drag (6.0f, 0.0f);
    EXPECT_EQ (observed.exports, 1);
    ASSERT_EQ (observed.draggedFiles.size(), 1);
    EXPECT_EQ (observed.draggedFiles[0], observed.file);
    EXPECT_TRUE (observed.button.isDragInProgress());

    // While the system's drag runs, further movement starts nothing.
    observed.drag (30.0f, 10.0f);
    EXPECT_EQ (observed.exports, 1);
    EXPECT_EQ (observed.draggedFiles.size(), 1);

    // Plays the system's part at the end of the drag. Only this call lets another drag begin.
    observed.onFinished();
    EXPECT_FALSE (observed.button.isDragInProgress());
    // The button must not stay in its pressed state after the drag.
    EXPECT_EQ (observed.button.getState(), juce::Button::buttonNormal);

    observed.drag (0.0f, -8.0f);
    // The second drag asks for a new file instead of reusing the first.
    EXPECT_EQ (observed.exports, 2);
    EXPECT_EQ (observed.draggedFiles.size(), 2);
}

TEST (DragExportButton, NoFileMeansNoDragAndTheNextMovementAsksAgain)
{
    ObservedButton observed;
    observed.providedFile = juce::File();
    observed.drag (10.0f, 0.0f);
    observed.providedFile = observed.file.getParentDirectory(); // a folder is not a file either
    observed.drag (12.0f, 0.0f);
    observed.providedFile = observed.file.getSiblingFile ("vesperine-no-such-file.wav");
    observed.drag (14.0f, 0.0f);

    // One request for each movement: a failed attempt neither blocks the next one nor leaves the
    // button marked as dragging.
    EXPECT_EQ (observed.exports, 3);
    EXPECT_TRUE (observed.draggedFiles.isEmpty());
    EXPECT_FALSE (observed.button.isDragInProgress());

    observed.providedFile = observed.file;
    observed.drag (16.0f, 0.0f);
    EXPECT_EQ (observed.draggedFiles.size(), 1);
}

TEST (DragExportButton, ADisabledButtonOrOneWithoutProviderDoesNothing)
{
    ObservedButton observed;
    // The event is sent straight to mouseDrag, past JUCE's own filtering of disabled components,
    // so the button has to check for itself.
    observed.button.setEnabled (false);
    observed.drag (20.0f, 0.0f);
    EXPECT_EQ (observed.exports, 0);

    observed.button.setEnabled (true);
    // Calling an empty std::function throws, so the button must test for it first.
    observed.button.fileProvider = nullptr;
    observed.drag (20.0f, 0.0f);
    EXPECT_TRUE (observed.draggedFiles.isEmpty());
}

TEST (DragExportButton, ACallbackAfterTheButtonIsGoneTouchesNothing)
{
    std::function<void()> onFinished;
    {
        ObservedButton observed;
        observed.drag (9.0f, 0.0f);
        // Copied out because the original goes with the observer at the end of the block, while a
        // system drag may outlive its button.
        onFinished = observed.onFinished;
    }
    ASSERT_TRUE (onFinished != nullptr);
    // The button has been destroyed by now, so the callback has to find that out before it changes
    // any state.
    onFinished();
}

TEST (DragExportButton, TheRightClickMenuSavesOrShowsTheSameFile)
{
    const auto menu = DragExportButton::createMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    EXPECT_EQ (items, juce::StringArray ("1 " + juce::String::fromUTF8 ("Save WAV\xe2\x80\xa6"), "2 Show in folder"));

    ObservedButton observed;
    observed.button.performMenuItem (DragExportButton::saveWav);
    observed.button.performMenuItem (DragExportButton::showInFolder);
    observed.button.performMenuItem (0); // the menu dismissed

    // Each of the two items asks the provider anew; the dismissed menu does not ask.
    EXPECT_EQ (observed.exports, 2);
    EXPECT_EQ (observed.savedFiles, juce::Array<juce::File> ({ observed.file }));
    EXPECT_EQ (observed.shownFiles, juce::Array<juce::File> ({ observed.file }));
    EXPECT_TRUE (observed.draggedFiles.isEmpty());

    // Without a file the save dialog must not open, so the list keeps its single entry.
    observed.providedFile = juce::File();
    observed.button.performMenuItem (DragExportButton::saveWav);
    EXPECT_EQ (observed.savedFiles.size(), 1);
}

TEST (DragExportButton, AWholePassAddsSavingTheShownPhrasesFile)
{
    const auto menu = DragExportButton::createMenu (true);
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    // The phrase item has id 3 but stands second: the ids of the other two stay as they are in the
    // shorter menu, and the order on screen does not follow the numbers.
    EXPECT_EQ (items, juce::StringArray ("1 " + juce::String::fromUTF8 ("Save WAV\xe2\x80\xa6"),
                                         "3 " + juce::String::fromUTF8 ("Save this phrase's WAV\xe2\x80\xa6"),
                                         "2 Show in folder"));

    ObservedButton observed;
    observed.button.performMenuItem (DragExportButton::savePhraseWav); // no phrase to save: nothing happens
    EXPECT_TRUE (observed.savedFiles.isEmpty());

    const auto phraseFile = observed.file.getSiblingFile ("phrase.wav");
    // The phrase has a provider of its own, so choosing it leaves the count of whole-pass exports
    // at 0.
    observed.button.phraseFileProvider = [phraseFile] { return phraseFile; };
    observed.button.performMenuItem (DragExportButton::savePhraseWav);
    EXPECT_EQ (observed.savedFiles, juce::Array<juce::File> ({ phraseFile }));
    EXPECT_EQ (observed.exports, 0) << "the pass's file is not made for the phrase's";
}
