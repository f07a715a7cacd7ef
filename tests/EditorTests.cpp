// The plug-in window: layout on the design grid, the status line and the capture buttons.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "PixelProbes.h"
#include "ViewTestSupport.h"
#include "editor/EditorLayout.h"
#include "editor/StatusLine.h"
#include "editor/VesperineAudioProcessorEditor.h"
#include "processor/VesperineAudioProcessor.h"
#include "views/SwellView.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
// JUCE keeps this function out of its public headers, so it is declared here by hand; the
// signature must match JUCE's own or the test program won't link.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using editorLayout::Control;

// A plain juce::String (const char*) expects ASCII, so expected texts with multi-byte characters
// go through here: the three bytes e2 80 94 become one dash character.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Delivers queued messages (button clicks, asynchronous parameter updates) for a while.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    // The test comes after the body, so the queue is emptied at least once, even for a wait of 0
    // ms.
    do
    {
        // With true the call returns false on an empty queue instead of blocking, which ends this
        // inner loop once everything pending has been delivered.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        // The short sleep gives other threads a chance to post messages before the next round.
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Records what the processor tells the host.
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // ChangeDetails also reports latency, program and parameter-info changes; those are left
        // out, so the count stands for changes of the saved state alone.
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    int stateChanges = 0;
};

// A prepared processor played by hand, with its window open.
class EditorFixture : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    // At 48000 Hz one block lasts 512 / 48000 = 0.0107 s, which is why a capture one block long
    // shows as 0.01 s below.
    static constexpr int blockSize = 512;

    // The editor is created last, so it opens on a processor that already has its play head, rate
    // and block size.
    EditorFixture()
    {
        processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
        processor.setPlayHead (&playHead);
        // Calling prepareToPlay() directly doesn't set what getSampleRate() and getBlockSize()
        // return; this call does, as a host would before preparing.
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        // The caller owns the editor that createEditorIfNeeded() returns, hence the unique_ptr;
        // the processor just keeps a pointer to it as its active editor.
        editor.reset (dynamic_cast<VesperineAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }

    // The order matters. The processor must forget its active editor before that editor is
    // destroyed, and the editor must go while its processor still exists. The play head is
    // detached because it is declared after the processor and so is destroyed before it.
    ~EditorFixture() override
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        processor.setPlayHead (nullptr);
    }

    // Plays one block, either silence or the next stretch of source, and moves the timeline on by
    // the same amount. A source needs at least two channels, as channels 0 and 1 are both read.
    void processBlock (const juce::AudioBuffer<float>* source = nullptr)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        // The block was cleared first, so what the source doesn't cover stays silent. A 9 s stem
        // has 432000 samples, or 843 full blocks and 384 samples: the 844th block gets those 384
        // and ends in 128 zeros.
        if (source != nullptr)
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, *source, c, fed,
                                juce::jlimit (0, blockSize, source->getNumSamples() - fed));
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        // The play head moves after processing, so the processor sees the position of the block's
        // first sample.
        playHead.timeInSamples += blockSize;
        // This counts silent blocks too, so a source passed in after some silence is read from the
        // matching offset and not from its start.
        fed += blockSize;
    }

    // Takes the value in the parameter's own units and converts it, because
    // setValueNotifyingHost() expects 0 to 1. The id must exist: an unknown one gives a null
    // pointer, which is dereferenced here.
    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Reads the label as it stands. The tests call timerCallback() first, so that the text
    // reflects the engine's present state.
    juce::String status() { return editor->getStatusLabel().getText(); }

    // Declared first and therefore destroyed last, after the play head and the editor that refer
    // to it.
    VesperineAudioProcessor processor;
    vesperine::host::ScriptedPlayHead playHead;
    std::unique_ptr<VesperineAudioProcessorEditor> editor;
    // Samples played so far, which is also the read position in the source given to
    // processBlock().
    int fed = 0;
};
} // namespace

