// Saving and restoring the plug-in's state: parameters and the captured take.
#include "BoundedWait.h"
#include "EngineTestHarness.h"
#include "SignalMeasures.h"
#include "processor/StateFormat.h"
#include "processor/VesperineAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

// Sets the impulse folder before a test can prepare the processor or load a state into it.
std::unique_ptr<VesperineAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<VesperineAudioProcessor>();
    processor->engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    return processor;
}

// The block is both input and output, so callers that loop must refill it before the next call.
void process (VesperineAudioProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

// Records `length` samples of a ramp through the audio callback and stops by hand.
void captureRamp (VesperineAudioProcessor& processor, int length)
{
    // A posted command is carried out by a later audio block, not by the call itself: the first
    // ramp block picks up the start.
    processor.engine.postCommand (EngineCommand::startCapture);
    for (int start = 0; start < length; start += 100)
    {
        // The last block is cut to what remains: a length of 250 would give blocks of 100, 100 and
        // 50.
        juce::AudioBuffer<float> block (2, juce::jmin (100, length - start));
        // With a length of 1000, sample 250 is 0.25 on the left and -0.125 on the right. Position
        // and channel can both be told from the value, so a shift or a swap shows.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, float (start + i) / float (length) * (c == 0 ? 1.0f : -0.5f));
        process (processor, block);
    }
    processor.engine.postCommand (EngineCommand::stopCapture);
    // This block exists so that the stop is picked up. Its 16 samples do not join the take:
    // callers expect exactly the length they asked for.
    juce::AudioBuffer<float> tail (2, 16);
    tail.clear();
    process (processor, tail);
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    // Gives null when the header or the XML text cannot be read, so a test that is unsure of its
    // blob must check before use.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock save (VesperineAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

void restore (VesperineAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    // Wraps edited XML in the framework's own header, so a test can alter a saved state and still
    // hand over a well-formed blob.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

float gapOf (VesperineAudioProcessor& processor)
{
    // Reads the value in milliseconds, not the 0 to 1 value hosts use.
    return processor.parameters.getRawParameterValue ("gapMs")->load();
}

void setGap (VesperineAudioProcessor& processor, float ms)
{
    auto* gap = processor.parameters.getParameter ("gapMs");
    // The host-facing setter takes 0 to 1, hence the conversion from milliseconds.
    gap->setValueNotifyingHost (gap->convertTo0to1 (ms));
}
} // namespace

TEST (State, FreshInstanceSavesParametersOnly)
{
    auto processor = makeProcessor();
    const auto blob = save (*processor);
    // Nine bytes surround the text: four for the marker, four for the text length and one closing
    // zero. The assertion keeps the subtraction and the offsets below in range.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    // The parameters alone make 20 children. Later tests build on this count: 21 with one capture,
    // 22 with two.
    EXPECT_EQ (xml->getNumChildElements(), 20);
    EXPECT_EQ (xml->getChildByName ("CAPTURE"), nullptr);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "sensitivity");
}

TEST (State, CompletedTakeIsSavedAndRestoredBeforeAndAfterPreparation)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    // Stops here if nothing was recorded, since the checks that follow would then say nothing
    // about saving.
    ASSERT_EQ (source->engine.snapshot().takeLength, 1000);
    setGap (*source, -120.0f);

    const auto blob = save (*source);
    const auto xml = xmlOf (blob);
    const auto* capture = xml->getChildByName ("CAPTURE");
    ASSERT_NE (capture, nullptr);
    EXPECT_EQ (capture->getStringAttribute ("channels"), "2");
    EXPECT_EQ (capture->getStringAttribute ("length"), "1000");
    EXPECT_EQ (capture->getStringAttribute ("sr"), "48000.0");
    const auto data = capture->getStringAttribute ("data");
    EXPECT_TRUE (data.startsWith ("8000."));
    EXPECT_EQ (data.length(), 5 + 10667);

    auto restored = makeProcessor();
    restore (*restored, blob);
    // Without a sample rate the engine only holds the take for later: it counts as waiting and the
    // live length stays 0. Parameters do not wait, as the gap shows.
    EXPECT_TRUE (restored->engine.hasTakeToAdopt());
    EXPECT_EQ (restored->engine.snapshot().takeLength, 0);
    EXPECT_EQ (gapOf (*restored), -120.0f);

    restored->prepareToPlay (rate, 512);
    // Preparing takes over the waiting take and leaves nothing behind to adopt a second time.
    EXPECT_FALSE (restored->engine.hasTakeToAdopt());
    ASSERT_EQ (restored->engine.snapshot().takeLength, 1000);
    const auto restoredTake = liveTakeOf (restored->engine);
    const auto sourceTake = liveTakeOf (source->engine);
    // Steps of 37 sample the whole take and land on its last sample, 27 x 37 = 999. Exact equality
    // holds because both instances run at the rate of the recording.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; i += 37)
            EXPECT_EQ (restoredTake.getSample (c, i), sourceTake.getSample (c, i));

    auto prepared = makeProcessor(); // restoring into a prepared instance adopts at once
    prepared->prepareToPlay (rate, 512);
    restore (*prepared, blob);
    EXPECT_EQ (prepared->engine.snapshot().takeLength, 1000);
}

