// A whole pass captured in the plug-in: every phrase's swell played in place, muted, bounced offline,
// saved and restored, as the stem tool renders them.
#include "HostTransport.h"
#include "SpokenStem.h"
#include "StemTool.h"
#include "TemporaryFolder.h"
#include "TestPaths.h"
#include "render/AlignedExport.h"
#include "render/PhraseFinder.h"
#include "render/PhraseOutputs.h"
#include "render/PhraseRender.h"

#include "../tools/host/PluginHost.h"
#include "processor/ParameterIds.h"
#include "export/PassExport.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>
#if ! JUCE_WINDOWS
 #include "AllocationAudit.h"
#endif

using namespace vesperine::render;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The plug-in with a host's play head, the host's blocks fed from timeline 0.
struct PassHost
{
    explicit PassHost (double sampleRate = rate)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);
    }
    ~PassHost() { processor.setPlayHead (nullptr); }

    // Plays input through the plug-in from timeline sample 0, with the play head a host of that kind
    // gives, and returns what it gave back. The audio callback allocates nothing on the way (counted
    // where the build can count).
    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input,
                                   hostTransport::Start start = hostTransport::Start::positionEveryBlock)
    {
        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);
        juce::MidiBuffer midi;
#if ! JUCE_WINDOWS
        allocationAudit::reset();
#endif
        hostTransport::playFrom (playHead, start, output, 0, blockSize, [&] (juce::AudioBuffer<float>& block)
                                 {
#if ! JUCE_WINDOWS
                                     const allocationAudit::Scope audited;
#endif
                                     processor.processBlock (block, midi);
                                 });
        playHead.hasPosition = true;
#if ! JUCE_WINDOWS
        if (! processor.isNonRealtime())
            EXPECT_EQ (allocationAudit::allocations(), 0) << allocationAudit::describeCallers();
#endif
        return output;
    }

    void stopTransport()
    {
        playHead.isPlaying = false;
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }

    // Stopped blocks until the worker has rendered `phrases` swells and the audio thread took them.
    ::testing::AssertionResult waitForSwells (int phrases)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000u;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            stopTransport();
            const auto pass = processor.engine.snapshot().pass;
            if (pass.renderedPhrases == phrases && ! pass.renderBusy)
                return ::testing::AssertionSuccess();
            juce::Thread::sleep (5);
        }
        const auto pass = processor.engine.snapshot().pass;
        return ::testing::AssertionFailure() << "after 20 s: " << pass.renderedPhrases << " of " << phrases
                                             << " swells rendered, busy " << pass.renderBusy;
    }

    // A whole pass armed, the stem played into it from timeline 0, the transport stopped, and the
    // swells of its phrases rendered and installed.
    ::testing::AssertionResult capturePass (const juce::AudioBuffer<float>& stem, int phrases,
                                            hostTransport::Start start = hostTransport::Start::positionEveryBlock)
    {
        processor.engine.setCaptureScope (CaptureScope::everyPhrase);
        if (! processor.engine.startPassCapture())
            return ::testing::AssertionFailure() << "the pass did not arm";
        stopTransport(); // armed while the host stands at 0
        play (stem, start);
        stopTransport();
        return waitForSwells (phrases);
    }

    void setSwellOnly()
    {
        processor.parameters.getParameter (ParameterIds::mode)->setValueNotifyingHost (1.0f);
    }

    vesperine::host::ScriptedPlayHead playHead;
    VesperineAudioProcessor processor;
};

juce::AudioBuffer<float> toolSwells (const juce::AudioBuffer<float>& stem, VesperineAudioProcessor& processor,
                                     std::vector<int> leftOut = {})
{
    return stemTool::swells (stem, rate, processor.parameters, std::move (leftOut));
}

using stemTool::largestDifference;

bool stateHolds (const juce::MemoryBlock& state, const std::string& text)
{
    return std::string (static_cast<const char*> (state.getData()), state.getSize()).find (text) != std::string::npos;
}

juce::AudioBuffer<float> silenceLike (const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> silence (audio.getNumChannels(), audio.getNumSamples());
    silence.clear();
    return silence;
}