//==============================================================================
TEST (EditorLayout, DesignUnitsScaleWithTheWidthAndRoundEachValue)
{
    // The design is 900 units wide, so 675 / 900 = 0.75 and 1800 / 900 = 2.
    EXPECT_FLOAT_EQ (editorLayout::scaleForWidth (675), 0.75f);
    EXPECT_FLOAT_EQ (editorLayout::scaleForWidth (1800), 2.0f);
    // roundToInt takes halves to the even neighbour: 16.5 -> 16, 193.5 -> 194.
    EXPECT_EQ (editorLayout::toPixels ({ 22, 72, 94, 14 }, 675), juce::Rectangle<int> (16, 54, 70, 10));
    // Width and height are rounded on their own, not derived from rounded edges: y 178.5 becomes
    // 178 and height 8.25 becomes 8, whereas rounding the bottom edge, 186.75, to 187 would make
    // the height 9.
    EXPECT_EQ (editorLayout::toPixels ({ 258, 238, 160, 11 }, 675), juce::Rectangle<int> (194, 178, 120, 8));
    EXPECT_EQ (editorLayout::toPixels ({ 250, 42, 638, 432 }, 1800), juce::Rectangle<int> (500, 84, 1276, 864));
    // A scale that is no round number: 1000 / 900 = 1.111 turns 13, 3, 5, 7 into 14.44, 3.33,
    // 5.56, 7.78, so values go both down and up.
    EXPECT_EQ (editorLayout::toPixels ({ 13, 3, 5, 7 }, 1000), juce::Rectangle<int> (14, 3, 6, 8));
}

TEST (EditorLayout, EveryKnobSitsSixteenUnitsBelowItsCaption)
{
    const std::pair<Control, Control> pairs[] = {
        { Control::decayLabel, Control::decayKnob },   { Control::toneLabel, Control::toneKnob },
        { Control::preDelayLabel, Control::preDelayKnob }, { Control::levelLabel, Control::levelKnob },
        { Control::lengthLabel, Control::lengthKnob }, { Control::bodyLabel, Control::bodyKnob },
        { Control::gapLabel, Control::gapKnob },       { Control::startLabel, Control::startKnob },
    };
    for (const auto& [label, knob] : pairs)
    {
        const auto l = editorLayout::designBoundsOf (label);
        const auto k = editorLayout::designBoundsOf (knob);
        EXPECT_EQ (l.getHeight(), 14);
        // Measured from top to top: the caption is 14 units high, so 2 units stay free between it
        // and the knob.
        EXPECT_EQ (k.getY(), l.getY() + 16);
        EXPECT_EQ (k.getX(), l.getX());
        EXPECT_EQ (k.getWidth(), l.getWidth());
        EXPECT_EQ (k.getHeight(), k.getX() < 250 ? 94 : 84);
    }
    // The two share one place because the note selector takes over from the length knob while the
    // swell is synced.
    EXPECT_EQ (editorLayout::designBoundsOf (Control::noteSelector), editorLayout::designBoundsOf (Control::lengthKnob));
}

TEST (EditorLayout, SyncOutlineRunsAroundTheLengthKnobWithRoundedCorners)
{
    // The scales of the smallest window, the design size and the largest window.
    for (float s : { 0.75f, 1.0f, 2.0f })
    {
        const auto path = editorLayout::syncOutlinePath (s);
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getX(), 250.0f * s, 1.0e-3f);
        EXPECT_NEAR (bounds.getY(), 282.0f * s, 1.0e-3f);
        EXPECT_NEAR (bounds.getRight(), 352.0f * s, 1.0e-3f);
        EXPECT_NEAR (bounds.getBottom(), 406.0f * s, 1.0e-3f);

        // The corner itself is cut off by the rounding; the middle of each edge is on the path.
        EXPECT_FALSE (path.contains (250.0f * s + 0.5f, 282.0f * s + 0.5f));
        // 301 is halfway between the left edge at 250 and the right edge at 352, far from both
        // rounded corners.
        EXPECT_TRUE (path.contains (301.0f * s, 282.0f * s + 0.5f));
        // Ten units in from both edges must be inside again, which limits how much the rounding
        // may cut away.
        EXPECT_TRUE (path.contains (250.0f * s + 10.0f * s, 282.0f * s + 10.0f * s));
    }
}