TEST (State, TakeRestoredButNotYetPreparedIsSavedAgain)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    const auto blob = save (*source);

    auto loadedOnly = makeProcessor(); // a host that loads and saves without activating
    restore (*loadedOnly, blob);
    // The take has not reached the engine's live state yet, so this save has to draw on the
    // waiting one. Losing it here would delete the user's take from the project.
    const auto again = xmlOf (save (*loadedOnly));
    const auto* capture = again->getChildByName ("CAPTURE");
    ASSERT_NE (capture, nullptr);
    // Comparing the encoded text covers every stored sample at once.
    EXPECT_EQ (capture->getStringAttribute ("data"),
               xmlOf (blob)->getChildByName ("CAPTURE")->getStringAttribute ("data"));
    EXPECT_EQ (capture->getStringAttribute ("sr"), "48000.0");
}

TEST (State, BrokenBlobsChangeNothing)
{
    auto processor = makeProcessor();
    setGap (*processor, 50.0f);
    const auto good = save (*processor);

    auto wrongMagic = good;
    // Changes the first byte of the marker, so the blob no longer counts as framework XML.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    juce::ByteOrder::littleEndianInt (zeroLength.getData());
    // Bytes 4 to 7 hold the text length; zero there claims an empty document although the text is
    // still present.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    // Eight bytes are a complete header with no text behind it.
    juce::MemoryBlock tiny (good.getData(), 8);
    juce::MemoryBlock garbage;
    // A genuine header followed by eight characters that do not parse, with a stated length larger
    // than what follows.
    garbage.append (good.getData(), 8);
    garbage.append ("<not xml", 8);
    // Well-formed XML under a foreign root tag: it must be turned away by its root, although it
    // has a PARAM child with a known id.
    juce::XmlElement otherRoot ("SOMETHING");
    otherRoot.createNewChildElement ("PARAM")->setAttribute ("id", "gapMs");

    // Moves away from the 50 stored in the good blob, so a broken blob that was partly applied
    // would show.
    setGap (*processor, -300.0f);
    for (const auto& blob : { wrongMagic, zeroLength, tiny, garbage, blobOf (otherRoot) })
    {
        restore (*processor, blob);
        EXPECT_EQ (gapOf (*processor), -300.0f);
    }
    // The intact blob still loads, which proves that the refusals above came from the damage and
    // left the processor usable.
    restore (*processor, good);
    EXPECT_EQ (gapOf (*processor), 50.0f);
}

