/*
 * Drives a SwellView that is bound to a real processor and checks the parameter values, gestures
 * and pixels that result. Input goes in through pressAt, dragTo and release or through mouse
 * events; a ParameterLog listening on the processor notes each begin, value and end, and valueOf
 * reads where the parameter ended up. The view is set to 624 x 182 because the pixel positions are
 * worked out by hand for that size. Tests on a take use a fixture that first feeds blocks to the
 * processor until the swell is rendered, which also switches the layout to the time window.
 */
#include "EngineTestSeam.h"
// The swell display as a component: the parameters each drag moves, the host gestures
// around them, the type caption, and painting with a rendered take.
#include "EngineTestHarness.h"
#include "PixelProbes.h"
#include "processor/ParameterLayout.h"
#include "processor/VesperineAudioProcessor.h"
#include "ViewTestSupport.h"
#include "views/SwellView.h"

namespace
{
namespace id = ParameterIds;
constexpr double rate = 48000.0;

// Records what the view does to the parameters: values and gesture edges, by parameter ID.
class ParameterLog : private juce::AudioProcessorParameter::Listener
{
public:
    // Listens to every parameter, so a drag that moves one it should not is noticed too. Create it
    // after any set-up values are written, or they are logged as well.
    explicit ParameterLog (VesperineAudioProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // The parameters keep plain pointers to their listeners, so the log has to take itself off
    // before it goes, and the processor must outlive it.
    ~ParameterLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // The IDs that saw any event, in first-seen order.
    std::vector<juce::String> touched() const
    {
        // A linear search keeps the order of first appearance, which the drag test compares with
        // the order of writing; a set would lose it.
        std::vector<juce::String> ids;
        for (const auto& event : events)
            if (std::find (ids.begin(), ids.end(), event.first) == ids.end())
                ids.push_back (event.first);
        return ids;
    }

    // "b" for a gesture begin, "v" per value, "e" for a gesture end.
    juce::String sequenceOf (const juce::String& parameterId) const
    {
        juce::String sequence;
        for (const auto& event : events)
            if (event.first == parameterId)
                sequence << event.second;
        return sequence;
    }

    // True for exactly one begin, at least one value and one end: "bvve" passes, "be" is too
    // short, and "bvebve" fails because its middle holds more than values. The length test is
    // needed since an empty middle would pass containsOnly.
    bool isClosedGesture (const juce::String& parameterId) const
    {
        const auto sequence = sequenceOf (parameterId);
        return sequence.length() >= 3 && sequence.startsWith ("b") && sequence.endsWith ("e")
               && sequence.substring (1, sequence.length() - 1).containsOnly ("v");
    }

    // One list for all parameters in order of arrival, holding ID and letter; the values
    // themselves are not kept.
    std::vector<std::pair<juce::String, juce::String>> events;

private:
    // Listeners are told an index, while the tests compare IDs. A parameter without an ID of this
    // kind is logged under its number.
    juce::String idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->getParameterID() : juce::String (index);
    }

    void parameterValueChanged (int index, float) override { events.emplace_back (idOf (index), "v"); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.emplace_back (idOf (index), starting ? "b" : "e");
    }