//==============================================================================
TEST_F (EditorFixture, OpensAtTheDesignSizeWithLimitsAndAFixedShape)
{
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 480);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // 900 / 480 is exactly 1.875, and both limits below have the same shape (675 / 360 and 1800 /
    // 960), so clamping to a limit never conflicts with the fixed ratio.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.875);
    EXPECT_EQ (constrainer->getMinimumWidth(), 675);
    EXPECT_EQ (constrainer->getMinimumHeight(), 360);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1800);
    EXPECT_EQ (constrainer->getMaximumHeight(), 960);

    // Each request gives a range of widths, because the test leaves open whether the constrainer
    // adjusts the width or the height to regain the shape. Requests outside the limits on both
    // sides leave one possible width.
    struct Request
    {
        juce::Rectangle<int> asked;
        int minWidth, maxWidth;
    };
    const Request requests[] = {
        { { 0, 0, 1200, 480 }, 675, 1800 }, // wider than the shape
        { { 0, 0, 900, 700 }, 675, 1800 },  // taller
        { { 0, 0, 200, 100 }, 675, 675 },   // below the limits
        { { 0, 0, 4000, 3000 }, 1800, 1800 }, // above them
    };
    for (const auto& request : requests)
    {
        SCOPED_TRACE (request.asked.toString());
        // This goes through the constrainer; a plain setSize() would take the asked size as it is.
        editor->setBoundsConstrained (request.asked);
        EXPECT_GE (editor->getWidth(), request.minWidth);
        EXPECT_LE (editor->getWidth(), request.maxWidth);
        // Sizes are whole pixels, so the ratio can't be exact. At 675 wide, one pixel of height
        // shifts it by about 0.005, so one pixel off passes and two don't.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.875, 0.01);
        EXPECT_LE (editor->getHeight(), 960);
        EXPECT_GE (editor->getHeight(), 360);
    }
}

TEST_F (EditorFixture, EveryControlIsPlacedOnTheScaledDesignGrid)
{
    for (const auto [width, height] : { std::pair { 675, 360 }, std::pair { 900, 480 }, std::pair { 1800, 960 } })
    {
        // A changed size calls resized() before setSize() returns, so the children's bounds can be
        // read at once.
        editor->setSize (width, height);
        for (const auto& placement : editorLayout::controlTable())
        {
            SCOPED_TRACE (juce::String (width) + " control " + juce::String ((int) placement.control));
            // The expected bounds come from the layout table itself, so this checks that the
            // editor follows the table; the scaling has its own tests above.
            EXPECT_EQ (editor->getControl (placement.control).getBounds(),
                       editorLayout::toPixels (placement.design, width));
        }
    }
}

TEST_F (EditorFixture, KnobTextBoxesAcceptTypedValues)
{
    for (auto control : { Control::toneKnob, Control::lengthKnob, Control::decayKnob, Control::startKnob })
    {
        auto* knob = dynamic_cast<juce::Slider*> (&editor->getControl (control));
        ASSERT_NE (knob, nullptr);
        EXPECT_TRUE (knob->isTextBoxEditable());
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    }

    auto& decay = dynamic_cast<juce::Slider&> (editor->getControl (Control::decayKnob));
    // Synchronous notification runs the slider's listeners before setValue() returns, so the
    // parameter can be read on the next line without pumping messages.
    decay.setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("decaySec")->load(), 4.0f);
}