TEST (State, BadCaptureRestoresParametersAndKeepsTheCurrentTake)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    setGap (*source, 77.0f);
    const auto good = xmlOf (save (*source));

    auto target = makeProcessor();
    target->prepareToPlay (rate, 512);
    // 600 samples against the source's 1000, so the length tells which take is in place.
    captureRamp (*target, 600);

    // Builds a full state blob from a copy of the good one with only the CAPTURE element changed.
    // The parameters stay intact, which lets the loop check that they are applied although the
    // take is refused.
    const auto withCapture = [&good] (std::function<void (juce::XmlElement&)> change)
    {
        auto xml = std::make_unique<juce::XmlElement> (*good);
        change (*xml->getChildByName ("CAPTURE"));
        return blobOf (*xml);
    };
    const auto data = good->getChildByName ("CAPTURE")->getStringAttribute ("data");
    // The first case keeps the text and lowers only the count, to 7999 where 2 x 1000 x 4 = 8000
    // bytes are needed. In the overflow case the product of the two figures is near 2^62 before
    // the four bytes a sample are counted.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "one byte short", withCapture ([&] (auto& c) { c.setAttribute ("data", "7999." + data.fromFirstOccurrenceOf (".", false, false)); }) },
        { "no channels", withCapture ([] (auto& c) { c.setAttribute ("channels", 0); }) },
        { "negative length", withCapture ([] (auto& c) { c.setAttribute ("length", -4); }) },
        { "huge byte count", withCapture ([] (auto& c) { c.setAttribute ("data", "1099511627776.AAAA"); }) },
        { "negative byte count", withCapture ([] (auto& c) { c.setAttribute ("data", "-5."); }) },
        { "overflowing size", withCapture ([] (auto& c) { c.setAttribute ("length", 2147483647); c.setAttribute ("channels", 2147483647); }) },
        { "absurd rate", withCapture ([] (auto& c) { c.setAttribute ("sr", "1e-300"); }) },
        { "infinite rate", withCapture ([] (auto& c) { c.setAttribute ("sr", "inf"); }) },
    };

    for (const auto& [what, blob] : cases)
    {
        // Reset for each case, so that 77 afterwards must come from this blob and not from the one
        // before.
        setGap (*target, 0.0f);
        restore (*target, blob);
        EXPECT_EQ (gapOf (*target), 77.0f) << what;
        EXPECT_EQ (target->engine.snapshot().takeLength, 600) << what;
        // A refused take must not be left waiting either, or the next prepareToPlay would replace
        // the current one.
        EXPECT_FALSE (target->engine.hasTakeToAdopt()) << what;
        EXPECT_EQ (xmlOf (save (*target))->getChildByName ("CAPTURE")->getStringAttribute ("length"), "600") << what;
    }
}

TEST (State, EveryCaptureChildIsRemoved)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    auto xml = xmlOf (save (*source));
    // The copy is allocated with new because the parent takes ownership of it.
    xml->addChildElement (new juce::XmlElement (*xml->getChildByName ("CAPTURE")));
    ASSERT_EQ (xml->getNumChildElements(), 22);

    auto target = makeProcessor();
    target->prepareToPlay (rate, 512);
    restore (*target, blobOf (*xml));
    EXPECT_EQ (target->engine.snapshot().takeLength, 1000);
    // A capture left in the parameter tree would be written again by the next save, beside the
    // live take. The tree therefore holds the 20 parameters and nothing else, and a save adds
    // exactly one capture.
    EXPECT_EQ (target->parameters.state.getNumChildren(), 20);
    EXPECT_EQ (xmlOf (save (*target))->getNumChildElements(), 21);
}

TEST (State, TakeKeptOverAReleaseIsSaved)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    const auto whileActive = xmlOf (save (*source))->getChildByName ("CAPTURE")->getStringAttribute ("data");

    // Releasing must not drop the take, and the text must match the one saved while active.
    source->releaseResources(); // a host deactivates the plug-in, then saves the project
    const auto saved = xmlOf (save (*source));
    const auto* capture = saved->getChildByName ("CAPTURE");
    ASSERT_NE (capture, nullptr);
    EXPECT_EQ (capture->getStringAttribute ("data"), whileActive);

    source->prepareToPlay (rate, 512);
    source->engine.postCommand (EngineCommand::startCapture); // a new capture is armed: no take to save
    juce::AudioBuffer<float> block (2, 64);
    // The audio thread takes the command at a block where the worker is not copying the kept take
    // for its render; it leaves it for the next block otherwise.
    for (int blocks = 0; blocks < 200 && (blocks == 0 || source->engine.waitingCommand() == EngineCommand::startCapture);
         ++blocks)
    {
        // Processing writes its output into the same block, so it is silenced again each time.
        block.clear();
        process (*source, block);
        // The first pass goes on at once; later ones give the worker 5 ms to finish. With 200
        // blocks at most, the loop ends after about a second of sleeping even if the command is
        // never taken.
        juce::Thread::sleep (blocks == 0 ? 0 : 5);
    }
    ASSERT_TRUE (source->engine.snapshot().recording);
    // While recording, the old take is gone and the new one is incomplete, so the state holds
    // parameters only.
    EXPECT_EQ (xmlOf (save (*source))->getChildByName ("CAPTURE"), nullptr);
}