// The spoken stem of five phrases at 48 kHz stereo; skipped where espeak-ng cannot speak.
class SpokenPass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (spokenStem::spokenPhrases().size() != std::size (spokenStem::phraseTexts))
            GTEST_SKIP() << "espeak-ng is not available";
        stem = spokenStem::makeSpokenStem (rate, 2).audio;
    }

    const int phrases = (int) std::size (spokenStem::phraseTexts);
    juce::AudioBuffer<float> stem;
};
} // namespace

// Armed while the host stands at the song's start, then played the way other hosts start their
// transport: every phrase is found and plays where the stem tool puts it.
TEST_F (SpokenPass, ArmedAtTheSongsStartRecordsEveryPhraseHoweverTheHostStarts)
{
    using hostTransport::Start;
    for (const auto start : { Start::preRolledFromZero, Start::noPosition })
    {
        SCOPED_TRACE (hostTransport::describe (start));
        PassHost host;
        ASSERT_TRUE (host.capturePass (stem, phrases, start));
        const auto recorded = host.processor.engine.snapshot().pass;
        EXPECT_EQ (recorded.endReason, PassEnd::transportStopped);
        EXPECT_EQ (recorded.phrasesFound, phrases);

        host.setSwellOnly();
        EXPECT_LE (largestDifference (host.play (silenceLike (stem)), toolSwells (stem, host.processor)), 1.0e-5f);
    }
}

TEST_F (SpokenPass, CapturedInThePluginPlaysTheStemToolsSwellsMutedOfflineAndRestored)
{

    PassHost host;
    ASSERT_TRUE (host.capturePass (stem, phrases));
    const auto recorded = host.processor.engine.snapshot().pass;
    EXPECT_EQ (recorded.endReason, PassEnd::transportStopped);
    EXPECT_EQ (recorded.phrasesFound, phrases);
    EXPECT_EQ (host.processor.engine.snapshot().pass.phrases, phrases);

    host.setSwellOnly();
    const auto silence = silenceLike (stem);
    const auto expected = toolSwells (stem, host.processor);
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    EXPECT_LE (largestDifference (host.play (silence), expected), 1.0e-5f) << "played in place";

    host.processor.engine.setPhraseEnabled (2, false);
    EXPECT_LE (largestDifference (host.play (silence), toolSwells (stem, host.processor, { 2 })), 1.0e-5f) << "muted";
    host.processor.engine.setPhraseEnabled (2, true);

    host.processor.setNonRealtime (true);
    EXPECT_LE (largestDifference (host.play (silence), expected), 1.0e-5f) << "bounced offline";
    host.processor.setNonRealtime (false);

    // Saved with the third phrase muted, restored into a new instance.
    host.processor.engine.setPhraseEnabled (2, false);
    juce::MemoryBlock state;
    host.processor.getStateInformation (state);
    PassHost restored;
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.processor.engine.getCaptureScope(), CaptureScope::everyPhrase);
    ASSERT_TRUE (restored.waitForSwells (phrases));
    EXPECT_FALSE (restored.processor.engine.isPhraseEnabled (2));
    EXPECT_LE (largestDifference (restored.play (silence), toolSwells (stem, host.processor, { 2 })), 1.0e-5f)
        << "restored";

    // Saved again, the state is the same: nothing was converted or lost on the way.
    juce::MemoryBlock savedAgain;
    restored.processor.getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, state);
}