TEST_F (EditorFixture, SyncedLengthSwapsTheKnobForTheNoteSelectorWithinOneTick)
{
    auto& lengthKnob = editor->getControl (Control::lengthKnob);
    auto& noteSelector = editor->getControl (Control::noteSelector);
    auto& lengthLabel = editor->getControl (Control::lengthLabel);

    // The tests call the timer's callback by hand, so one call is exactly one tick and nothing
    // depends on real time passing.
    editor->timerCallback();
    // isVisible() reports the component's own flag, not whether it is on screen, so this works
    // although the window hasn't been shown.
    EXPECT_TRUE (lengthKnob.isVisible());
    EXPECT_FALSE (noteSelector.isVisible());
    EXPECT_FALSE (noteSelector.isEnabled());

    setParameter ("swellSync", 1.0f); // as the host's automation does, without a click on the window
    editor->timerCallback();
    EXPECT_FALSE (lengthKnob.isVisible());
    EXPECT_TRUE (noteSelector.isVisible());
    EXPECT_TRUE (noteSelector.isEnabled());
    // The caption serves both controls, so it must stay when the knob goes.
    EXPECT_TRUE (lengthLabel.isVisible());

    setParameter ("swellSync", 0.0f);
    editor->timerCallback();
    EXPECT_TRUE (lengthKnob.isVisible());
    EXPECT_FALSE (noteSelector.isVisible());

    // Automation arriving on another thread reaches the window through the message queue.
    std::thread automation ([this] { setParameter ("swellSync", 1.0f); });
    // Joining first makes sure the parameter has been set before the messages are pumped.
    automation.join();
    pumpMessages (50);
    editor->timerCallback();
    EXPECT_FALSE (lengthKnob.isVisible());
    EXPECT_TRUE (noteSelector.isVisible());

    // A resize keeps the state of the switch.
    editor->setSize (1800, 960);
    // The new size triggers a fresh layout, which must place both controls without making the
    // hidden one visible again.
    EXPECT_FALSE (lengthKnob.isVisible());
    EXPECT_TRUE (noteSelector.isVisible());
}

// Follows a click through its stages: a queued message, a command waiting in the engine, the audio
// block that carries it out, and the tick that shows the result.
TEST_F (EditorFixture, CaptureStopAndResetPostCommandsAndTheStatusFollowsTheNextBlock)
{
    auto& engine = processor.engine;
    editor->timerCallback();
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 ready to record"));
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), "Capture");
    EXPECT_FALSE (editor->getResetButton().isEnabled());
    EXPECT_FALSE (editor->getDragButton().isEnabled());

    // triggerClick() just posts a message, so the button's handler hasn't run until the queue is
    // pumped.
    editor->getCaptureButton().triggerClick();
    pumpMessages (20);
    // The command stays waiting until a block takes it. The casts to int let the test framework
    // compare and print plain numbers.
    EXPECT_EQ ((int) engine.waitingCommand(), (int) EngineCommand::startCapture);
    processBlock();
    editor->timerCallback();
    EXPECT_EQ (status(), "Recording... waiting for first word  0.01 s");
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), utf8 ("Stop \xe2\x96\xa0"));

    // The same button stops a running capture; its handler picks the command by the engine's
    // state.
    editor->getCaptureButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ ((int) engine.waitingCommand(), (int) EngineCommand::stopCapture);
    processBlock();
    editor->timerCallback();
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), "Capture");
    // Just the start of the text is compared, since the audio was silence and the word's position
    // in it isn't the point here.
    EXPECT_TRUE (status().startsWith (utf8 ("Ready \xe2\x80\x94 word @ ")));
    EXPECT_TRUE (editor->getResetButton().isEnabled());

    editor->getResetButton().triggerClick();
    pumpMessages (20);
    EXPECT_EQ ((int) engine.waitingCommand(), (int) EngineCommand::clearTake);
    processBlock();
    editor->timerCallback();
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 ready to record"));
    EXPECT_FALSE (editor->getResetButton().isEnabled());
}

// A host that runs no block while its transport stands: the click shows at once that Capture is
// armed, and a second click before any block takes it back.
TEST_F (EditorFixture, CaptureShowsArmedAtOnceAndASecondClickBeforeAnyBlockDisarms)
{
    auto& engine = processor.engine;
    editor->getCaptureButton().triggerClick();
    pumpMessages (20);
    editor->timerCallback();
    EXPECT_EQ (status(), utf8 ("Capture armed \xe2\x80\x94 waiting for the host to play"));
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), utf8 ("Stop \xe2\x96\xa0"));

    editor->getCaptureButton().triggerClick();
    pumpMessages (20);
    // The second click withdraws the waiting start; it doesn't leave a stop command behind for the
    // next block.
    EXPECT_EQ ((int) engine.waitingCommand(), (int) EngineCommand::none);
    editor->timerCallback();
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 ready to record"));
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), "Capture");
    // Running a block proves that nothing was left over that could still start a capture.
    processBlock();
    EXPECT_FALSE (engine.snapshot().recording);
}