TEST (State, SavesDuringReleaseAndPrepareAlwaysHoldTheTakeBitForBit)
{
    // Hosts deactivate and reactivate a plug-in (after an export, on a rate change) while the
    // message thread may save the project at any moment.
    auto processor = makeProcessor();
    processor->prepareToPlay (rate, 512);
    captureRamp (*processor, 4000);
    // The state saved before the threads start is the yardstick for the saves that follow. Once
    // the saver runs, both threads only read it.
    const auto reference = xmlOf (save (*processor));
    const auto* referenceCapture = reference->getChildByName ("CAPTURE");
    ASSERT_NE (referenceCapture, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> saves { 0 }, lost { 0 }, changed { 0 };
    std::thread saver ([&]
    {
        // The saver only counts; the counters are judged on the main thread after the join. A
        // missing capture and a changed one are kept apart because they point to different faults.
        while (! done.load())
        {
            const auto xml = xmlOf (save (*processor));
            const auto* capture = xml != nullptr ? xml->getChildByName ("CAPTURE") : nullptr;
            // The false argument means that the order of attributes matters too.
            if (capture == nullptr)
                ++lost;
            else if (! capture->isEquivalentTo (referenceCapture, false))
                ++changed;
            ++saves;
        }
    });

    // Rates and block sizes change together, and twelve passes go through the four pairs three
    // times. The last pass leaves the processor at 22050 Hz. A save at any of these rates must
    // still hold the 48000 Hz original, not the converted take.
    const double rates[] = { 44100.0, 96000.0, 48000.0, 22050.0 };
    const int blockSizes[] = { 64, 512, 1024, 4096 };
    for (int i = 0; i < 12; ++i)
    {
        processor->releaseResources();
        processor->prepareToPlay (rates[i % 4], blockSizes[i % 4]);
    }
    // The twelve passes may end before the saver has done much, so the test waits for at least 50
    // saves. The limit of 10 s keeps a stuck save from hanging the run.
    if (! waitUntil ([&] { return saves.load() >= 50; }, 10000))
        stopBecauseAThreadIsStuck ("the saving thread made " + std::to_string (saves.load()) + " of 50 saves in 10 s");
    // The flag must be set before the join, or the saver would never leave its loop. The join also
    // makes the counters final.
    done = true;
    saver.join();

    EXPECT_EQ (lost.load(), 0) << "of " << saves.load() << " saves";
    EXPECT_EQ (changed.load(), 0) << "of " << saves.load() << " saves";

    // Back at the take's own rate the live take is the original, sample for sample.
    processor->prepareToPlay (rate, 512);
    const auto after = xmlOf (save (*processor));
    EXPECT_TRUE (after->getChildByName ("CAPTURE")->isEquivalentTo (referenceCapture, false));
    EXPECT_EQ (processor->engine.snapshot().takeLength, 4000);
    // The last sample of the left ramp, 3999 / 4000, compared exactly: a take converted to another
    // rate and back would hardly match.
    EXPECT_EQ (liveTakeOf (processor->engine).getSample (0, 3999), 3999.0f / 4000.0f);
}

TEST (State, TakeRecordedAtOneRateIsSavedAtItsOwnRateAfterAReprepare)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (rate, 512);
    captureRamp (*processor, 1000);
    // Kept for later, because the timeline position is counted in samples and changes with the
    // rate.
    const auto startBefore = processor->engine.snapshot().startTL;
    const auto before = xmlOf (save (*processor));

    processor->prepareToPlay (96000.0, 512); // no release in between
    // Twice the rate needs twice the samples for the same time: 1000 becomes 2000, and the start
    // doubles as well.
    EXPECT_EQ (processor->engine.snapshot().takeLength, 2000);
    EXPECT_EQ (processor->engine.snapshot().startTL, 2 * startBefore);
    const auto after = xmlOf (save (*processor));
    // The saved element still has the length, rate and data of the recording, so repeated rate
    // changes do not wear the take down.
    EXPECT_TRUE (after->getChildByName ("CAPTURE")->isEquivalentTo (before->getChildByName ("CAPTURE"), false));
}