TEST_F (SpokenPass, ExportsEveryEnabledSwellOnTheBarGridAndAPhraseAsATake)
{
    PassHost host;
    ASSERT_TRUE (host.capturePass (stem, phrases));
    host.processor.engine.setPhraseEnabled (3, false);

    TemporaryFolder folder ("vesperine-pass-export-");
    const auto swellsFile = passExport::createSwellsFile (host.processor, folder.getFolder(), 0x18f00abc123);
    ASSERT_TRUE (swellsFile.existsAsFile());
    EXPECT_TRUE (swellsFile.getFileName().startsWith ("Vesperine_swells_Bar")) << swellsFile.getFileName();
    double fileRate = 0.0;
    int bits = 0;
    const auto written = spokenStem::readAudio (swellsFile, fileRate, bits);
    EXPECT_EQ (fileRate, rate);
    EXPECT_EQ (bits, 24);

    // It starts on the bar line (120 bpm in 4/4: every 2 s) before the first swell and ends with the last.
    const auto places = host.processor.engine.phrasePlaces();
    const auto firstBar = (places[0].start / 96000) * 96000;
    EXPECT_EQ (written.getNumSamples(), places.back().start + places.back().length - firstBar);
    const auto expected = toolSwells (stem, host.processor, { 3 });
    juce::AudioBuffer<float> expectedPart (2, written.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        expectedPart.copyFrom (channel, 0, expected, channel, (int) firstBar, written.getNumSamples());
    EXPECT_LE (largestDifference (written, expectedPart), 1.0e-5f);

    // The shown phrase as a take: its word is in the file where the stem has it.
    const auto phraseFile = passExport::createPhraseFile (host.processor, 1, folder.getFolder(), 0x18f00abc124);
    ASSERT_TRUE (phraseFile.existsAsFile());
    const auto phrase = spokenStem::readAudio (phraseFile, fileRate, bits);
    const auto phraseBar = (places[1].start / 96000) * 96000;
    const int word = (int) (places[1].word - phraseBar);
    ASSERT_LT (word + 2400, phrase.getNumSamples());
    float worst = 0.0f;
    for (int i = word; i < word + 2400; ++i)
        worst = juce::jmax (worst, std::abs (phrase.getSample (0, i) - stem.getSample (0, (int) places[1].word + i - word)));
    EXPECT_LE (worst, 1.0e-5f);
    EXPECT_FALSE (passExport::createPhraseFile (host.processor, phrases, folder.getFolder()).exists());
}

TEST_F (SpokenPass, RestoredAtAnotherRateKeepsItsPhrasesInPlace)
{

    PassHost host;
    ASSERT_TRUE (host.capturePass (stem, phrases));
    const auto places = host.processor.engine.phrasePlaces();

    juce::MemoryBlock state;
    host.processor.getStateInformation (state);
    PassHost other (96000.0);
    other.processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (other.waitForSwells (phrases));
    const auto converted = other.processor.engine.phrasePlaces();
    ASSERT_EQ (converted.size(), places.size());
    for (size_t i = 0; i < places.size(); ++i)
    {
        // The same word, found again in audio at twice the rate: within a few milliseconds.
        EXPECT_NEAR ((double) converted[i].word / 96000.0, (double) places[i].word / rate, 0.005) << "phrase " << i;
        EXPECT_NEAR (converted[i].length / 96000.0, places[i].length / rate, 0.01) << "phrase " << i;
    }

    // Re-saved at the new rate, and again after the host prepares once more at a third rate, the
    // phrases are still the originals, and they render again at that rate.
    juce::MemoryBlock savedAgain;
    other.processor.getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, state);
    other.processor.prepareToPlay (44100.0, blockSize);
    juce::MemoryBlock afterPrepare;
    other.processor.getStateInformation (afterPrepare);
    EXPECT_EQ (afterPrepare, state);
    ASSERT_TRUE (other.waitForSwells (phrases));
    EXPECT_NEAR ((double) other.processor.engine.phrasePlaces()[2].word / 44100.0,
                 (double) places[2].word / rate, 0.005);
}

TEST_F (SpokenPass, RendersOnlyWhileItsSwellsPlayAndCatchesUpOnTheSwitch)
{
    PassHost host;
    ASSERT_TRUE (host.capturePass (stem, phrases));
    const auto before = host.processor.engine.phrasePlaces();

    // A later Gap while "One phrase" plays: the single take's settings change, the pass waits.
    host.processor.engine.setCaptureScope (CaptureScope::onePhrase);
    auto* gap = host.processor.parameters.getParameter (ParameterIds::gapMs);
    gap->setValueNotifyingHost (gap->convertTo0to1 (200.0f));
    for (int i = 0; i < 40; ++i)
    {
        host.stopTransport();
        juce::Thread::sleep (10);
    }
    EXPECT_TRUE (host.processor.engine.passRenderPending());
    EXPECT_EQ (host.processor.engine.phrasePlaces()[1].start, before[1].start);

    host.processor.engine.setCaptureScope (CaptureScope::everyPhrase);
    const auto deadline = juce::Time::getMillisecondCounter() + 20000u;
    while (host.processor.engine.phrasePlaces().size() < 2
           || host.processor.engine.phrasePlaces()[1].start == before[1].start)
    {
        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "the pass did not render after the switch";
        host.stopTransport();
        juce::Thread::sleep (5);
    }
    // The second phrase's swell (the first one is cut at timeline 0) now ends 200 ms before its word.
    EXPECT_EQ (host.processor.engine.phrasePlaces()[1].start, before[1].start - (int64_t) (0.2 * rate));
}