// The swell display shows what the capture scope holds: an empty pass is empty, whatever the single
// take beside it holds.
TEST_F (EditorFixture, AnEmptyPassShowsTheEmptyDisplayBesideASingleTake)
{
    EngineHarness::adoptTake (processor.engine, EngineHarness::makeTake (rate, 4.0, 1.0), rate, 0);
    // The take is visible without a block or a tick in between: a restored take is adopted when it
    // is handed in.
    EXPECT_GT (editor->getSwellView().readInputs().takeLength, 0);

    processor.engine.setCaptureScope (CaptureScope::everyPhrase);
    editor->timerCallback();
    EXPECT_EQ (editor->getSwellView().readInputs().takeLength, 0);
    EXPECT_FALSE (editor->getSwellView().computeLayout().hasTake);
}

TEST_F (EditorFixture, ACaptureFromTheButtonEndsReadyWithTheWordTailAndBar)
{
    HostNotifications host;
    processor.addListener (&host);
    auto& engine = processor.engine;
    const auto take = EngineHarness::makeTake (rate, 4.0, 1.0);
    // The song position starts at 8 s while the word lies 1 s into the audio, so a status that
    // gave the time within the take instead of the song's time would not match.
    playHead.timeInSamples = (int64_t) (8.0 * rate);

    editor->timerCallback();
    editor->getCaptureButton().triggerClick();
    pumpMessages (20);

    bool sawWordDetected = false;
    // Recording begins when the first block takes the command, so block 0 must run before the
    // snapshot may end the loop. The cap of 1000 blocks, about 10.7 s of audio, stops a capture
    // that doesn't end by itself.
    for (int blocks = 0; blocks < 1000 && (blocks == 0 || engine.snapshot().recording); ++blocks)
    {
        processBlock (&take);
        editor->timerCallback();
        // The text is there for part of the recording and gone afterwards, so the flag remembers
        // having seen it.
        sawWordDetected = sawWordDetected || status().startsWith ("Word detected, finishing... ");
        EXPECT_FALSE (editor->getResetButton().isEnabled() && engine.snapshot().recording);
    }
    EXPECT_TRUE (sawWordDetected);
    ASSERT_FALSE (engine.snapshot().recording);

    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    // The swell is rendered on another thread and installed while blocks run, so the loop keeps
    // processing silence. The deadline is in real time, because the render's speed doesn't depend
    // on the audio clock.
    while (engine.snapshot().swellLength == 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        processBlock();
        juce::Thread::sleep (2);
    }
    ASSERT_GT (engine.snapshot().swellLength, 0) << "no swell was installed within 15 s of the finished take";

    editor->timerCallback();
    // The word's time on the song's timeline, as the bar hint gives the bar's.
    const auto word = statusLine::secs ((double) (engine.snapshot().startTL + engine.snapshot().wordPosition) / rate);
    const auto tail = statusLine::secs (engine.snapshot().swellLength / rate);
    // The hint names the bar at or before the swell's start, so a WAV dropped on that bar line
    // lies in time with the song.
    const auto bar = processor.barPositionBefore (engine.snapshot().swellStartSeconds);
    ASSERT_TRUE (bar.valid);
    // barIndex counts from 0 and the text from 1, hence the + 1.
    EXPECT_EQ (status(), utf8 ("Ready \xe2\x80\x94 word @ ") + word + " s, tail " + tail + utf8 (" s  \xc2\xb7  drag WAV @ bar ")
                             + juce::String (bar.barIndex + 1) + " (" + statusLine::secs (bar.startSec) + " s)");
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), "Capture");
    EXPECT_TRUE (editor->getResetButton().isEnabled());
    EXPECT_TRUE (editor->getDragButton().isEnabled());

    // The window's picture shows the take: ink where the word is, blank paper at the same height
    // before it, and the swell's blue curve rising towards the word.
    editor->setVisible (true);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    const SwellView* view = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* swellView = dynamic_cast<SwellView*> (child))
            view = swellView;
    ASSERT_NE (view, nullptr);
    const auto l = view->computeLayout();
    ASSERT_TRUE (l.hasTake);
    // The layout is in the view's own coordinates while the image covers the whole window, so the
    // view's position is added.
    const auto inWindow = [view] (float x, float y, float w, float h)
    { return juce::Rectangle<float> (x, y, w, h).toNearestInt() + view->getPosition(); };
    // The band runs from 14 % to 4 % of the plot height above the middle, which keeps a waveform's
    // thin centre line out of the comparison.
    const auto bandTop = l.midY - 0.14f * l.plotH, bandHeight = 0.1f * l.plotH;
    const auto wordArea = inWindow (l.wordX + 6.0f, bandTop, 30.0f, bandHeight);
    // Both areas are 30 pixels wide and stay 6 pixels away from wordX, so nothing drawn at the
    // word's very edge counts for either side.
    const auto beforeWord = inWindow (l.wordX - 36.0f, bandTop, 30.0f, bandHeight);
    // Four pixels of margin above the level line and below the bottom leave room for the curve's
    // thickness at its highest and lowest points.
    const auto swellArea =
        inWindow (l.swellStartX, l.levelY - 4.0f, l.swellEndX - l.swellStartX, l.bottomY - l.levelY + 8.0f);
    pixels::expectTakeDrawn (image, wordArea, beforeWord, swellArea);
    // HasFailure() covers the whole test so far, so the image is also kept when an earlier,
    // non-fatal check failed.
    if (HasFailure())
        ADD_FAILURE() << pixels::keepForLooking (image, "editor-with-take");

    // The host hears once that the saved state (the take) changed.
    EXPECT_GE (host.stateChanges, 1);
    // The count is taken here and compared after another tick: with no new change, the tick must
    // not tell the host again.
    const int told = host.stateChanges;
    editor->timerCallback();
    EXPECT_EQ (host.stateChanges, told);
    EXPECT_FALSE (engine.takeChangedSinceLastAsked());
    // The listener is a local object and the processor outlives it, so it has to be removed before
    // the test ends.
    processor.removeListener (&host);
}