// A host may restore a project while its audio thread runs under the processor's callback lock: the
// restore converts the take without that lock, and the take is in place afterwards.
TEST (State, RestoreAtAnotherRateFinishesWhileTheAudioCallbackHoldsItsLock)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    const auto state = save (*source);

    auto target = makeProcessor();
    // Twice the source's rate, so the restore has to convert the take and not merely copy it.
    target->prepareToPlay (2.0 * rate, 512);
    std::atomic<bool> finished { false };
    // Declared outside the locked block so that the join can come after the lock is released.
    std::thread host;
    {
        // This thread plays the part of a running audio callback. A restore that needed this lock
        // would wait until the deadline.
        const juce::ScopedLock audioCallback (target->getCallbackLock());
        host = std::thread (
            [&]
            {
                target->setStateInformation (state.getData(), (int) state.getSize());
                finished = true;
            });
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! finished.load() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        EXPECT_TRUE (finished.load()) << "the restore did not finish within 20 s while the callback held its lock";
    }
    // Only after the lock is gone: if the restore was waiting for it, it can now finish, and the
    // join returns instead of hanging.
    host.join();

    EXPECT_EQ (target->engine.snapshot().takeLength, 2000);
    EXPECT_EQ (target->engine.snapshot().startTL, 2 * source->engine.snapshot().startTL);
}

TEST (State, SavesWhileCapturesComeAndGoNeverHoldAMixedTake)
{
    // Every capture records one constant value, so a saved take mixing two captures shows.
    auto processor = makeProcessor();
    processor->prepareToPlay (rate, 512);

    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, withTake { 0 };
    std::thread saver ([&]
    {
        while (! done.load())
        {
            const auto xml = xmlOf (save (*processor));
            const auto* capture = xml->getChildByName ("CAPTURE");
            // No capture is a valid state here, between a clear or a start and the next stop.
            if (capture == nullptr)
                continue;
            ++withTake;
            // A capture that the reader refuses counts as mixed too. Otherwise the spread between
            // the lowest and highest sample of the first channel must be exactly zero, since a
            // whole capture is one constant.
            const auto restored = readCaptureElement (*xml, rate);
            if (! restored.has_value())
                ++mixed;
            else if (restored->phrases[0].audio.findMinMax (0, 0, restored->takeLength()).getLength() != 0.0f)
                ++mixed;
        }
    });

    auto& engine = processor->engine;
    for (int take = 1; take <= 60; ++take)
    {
        // Every seventh pass clears the take instead of recording, so saves also meet a take that
        // is being removed.
        engine.postCommand (take % 7 == 0 ? EngineCommand::clearTake : EngineCommand::startCapture);
        juce::AudioBuffer<float> block (2, 100);
        const auto commandTaken = [&] { return (int) engine.waitingCommand() == static_cast<int> (EngineCommand::none); };
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        // At least five blocks, which is 500 samples, and then as many more as it takes until the
        // command has been picked up.
        for (int i = 0; i < 5 || ! commandTaken(); ++i) // a command waits while a save copies the take
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                // FAIL leaves the test at once. Destroying a thread that is still joinable ends
                // the whole program, so the saver is stopped first.
                done = true;
                saver.join();
                FAIL() << "take " << take << ": the command was still waiting for a save after 10 s";
            }
            // Refilled before each call because processing overwrites the block. Pass 25 records
            // 0.25 throughout, and the next pass a different value.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), float (take) / 100.0f, 100);
            process (*processor, block);
        }
        engine.postCommand (EngineCommand::stopCapture);
        process (*processor, block);
        // Leaves the finished take in place for a moment, so the saver has a chance to catch it.
        juce::Thread::sleep (2);
    }
    done = true;
    saver.join();

    EXPECT_EQ (mixed.load(), 0) << "of " << withTake.load() << " saves with a take";
    // Without a single save that held a take, the zero above would prove nothing.
    EXPECT_GT (withTake.load(), 0);
}

TEST (State, CommandsThatRewriteTheTakeWaitForARunningSave)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (rate, 512);
    captureRamp (*processor, 1000);
    auto& engine = processor->engine;
    juce::AudioBuffer<float> block (2, 64);

    for (auto command : { EngineCommand::clearTake, EngineCommand::startCapture })
    {
        // The take's render is in place first: with no blocks coming, the worker would otherwise
        // install it between two of the blocks below, and the block it meets plays without the engine.
        ASSERT_TRUE (waitUntil ([&] { return ! engine.snapshot().renderBusy; }, 10000)) << "the take's render stayed busy";

        // The block runs while a reader (as a save or an export would) holds the take.
        const bool read = engine.readTakeAndSwell ([&] (const TakeAndSwell&)
        {
            // Posted and processed from inside the reader, on the same thread, so the take is
            // certain to be held when the block runs. The block must neither wait nor touch the
            // take; it leaves the command for later.
            engine.postCommand (command);
            block.clear();
            process (*processor, block);
            EXPECT_EQ (engine.snapshot().takeLength, 1000);
            EXPECT_EQ ((int) engine.waitingCommand(), static_cast<int> (command)); // still waiting
        });
        ASSERT_TRUE (read);

        // With the reader gone, the next block carries out the command. Clearing the take and
        // starting a capture both bring the length to 0.
        process (*processor, block);
        EXPECT_EQ (engine.snapshot().takeLength, 0);
        EXPECT_EQ ((int) engine.waitingCommand(), static_cast<int> (EngineCommand::none));
        // Ends the capture that the second command began, then records a new take of 1000 samples
        // so that each command starts from the same state.
        engine.postCommand (EngineCommand::stopCapture);
        process (*processor, block);
        captureRamp (*processor, 1000);
    }
}