TEST (WholePass, SingleTakeStatesKeepTheirFormAndAResetClearsThePass)
{
    PassHost host;
    juce::MemoryBlock before;
    host.processor.getStateInformation (before);
    EXPECT_FALSE (stateHolds (before, "captureScope"));

    host.processor.engine.setCaptureScope (CaptureScope::everyPhrase);
    juce::MemoryBlock every;
    host.processor.getStateInformation (every);
    EXPECT_TRUE (stateHolds (every, "captureScope=\"every\""));

    // A pass that ends before any phrase keeps nothing; Stop ends it as it ends a take.
    ASSERT_TRUE (host.processor.engine.startPassCapture());
    EXPECT_FALSE (host.processor.engine.startPassCapture()) << "armed twice";
    host.processor.engine.postCommand (EngineCommand::stopCapture);
    host.stopTransport();
    const auto pass = host.processor.engine.snapshot().pass;
    EXPECT_EQ (pass.recorderState, PassRecorder::State::finished);
    EXPECT_EQ (pass.endReason, PassEnd::stopped);
    EXPECT_EQ (pass.phrases, 0);

    host.processor.engine.setCaptureScope (CaptureScope::onePhrase);
    juce::MemoryBlock after;
    host.processor.getStateInformation (after);
    EXPECT_EQ (after, before);
}

#if defined(VESPERINE_VST3_BUNDLE) && ! JUCE_WINDOWS
// The host tool presses "Every phrase" and "Capture" in the built plug-in's window and plays a stem in
// real time from a stop at 0, starting the transport as Ardour does when it pre-rolls the track (the
// first blocks repeat position 0); the state it saves, played by another instance, gives the stem
// tool's swells.
TEST (HostCaptureTool, SavesAWholePassThatPlaysTheStemToolsSwells)
{
    const auto tool = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("vesperine-host");
    if (! tool.existsAsFile())
        GTEST_SKIP() << "no vesperine-host beside the test program";
    if (spokenStem::spokenPhrases().size() != std::size (spokenStem::phraseTexts))
        GTEST_SKIP() << "espeak-ng is not available";

    TemporaryFolder folder ("vesperine-pass-tests-");
    const auto stemFile = folder.file ("stem.wav");
    ASSERT_EQ (writeWav24 (stemFile, spokenStem::makeSpokenStem (rate, 2).audio, rate), "");
    const auto stateFile = folder.file ("state.bin");
    juce::ChildProcess run;
    ASSERT_TRUE (run.start (juce::StringArray { tool.getFullPathName(), "capture", VESPERINE_VST3_BUNDLE, "--stem",
                                                stemFile.getFullPathName(), "--scope", "every", "--pre-roll",
                                                "2048", "--out", stateFile.getFullPathName() }));
    if (! run.waitForProcessToFinish (60000))
        run.kill();
    const auto output = run.readAllProcessOutput();
    ASSERT_EQ (run.getExitCode(), 0u) << output;

    juce::MemoryBlock saved;
    ASSERT_TRUE (stateFile.loadFileAsData (saved));
    const auto state = vesperine::host::unwrapVst3State (saved);
    PassHost host;
    host.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (host.processor.engine.getCaptureScope(), CaptureScope::everyPhrase);
    const int phrases = (int) std::size (spokenStem::phraseTexts);
    ASSERT_TRUE (host.waitForSwells (phrases));

    Stem stem;
    ASSERT_EQ (loadStem (stemFile, stem), "");
    host.setSwellOnly();
    const auto expected = toolSwells (stem.audio, host.processor);
    EXPECT_LE (largestDifference (host.play (silenceLike (stem.audio)), expected), 1.0e-5f);
}
#endif