TEST_F (EditorFixture, ClosingAndReopeningKeepsTheStatus)
{
    processor.engine.postCommand (EngineCommand::startCapture);
    processBlock();

    for (int i = 0; i < 20; ++i)
    {
        // As in the destructor, the processor is told first; otherwise createEditorIfNeeded()
        // would hand back the old editor's pointer.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        editor.reset (dynamic_cast<VesperineAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        // The widths cycle from 675 to 1125 at a fixed height. setSize() bypasses the constrainer,
        // so most of these windows are off the usual shape.
        editor->setSize (675 + 50 * (i % 10), 360);
        editor->timerCallback();
        EXPECT_TRUE (status().startsWith ("Recording... waiting for first word  "));
    }
}

TEST_F (EditorFixture, PaintsAtEverySizeAndKeepsTheLogoAreaClickable)
{
    // The logo's bounds are set by painting, so below they are read after the snapshot.
    EXPECT_TRUE (editor->getLogoBounds().isEmpty()); // nothing painted yet
    // getComponentAt() finds nothing in an invisible component, so the click check below needs
    // this.
    editor->setVisible (true);
    // Both start as true, the opposite of what is expected, so the checks can't pass on untouched
    // values.
    bool labelTakesClicks = true, childrenTakeClicks = true;
    editor->getStatusLabel().getInterceptsMouseClicks (labelTakesClicks, childrenTakeClicks);
    EXPECT_FALSE (labelTakesClicks);
    EXPECT_FALSE (childrenTakeClicks);

    for (const int width : { 675, 900, 1800 })
    {
        editor->setSize (width, editorLayout::heightForWidth (width));
        editor->timerCallback();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (image.getWidth(), width);

        // The background beside the left panel, the left end of "Capture" (clear of its text) and the
        // paper of the swell display, which shows no take yet.
        const auto background = editorLayout::toPixels ({ 2, 200, 8, 80 }, width);
        const auto capture = editorLayout::toPixels ({ 358, 412, 24, 16 }, width);
        const auto paper = editorLayout::toPixels ({ 290, 150, 40, 24 }, width);
        // Shares of matching pixels are compared instead of single pixels, which tolerates
        // smoothed edges and texture.
        EXPECT_GT (pixels::shareWhere (image, background, pixels::isDarkGrey), 0.95)
            << "background " << pixels::colourAt (image, background);
        EXPECT_GT (pixels::shareWhere (image, capture, pixels::isRed), 0.9)
            << "Capture " << pixels::colourAt (image, capture);
        EXPECT_GT (pixels::shareWhere (image, paper, pixels::isLightGrey), 0.8)
            << "paper " << pixels::colourAt (image, paper);
        if (HasFailure())
            ADD_FAILURE() << pixels::keepForLooking (image, "editor-" + juce::String (width));
        EXPECT_EQ (editor->getLogoBounds(), editorLayout::toPixels (editorLayout::vendorLogo, width));

        // The status line overlaps the logo; a click there reaches the window, not the label.
        const auto logoCentre = editor->getLogoBounds().getCentre();
        // Without this overlap the next check would pass whether or not the label let clicks
        // through.
        EXPECT_TRUE (editor->getStatusLabel().getBounds().intersects (editor->getLogoBounds()));
        EXPECT_EQ (editor->getComponentAt (logoCentre), editor.get());
    }
}