TEST (State, JunkInARestoredStateIsNotSavedBackAndANanRateKeepsTheTake)
{
    auto source = makeProcessor();
    source->prepareToPlay (rate, 512);
    captureRamp (*source, 1000);
    setGap (*source, 55.0f);
    auto xml = xmlOf (save (*source));
    xml->createNewChildElement ("PARIM")->setAttribute ("id", "gapMs"); // a bit-flipped PARAM
    xml->getChildByName ("CAPTURE")->setAttribute ("sr", "nan");
    xml->getChildByAttribute ("id", "mode")->setAttribute ("junk", "1");

    auto target = makeProcessor();
    // A different rate from the source's, so that a conversion would show: 1000 samples from 48000
    // to 44100 Hz would come to about 919.
    target->prepareToPlay (44100.0, 512);
    restore (*target, blobOf (*xml));
    EXPECT_EQ (gapOf (*target), 55.0f);
    EXPECT_EQ (target->engine.snapshot().takeLength, 1000); // recorded at the engine's own rate

    const auto saved = xmlOf (save (*target));
    EXPECT_EQ (saved->getChildByName ("PARIM"), nullptr);
    EXPECT_FALSE (saved->getChildByAttribute ("id", "mode")->hasAttribute ("junk"));
    // The 20 parameters and one capture: the PARIM child was dropped on the way in.
    EXPECT_EQ (saved->getNumChildElements(), 21);
    // The unusable rate is replaced by the one the engine ran at, so the next save carries a
    // proper number.
    EXPECT_EQ (saved->getChildByName ("CAPTURE")->getDoubleAttribute ("sr"), 44100.0);
}

// The whole saved state is what the framework writes for the same document, so a project saved
// now opens in earlier versions and the other way round.
TEST (State, SavedTakeIsWrittenByteForByteAsTheFrameworkWritesIt)
{
    // Mono and stereo differ in how samples follow one another in the data, so both are written.
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto take = EngineHarness::makeTake (44100.0, 0.5, 0.1, channels);
        auto processor = makeProcessor();
        // The processor is never prepared, so the save works from the take handed in. The engine
        // gets a copy, which leaves the original for the comparison below. The start is negative
        // on purpose.
        processor->engine.handInRestoredTake (
            PassTakes::ofOneTake (juce::AudioBuffer<float> (take), take.getNumSamples(), 44100.0, -321));

        const auto blob = save (*processor);
        const auto xml = xmlOf (blob);
        ASSERT_NE (xml, nullptr);
        // Reading the blob and letting the framework write it again must give the same bytes,
        // header and closing zero included.
        EXPECT_EQ (blob, blobOf (*xml));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (bytes.fromBase64Encoding (xml->getChildByName ("CAPTURE")->getStringAttribute ("data")));
        ASSERT_EQ (bytes.getSize(), (size_t) (channels * take.getNumSamples() * 4));
        for (int i = 0; i < take.getNumSamples(); i += 101)
        {
            // Samples lie frame by frame, so the last channel of frame i sits at 4 x (i x channels
            // + channels - 1). In stereo, frame 101 gives byte 812. Checking the last channel
            // would expose data stored one channel after the other.
            const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData())
                                                                + 4 * (i * channels + channels - 1));
            float sample;
            // Copies the bit pattern into a float; a cast would convert the integer's value
            // instead.
            std::memcpy (&sample, &bits, sizeof (sample));
            EXPECT_EQ (sample, take.getSample (channels - 1, i));
        }
    }
}