    VesperineAudioProcessor& processor;
};

// Gives the value in the parameter's own unit, such as ms or dB, and not the 0 to 1 the host sees.
// The ID must exist, since the pointer is used unchecked.
float valueOf (VesperineAudioProcessor& processor, const char* parameterId)
{
    return processor.parameters.getRawParameterValue (parameterId)->load();
}

// Takes the value in the parameter's own unit and converts it, because the notifying setter
// expects 0 to 1. It opens no gesture.
void setValue (VesperineAudioProcessor& processor, const char* parameterId, float value)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct DragCase
{
    const char* what;
    void (*setUp) (VesperineAudioProcessor&);
    // Positions in the view's own pixels. The press has to land on the handle as it stands after
    // setUp, so the Hall row presses at 206.4 and not at the Plate's 250.8.
    juce::Point<float> press, to;
    std::vector<std::pair<const char*, float>> expected; // in the order the drag writes them
};

void noSetUp (VesperineAudioProcessor&) {}

// Hand-computed at 624 x 182 with no take (unanchored).
TEST (SwellViewDrag, EachZoneMovesExactlyItsParametersInOneGesture)
{
    // Expected values are what the parameter holds after rounding: 29.6 / 177.6 s is 166.7 ms and
    // is stored as 167. Pulled far up, the level stops at the plot's top, 1 / 0.6 = +4.4 dB;
    // pulled far down it stops at 6 % of the height, 0.06 / 0.6 = -20 dB. The body starts at midX,
    // so x 460 is 148 px of 296, half of 4 s.
    const DragCase cases[] {
        // level (164 - 48.8) / 144 / 0.6 = 4/3 -> +2.5 dB; gap 29.6 / 177.6 s
        { "curve end: level and gap",
          noSetUp,
          { 312.0f, 77.6f },
          { 282.4f, 48.8f },
          { { id::swellGainDb, 2.5f }, { id::gapMs, 167.0f } } },
        { "curve end far out: both clamp to their ranges",
          noSetUp,
          { 312.0f, 77.6f },
          { 0.0f, 0.0f },
          { { id::swellGainDb, 4.4f }, { id::gapMs, 200.0f } } },
        { "curve end down to the floor of -20 dB",
          noSetUp,
          { 312.0f, 77.6f },
          { 600.0f, 400.0f },
          { { id::swellGainDb, -20.0f }, { id::gapMs, -500.0f } } },
        // half of 0.58 W from the curve's end: (1/2)^2 x 12 s
        { "curve start: length", noSetUp, { 190.6f, 164.0f }, { 140.32f, 164.0f }, { { id::swellMs, 3000.0f } } },
        { "curve start past the end: 0.06 W",
          noSetUp,
          { 190.6f, 164.0f },
          { 400.0f, 164.0f },
          { { id::swellMs, 128.0f } } }, // (0.06 / 0.58)^2 x 12 s
        { "word marker: start", noSetUp, { 315.0f, 120.0f }, { 371.2f, 120.0f }, { { id::offsetMs, 200.0f } } },
        { "word marker far right", noSetUp, { 315.0f, 120.0f }, { 700.0f, 120.0f }, { { id::offsetMs, 400.0f } } },
        { "decay: 5 s of Plate", noSetUp, { 250.8f, 164.0f }, { 162.0f, 164.0f }, { { id::decaySec, 5.0f } } },
        { "decay of a Hall",
          [] (VesperineAudioProcessor& p) { setValue (p, id::reverbType, 2.0f); },
          { 206.4f, 164.0f },
          { 258.2f, 164.0f },
          { { id::decaySec, 1.0f } } },
        // pre-delay 76.96 / 82.88 x 200 ms; level 0.4 / 0.6 -> -3.5 dB
        { "square: pre-delay and level",
          [] (VesperineAudioProcessor& p) { setValue (p, id::preDelayMs, 100.0f); },
          { 270.56f, 77.6f },
          { 235.04f, 106.4f },
          { { id::preDelayMs, 186.0f }, { id::swellGainDb, -3.5f } } },
        { "body: 148 / 296 of 4 s", noSetUp, { 400.8f, 92.0f }, { 460.0f, 92.0f }, { { id::srcMs, 2000.0f } } },
        { "body left of the word: shortest", noSetUp, { 400.8f, 92.0f }, { 100.0f, 92.0f }, { { id::srcMs, 50.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor for each row, so every drag starts from the default values its numbers
        // assume.
        VesperineAudioProcessor processor;
        c.setUp (processor);
        SwellView view (processor);
        view.setSize (624, 182);

        // Made after setUp, so that the parameters written there do not show up among those the
        // drag touched.
        ParameterLog log (processor);
        view.pressAt (c.press);
        // The press has to have picked up the zone under it before the drag means anything; a
        // mismatch ends the whole test, not just this row.
        ASSERT_EQ (view.getDragZone(), view.zoneAt (c.press));
        view.dragTo (c.to);
        view.release();
        EXPECT_EQ (view.getDragZone(), SwellZone::noZone);

        std::vector<juce::String> expectedIds;
        for (const auto& [parameterId, value] : c.expected)
        {
            expectedIds.push_back (parameterId);
            EXPECT_NEAR (valueOf (processor, parameterId), value, 1e-3) << parameterId;
            EXPECT_TRUE (log.isClosedGesture (parameterId)) << parameterId << ": " << log.sequenceOf (parameterId);
        }
        // Equality in both directions: no other parameter saw an event, and the first events came
        // in the order listed.
        EXPECT_EQ (log.touched(), expectedIds);
    }
}

TEST (SwellViewDrag, APressWithoutMovingSetsTheValueAtThePressPoint)
{
    VesperineAudioProcessor processor;
    SwellView view (processor);
    view.setSize (624, 182);
    ParameterLog log (processor);

    // The default marker is at 312, so this point is well outside its reach, and neither the press
    // nor the release may write anything.
    view.pressAt ({ 371.2f, 120.0f }); // 59 px right of the marker: nothing there
    EXPECT_EQ (view.getDragZone(), SwellZone::noZone);
    view.release();
    EXPECT_TRUE (log.events.empty());

    // The press already writes: the marker jumps to the pointer instead of keeping its distance
    // from it. 5 / 118.4 x 400 = 16.9 ms, stored as 17.
    view.pressAt ({ 317.0f, 120.0f }); // 5 px right of the marker: 5 / 118.4 x 400 ms
    EXPECT_EQ (log.sequenceOf (id::offsetMs), "bv");
    view.release();
    EXPECT_EQ (log.sequenceOf (id::offsetMs), "bve");
    EXPECT_FLOAT_EQ (valueOf (processor, id::offsetMs), 17.0f);
}

TEST (SwellViewDrag, TypeCaptionStepsTheReverbTypeAndWraps)
{
    VesperineAudioProcessor processor;
    SwellView view (processor);
    view.setSize (624, 182);

    // The type starts at 0 and each press adds one, so the sixth press wraps from 5 back to 0.
    for (int expected : { 1, 2, 3, 4, 5, 0 })
    {
        // A new log for each press, so the sequence below is that of a single step.
        ParameterLog log (processor);
        view.pressAt ({ 260.0f, 19.0f });
        // The gesture is opened and closed within the press. No drag zone is left behind, and the
        // release below has nothing to end.
        EXPECT_EQ (log.sequenceOf (id::reverbType), "bve");
        EXPECT_EQ (log.touched(), std::vector<juce::String> { id::reverbType });
        EXPECT_EQ ((int) valueOf (processor, id::reverbType), expected);
        EXPECT_EQ (view.getDragZone(), SwellZone::noZone);
        view.release();
    }
}


TEST (SwellViewDrag, MouseEventsHoverPressDragAndRelease)
{
    VesperineAudioProcessor processor;
    SwellView view (processor);
    view.setSize (624, 182);
    ParameterLog log (processor);
    // The body handle's default place: 312 + 88.8 for 1.2 s, at mid-height.
    const juce::Point<float> body { 400.8f, 92.0f };

    view.mouseMove (mouseEventAt (view, body, {}));
    EXPECT_EQ (view.getHoverZone(), SwellZone::bodyHandle);
    view.mouseExit (mouseEventAt (view, { 0.0f, 0.0f }, {}));
    EXPECT_EQ (view.getHoverZone(), SwellZone::noZone);

    // The right button must not start a drag, so neither a zone nor an event may follow.
    view.mouseDown (mouseEventAt (view, body, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (view.getDragZone(), SwellZone::noZone);
    EXPECT_TRUE (log.events.empty());

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    view.mouseDown (mouseEventAt (view, body, left));
    EXPECT_EQ (view.getDragZone(), SwellZone::bodyHandle);
    view.mouseDrag (mouseEventAt (view, { 460.0f, 92.0f }, left));
    // The release arrives without modifiers, as the button is no longer down, and still has to
    // close the gesture.
    view.mouseUp (mouseEventAt (view, { 460.0f, 92.0f }, {}));
    EXPECT_TRUE (log.isClosedGesture (id::srcMs));
    EXPECT_FLOAT_EQ (valueOf (processor, id::srcMs), 2000.0f);
}

TEST (SwellViewDrag, DisabledViewIgnoresInput)
{
    VesperineAudioProcessor processor;
    SwellView view (processor);
    view.setSize (624, 182);
    view.setEnabled (false);
    ParameterLog log (processor);

    // Calls the view's own methods instead of sending mouse events, so the check for a disabled
    // view has to be inside them.
    view.hoverAt ({ 400.8f, 92.0f });
    view.pressAt ({ 400.8f, 92.0f });
    view.dragTo ({ 460.0f, 92.0f });
    view.release();
    view.pressAt ({ 260.0f, 19.0f });
    EXPECT_EQ (view.getHoverZone(), SwellZone::noZone);
    EXPECT_EQ (view.getDragZone(), SwellZone::noZone);
    EXPECT_TRUE (log.events.empty());
}

TEST (SwellViewDrag, ClosingTheWindowMidDragEndsTheGestures)
{
    VesperineAudioProcessor processor;
    // Declared outside the inner block so that it outlives the view and sees the gesture ends sent
    // while the view is destroyed. A host would otherwise go on treating both parameters as being
    // held.
    ParameterLog log (processor);
    {
        SwellView view (processor);
        view.setSize (624, 182);
        view.pressAt ({ 312.0f, 77.6f });
        view.dragTo ({ 282.4f, 48.8f });
        // One value from the press and one from the drag, with the end still to come.
        EXPECT_EQ (log.sequenceOf (id::gapMs), "bvv");
    }
    EXPECT_TRUE (log.isClosedGesture (id::swellGainDb));
    EXPECT_TRUE (log.isClosedGesture (id::gapMs));
}

//==============================================================================
// A 2 s take with a word at 0.8 s whose level rises and falls like two syllables.
juce::AudioBuffer<float> makeSpokenTake()
{
    auto take = EngineHarness::makeTake (rate, 2.0, 0.8);
    // Starts at the word, so whatever the take holds before 0.8 s stays as it was made.
    for (int i = (int) (0.8 * rate); i < take.getNumSamples(); ++i)
    {
        const double t = i / rate - 0.8;
        // Swings between 0.4 and 1.0 with a period of 0.3 s: 0.4 at the word's start, 1.0 after
        // 0.15 s and 0.4 again after 0.3 s. It never reaches 0, so the word has no silent gap.
        const auto envelope = (float) (0.4 + 0.6 * std::abs (std::sin (juce::MathConstants<double>::pi * t / 0.3)));
        for (int channel = 0; channel < take.getNumChannels(); ++channel)
            take.setSample (channel, i, take.getSample (channel, i) * envelope);
    }
    return take;
}

// Set VESPERINE_SWELLVIEW_PNG to a folder to look at the display in the state a test leaves it.
void saveSnapshotIfAsked (SwellView& view, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VESPERINE_SWELLVIEW_PNG", {});
    if (folder.isEmpty())
        return;

    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f);
    auto file = juce::File (folder).getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so an older picture has to go first or the new
    // one would be written behind it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

// A processor holding a rendered take.
class SwellViewWithTake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
        processor.prepareToPlay (rate, 512);
        EngineHarness::adoptTake (processor.engine, makeSpokenTake(), rate, 0);

        const auto deadline = juce::Time::getMillisecondCounter() + 15000;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, 64);
        // Feeds silent blocks until the swell is there or the 15 s are up. Both conditions matter:
        // renderBusy can be false before a render has begun, so a swell length above 0 is required
        // too.
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // processBlock writes its output into the same buffer, which would otherwise be the
            // next block's input.
            block.clear();
            processor.processBlock (block, midi);
            if (! processor.engine.snapshot().renderBusy
                && processor.engine.snapshot().swellLength > 0)
                break;
            juce::Thread::sleep (2);
        }
        // A fatal failure in SetUp keeps the test body from running, so the tests below can count
        // on a swell being there.
        ASSERT_GT (processor.engine.snapshot().swellLength, 0) << "the restored take's swell was not rendered within 15 s";
        onsetSec = processor.engine.snapshot().onsetSeconds;
        ASSERT_NEAR (onsetSec, 0.8, 0.02);
        // Uses the onset the engine reports, as it may be up to 20 ms off the nominal 0.8 s. The
        // window runs from 0.12 s before it to the take's end; with exactly 0.8 s that is 1.32 s.
        viewLen = 2.0 - (onsetSec - 0.12);
        view.setSize (624, 182);
    }

    VesperineAudioProcessor processor;
    // Declared after the processor it refers to, so it is built later and destroyed earlier.
    SwellView view { processor };
    double onsetSec = -1.0;
    double viewLen = 0.0;
};

TEST_F (SwellViewWithTake, LayoutIsAnchoredOnTheRenderedWord)
{
    const auto l = view.computeLayout();
    ASSERT_TRUE (l.anchored);
    EXPECT_NEAR (l.viewLen, viewLen, 1e-9);
    // The word is 0.12 s into the window, whatever onset was found.
    EXPECT_NEAR (l.wordX, 319.0 + 0.12 / viewLen * 289.0, 1e-3);
}

TEST_F (SwellViewWithTake, AnchoredWordAndBodyDragsReadTheTimeWindow)
{
    ParameterLog log (processor);
    const auto l = view.computeLayout();
    view.pressAt ({ l.wordX, 120.0f });
    // A quarter of the way across the window. The offset counts from the onset, which itself is
    // 0.12 s in: with a window of 1.32 s, -0.12 + 0.33 = 0.21 s, or 210 ms.
    view.dragTo ({ 319.0f + 0.25f * 289.0f, 120.0f });
    view.release();
    const double offset = valueOf (processor, id::offsetMs);
    EXPECT_NEAR (offset, (-0.12 + 0.25 * viewLen) * 1000.0, 0.5);
    EXPECT_EQ (log.touched(), std::vector<juce::String> { id::offsetMs });

    // The body is measured from the moved word: p = 0.75 of the window.
    const auto moved = view.computeLayout();
    // Needs the layout computed after the first drag, since moving the word has moved the body
    // handle as well.
    view.pressAt ({ moved.bodyEndX, moved.midY });
    ASSERT_EQ (view.getDragZone(), SwellZone::bodyHandle);
    view.dragTo ({ 319.0f + 0.75f * 289.0f, moved.midY });
    view.release();
    // Subtracting the offset gives the length from the moved word: with a window of 1.32 s, -120 +
    // 990 - 210 = 660 ms.
    EXPECT_NEAR (valueOf (processor, id::srcMs), (-0.12 + 0.75 * viewLen) * 1000.0 - offset, 0.5);
    EXPECT_TRUE (log.isClosedGesture (id::srcMs));
}

TEST_F (SwellViewWithTake, PaintsWithTakeAndSwell)
{
    setValue (processor, id::preDelayMs, 60.0f);
    setValue (processor, id::reverbTone, 40.0f);
    setValue (processor, id::reverbType, 2.0f);
    setValue (processor, id::srcMs, 400.0f);
    setValue (processor, id::fadeShape, 2.0f);
    // Read after the parameters are set, so that the areas examined below match what is painted.
    const auto l = view.computeLayout();
    view.hoverAt ({ l.swellEndX, l.levelY });
    ASSERT_EQ (view.getHoverZone(), SwellZone::swellEndHandle);

    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f);
    // Twice the view's 624 px; atScale doubles the layout's coordinates to fit.
    EXPECT_EQ (image.getWidth(), 1248);
    saveSnapshotIfAsked (view, "swellview-take");

    // Ink where the word is, blank paper at the same height before it, the swell's blue curve.
    const auto atScale = [] (float x, float y, float w, float h)
    { return (juce::Rectangle<float> (x, y, w, h) * 2.0f).toNearestInt(); };
    // The band lies wholly above midY, from 0.14 to 0.04 of the plot height over it, about 20 to 6
    // px.
    const auto bandTop = l.midY - 0.14f * l.plotH, bandHeight = 0.1f * l.plotH;
    // Starts 6 px right of the marker, and its counterpart ends 6 px left of it, so the marker's
    // own line counts in neither.
    const auto wordArea = atScale (l.wordX + 6.0f, bandTop, 30.0f, bandHeight);
    const auto beforeWord = atScale (l.wordX - 36.0f, bandTop, 30.0f, bandHeight);
    // The 4 px added above and below keep a curve drawn right at the level or the bottom line
    // inside the area.
    const auto swellArea =
        atScale (l.swellStartX, l.levelY - 4.0f, l.swellEndX - l.swellStartX, l.bottomY - l.levelY + 8.0f);
    const auto paper = atScale (l.right - 40.0f, l.bottomY - 30.0f, 30.0f, 20.0f);
    pixels::expectTakeDrawn (image, wordArea, beforeWord, swellArea);
    EXPECT_GT (pixels::shareWhere (image, paper, pixels::isLightGrey), 0.6)
        << "paper " << pixels::colourAt (image, paper);
    // The checks above are not fatal, so this point is reached after a failure too and the picture
    // is kept for it.
    if (HasFailure())
        ADD_FAILURE() << pixels::keepForLooking (image, "swellview-take");
}

TEST (SwellViewPaint, PaintsWhileRecordingWithoutATake)
{
    VesperineAudioProcessor processor;
    SwellView view (processor);
    view.setSize (624, 182);
    // Sets the recording state through the test seam, without feeding any audio, so the view has
    // to paint with no samples and no take.
    SwellEngineTestSeam::setRecording (processor.engine, true);
    view.hoverAt ({ 260.0f, 19.0f });
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), 624);
    saveSnapshotIfAsked (view, "swellview-recording");
    const auto l = view.computeLayout();
    // The snapshot is taken at scale 1, so layout coordinates serve as pixels directly.
    const auto paper = juce::Rectangle<float> (l.left + 20.0f, l.bottomY - 30.0f, 40.0f, 20.0f).toNearestInt();
    EXPECT_GT (pixels::shareWhere (image, paper, pixels::isLightGrey), 0.6)
        << "paper " << pixels::colourAt (image, paper);
    SwellEngineTestSeam::setRecording (processor.engine, false);
}
} // namespace