TEST_F (EditorFixture, EveryPhraseRecordsAPassAndShowsMutesAndClearsItsPhrases)
{
    HostNotifications host;
    processor.addListener (&host);
    auto& engine = processor.engine;
    auto& scope = editor->getScopeSelector();
    auto& navigator = editor->getPhraseNavigator();
    const auto clickScope = [&] (bool everyPhrase)
    {
        // The selector has three equal segments: 1/6 of the width is the centre of the first and
        // 1/2 the centre of the second.
        scope.mouseDown (mouseEventAt (scope, { scope.getWidth() * (everyPhrase ? 0.5f : 1.0f / 6.0f), scope.getHeight() * 0.5f }));
        editor->timerCallback();
    };

    clickScope (true);
    EXPECT_EQ (engine.getCaptureScope(), CaptureScope::everyPhrase);
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 press Capture and play the whole vocal"));
    EXPECT_FALSE (navigator.isVisible());

    editor->getCaptureButton().triggerClick();
    pumpMessages (20);
    editor->timerCallback();
    EXPECT_EQ (status(), utf8 ("Every phrase \xe2\x80\x94 waiting for the host to play"));
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), utf8 ("Stop \xe2\x96\xa0"));
    // The scope is locked as soon as Capture is armed, before any block has run.
    EXPECT_FALSE (scope.isEnabled());

    // Three words with quiet between them, played from timeline 0; Stop ends the pass.
    const auto stem = EngineHarness::makeThreeWords (rate);
    while (fed < stem.getNumSamples())
        processBlock (&stem);
    editor->timerCallback();
    // The phrases are counted while the pass is still recording, before Stop.
    EXPECT_TRUE (status().startsWith ("Recording the pass... 3 phrases  ")) << status();
    editor->getCaptureButton().triggerClick();
    pumpMessages (20);
    processBlock();

    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    // Both conditions are needed: all three swells must be there and the worker must have
    // finished.
    while ((engine.snapshot().pass.renderedPhrases < 3 || engine.snapshot().pass.renderBusy)
           && juce::Time::getMillisecondCounter() < deadline)
    {
        processBlock();
        juce::Thread::sleep (2);
    }
    ASSERT_EQ (engine.snapshot().pass.renderedPhrases, 3) << "no swells within 15 s of the pass's end";

    const auto places = engine.phrasePlaces();
    const auto shownAs = [&] (int phrase)
    {
        const auto& place = places[(size_t) phrase];
        // Phrases count from 0 in the engine and from 1 in the texts; word and length are in
        // samples and are divided by the rate to give seconds.
        return utf8 ("3 phrases \xc2\xb7 ") + juce::String (phrase + 1) + ": word @ " + statusLine::secs (place.word / rate)
               + " s, tail " + statusLine::secs (place.length / rate) + " s";
    };
    editor->timerCallback();
    EXPECT_EQ (status(), shownAs (0));
    EXPECT_TRUE (navigator.isVisible());
    EXPECT_EQ (navigator.getCaption(), "1 / 3");
    EXPECT_FALSE (navigator.getPreviousButton().isEnabled());
    EXPECT_TRUE (scope.isEnabled());
    // The stem's second word starts at 4 s and the pass at timeline 0, so the detected word may be
    // off by up to 50 ms.
    EXPECT_NEAR (places[1].word / rate, 4.0, 0.05);

    navigator.getNextButton().triggerClick();
    pumpMessages (20);
    editor->timerCallback();
    EXPECT_EQ (editor->getShownPhrase(), 1);
    EXPECT_EQ (navigator.getCaption(), "2 / 3");
    EXPECT_EQ (status(), shownAs (1));

    const int told = host.stateChanges;
    navigator.getMuteButton().triggerClick();
    pumpMessages (20);
    editor->timerCallback();
    EXPECT_FALSE (engine.isPhraseEnabled (1));
    // The neighbouring phrase is checked too, to show that the mute applies to the shown phrase
    // alone.
    EXPECT_TRUE (engine.isPhraseEnabled (0));
    EXPECT_EQ (status(), shownAs (1) + " (muted)");
    EXPECT_GT (host.stateChanges, told) << "a mute changes the saved state";

    editor->getResetButton().triggerClick();
    pumpMessages (20);
    editor->timerCallback();
    // No block runs between the click and this check: clearing a pass doesn't wait for the audio,
    // unlike clearing a single take.
    EXPECT_EQ (engine.snapshot().pass.phrases, 0);
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 press Capture and play the whole vocal"));
    EXPECT_FALSE (navigator.isVisible());

    clickScope (false);
    EXPECT_EQ (engine.getCaptureScope(), CaptureScope::onePhrase);
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 ready to record"));
    processor.removeListener (&host);
}