namespace
{
// The take the engine plays from, copied out, with its place on the timeline: the one place these
// tests read the engine's take.
struct AdoptedTake
{
    juce::AudioBuffer<float> audio;
    // Counted in samples at the rate the engine runs at, not at the rate the take was saved with.
    int64_t startTL = 0;
};

AdoptedTake adoptedTakeOf (const VesperineAudioProcessor& processor)
{
    // Buffer, length and start are read in separate calls, so no block may be processed in
    // between. Only the reported length is copied, whatever the size of the buffer.
    const auto capture = liveTakeOf (processor.engine);
    const int length = processor.engine.snapshot().takeLength;
    AdoptedTake take { juce::AudioBuffer<float> (capture.getNumChannels(), length), processor.engine.snapshot().startTL };

    for (int channel = 0; channel < capture.getNumChannels(); ++channel)
        take.audio.copyFrom (channel, 0, capture, channel, 0, length);

    return take;
}
} // namespace

// A take saved at one rate and restored into a host running at another plays at the same pitch,
// level and length in seconds, at the same place on the timeline; a mono take fills both channels.
TEST (State, TakeRestoredAtAnotherRateKeepsItsPitchLevelAndLength)
{
    // One conversion to check. The last field picks the order of restore and prepare, which must
    // not change the result.
    struct Case
    {
        double takeRate;
        int channels;
        double hostRate;
        bool restoredBeforePrepare;
    };
    const Case cases[] = {
        { 44100.0, 2, 48000.0, false }, { 44100.0, 2, 48000.0, true },  { 96000.0, 2, 48000.0, false },
        { 22050.0, 1, 48000.0, false }, { 48000.0, 2, 44100.0, false }, { 48000.0, 2, 48000.0, false },
    };
    // The tone fills the whole take, so pitch and level can be measured anywhere in it. 1.3 s
    // leaves more than a second after the ends are cut off.
    constexpr double toneHz = 440.0, seconds = 1.3, startSec = 0.1;
    constexpr float amplitude = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.takeRate) + " Hz take, " + juce::String (c.channels) + " channels, into "
                      + juce::String (c.hostRate) + " Hz" + (c.restoredBeforePrepare ? ", restored first" : ""));
        const auto take = TakeBuilder (c.takeRate, seconds, c.channels).tone (0.0, seconds, toneHz, amplitude);
        auto source = makeProcessor();
        // The start is given in samples at the take's own rate: 0.1 s is 4410 at 44100 Hz and must
        // come out near 4800 at 48000 Hz.
        EngineHarness::adoptTake (source->engine, take.buffer(), c.takeRate, std::llround (startSec * c.takeRate));
        const auto blob = save (*source);

        auto processor = makeProcessor();
        // Tells the processor the host's rate before either order runs, without preparing it.
        processor->setRateAndBufferSizeDetails (c.hostRate, 512);
        if (c.restoredBeforePrepare)
            restore (*processor, blob);
        processor->prepareToPlay (c.hostRate, 512);
        if (! c.restoredBeforePrepare)
            restore (*processor, blob);

        const auto adopted = adoptedTakeOf (*processor);
        const double sample = 1.0 / c.hostRate;
        // One host sample of tolerance, since a converted length need not be whole. 57330 samples
        // at 44100 Hz become about 62400 at 48000 Hz, both 1.3 s.
        EXPECT_NEAR (adopted.audio.getNumSamples() * sample, seconds, sample);
        EXPECT_NEAR ((double) adopted.startTL * sample, startSec, sample);
        ASSERT_EQ (adopted.audio.getNumChannels(), 2);

        // The middle of the take, clear of its ends.
        const int first = (int) (0.1 * c.hostRate);
        const int count = adopted.audio.getNumSamples() - 2 * first;
        // Guards the measurements: at 48000 Hz, 62400 samples less 4800 at each end leave 52800,
        // more than a second of tone.
        ASSERT_GT (count, (int) c.hostRate);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE ("channel " + std::to_string (channel));
            EXPECT_NEAR (measure::zeroCrossingHz (adopted.audio, channel, first, count, c.hostRate), toneHz, 0.01);
            // The effective level of a sine is its peak divided by the square root of 2, so 0.5
            // gives about 0.354. The ratio in decibels must be within 0.1 of zero. A mono take has
            // to reach this on both channels.
            const auto level = measure::rms (adopted.audio.getReadPointer (channel, first), count);
            EXPECT_NEAR (juce::Decibels::gainToDecibels (level / (amplitude / std::sqrt (2.0))), 0.0, 0.1);
        }
    }
}