TEST_F (EditorFixture, LiveReportsItsLookaheadShowsTheLatestPhraseAndLeavesCaptureAlone)
{
    auto& scope = editor->getScopeSelector();
    const auto clickSegment = [&] (int segment)
    {
        // The centre of segment n is (2n + 1) / 6 of the width: 1/6, 3/6 and 5/6.
        scope.mouseDown (mouseEventAt (scope, { scope.getWidth() * (2.0f * (float) segment + 1.0f) / 6.0f, scope.getHeight() * 0.5f }));
        editor->timerCallback();
    };

    clickSegment (2);
    EXPECT_EQ (processor.engine.getCaptureScope(), CaptureScope::live);
    // 6.5 s of lookahead at 48000 Hz is 312000 samples, which the host is told as latency.
    EXPECT_EQ (processor.getLatencySamples(), 312000);
    EXPECT_EQ (status(), utf8 ("Live \xc2\xb7 lookahead 6.5 s"));
    EXPECT_FALSE (editor->getCaptureButton().isEnabled());
    EXPECT_FALSE (editor->getResetButton().isEnabled());

    // Three words from timeline 0: once the third has been rendered it is the one shown.
    const auto stem = EngineHarness::makeThreeWords (rate);
    while (fed < stem.getNumSamples() + 4 * (int) rate)
        processBlock (&stem);
    const auto deadline = juce::Time::getMillisecondCounter() + 15000;
    while (processor.engine.snapshot().live.renderBusy && juce::Time::getMillisecondCounter() < deadline)
    {
        processBlock();
        juce::Thread::sleep (2);
    }
    // One more block after the worker goes idle takes in a result that was finished since the last
    // one.
    processBlock();
    EXPECT_EQ (processor.engine.snapshot().live.phrasesHeard, 3);
    editor->timerCallback();
    // The text stops at 7.0, so a detected word anywhere from 7.00 to 7.09 s passes.
    EXPECT_TRUE (status().startsWith (utf8 ("Live \xc2\xb7 lookahead 6.5 s \xc2\xb7 word @ 7.0"))) << status();
    EXPECT_TRUE (editor->getSwellView().showsPhrase());
    EXPECT_FALSE (editor->getCaptureButton().isEnabled());

    clickSegment (0);
    EXPECT_EQ (processor.engine.getCaptureScope(), CaptureScope::onePhrase);
    // Leaving live must also take the reported latency back, or the host would go on compensating
    // for a delay that is gone.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (editor->getCaptureButton().isEnabled());
    EXPECT_EQ (status(), utf8 ("Empty \xe2\x80\x94 ready to record"));
}
