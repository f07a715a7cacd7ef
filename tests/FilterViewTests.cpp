/*
 * Checks the drawing geometry, the plotted response and the mouse handling of the filter panel,
 * from pure functions up to a live view. The FilterPlot tests pass plain rectangles and Cut
 * values, and the response tests compare the drawn curve with gains measured through the audio
 * filters. The view tests share a fixture that owns a processor and logs the gestures and value
 * changes of four parameters. There a view is built on the processor and painted once, because
 * painting makes its areas hittable; then mouse handlers are called directly and the parameters
 * and log are read back.
 */
#include "processor/ParameterLayout.h"
#include "processor/VesperineAudioProcessor.h"
#include "SignalMeasures.h"
#include "ViewTestSupport.h"
#include "views/FilterView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Spans x 8 to 174 and y 43 to 146. The first layout test ties it to what computeLayout gives for
// a 182 by 152 panel, so the view tests can use it to predict positions in a painted view.
const juce::Rectangle<float> plot { 8.0f, 43.0f, 166.0f, 103.0f };

struct TextCase
{
    float hz;
    const char* text;
};
} // namespace

TEST (FilterPlotLayout, PanelRowsAndPlotAtTheEditorSize)
{
    // Vertically the rows stack as title 6 to 20, strips 23 to 39 and plot 43 to 146, leaving 6
    // below. The strips run 9 to 90 and 92 to 173, two apart.
    const auto layout = FilterPlot::computeLayout (182.0f, 152.0f);

    EXPECT_EQ (layout.title, (juce::Rectangle<float> { 8.0f, 6.0f, 166.0f, 14.0f }));
    EXPECT_EQ (layout.lowStrip, (juce::Rectangle<float> { 9.0f, 23.0f, 81.0f, 16.0f }));
    EXPECT_EQ (layout.highStrip, (juce::Rectangle<float> { 92.0f, 23.0f, 81.0f, 16.0f }));
    EXPECT_EQ (layout.plotArea, plot);

    // The switch takes 27 of the strip's 81. The slope button starts one unit after it and stops
    // one short of the strip's right edge: 37 + 52 = 89 against 90.
    const auto strip = FilterPlot::computeStripLayout (layout.lowStrip);
    EXPECT_EQ (strip.toggleArea, (juce::Rectangle<float> { 9.0f, 23.0f, 27.0f, 16.0f }));
    EXPECT_EQ (strip.slopeArea, (juce::Rectangle<float> { 37.0f, 24.0f, 52.0f, 14.0f }));
    EXPECT_FLOAT_EQ (strip.light.getX(), 10.8f);
    EXPECT_FLOAT_EQ (strip.light.getY(), 27.0f);
    EXPECT_FLOAT_EQ (strip.light.getWidth(), 8.0f);
}

TEST (FilterPlotLayout, ASmallPanelGivesTheTitleItsRowFirstAndNeverNegativeSizes)
{
    // With a height of 30 the content ends at 24, so the title keeps its full 14 and the strip
    // starting at 23 gets the 1 that is left. The side margins need 16 of a width of 10, so widths
    // stop at zero instead of going to -6.
    const auto tiny = FilterPlot::computeLayout (10.0f, 30.0f);
    EXPECT_FLOAT_EQ (tiny.title.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (tiny.lowStrip.getY(), 23.0f);
    EXPECT_FLOAT_EQ (tiny.lowStrip.getHeight(), 1.0f);
    EXPECT_FLOAT_EQ (tiny.plotArea.getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (tiny.plotArea.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (tiny.lowStrip.getWidth(), 0.0f);

    // The switch is served first: it takes the whole 20, less than its usual 27, and the slope
    // button gets nothing.
    const auto narrowStrip = FilterPlot::computeStripLayout ({ 0.0f, 0.0f, 20.0f, 16.0f });
    EXPECT_FLOAT_EQ (narrowStrip.toggleArea.getWidth(), 20.0f);
    EXPECT_FLOAT_EQ (narrowStrip.slopeArea.getWidth(), 0.0f);
}

TEST (FilterPlotAxes, FrequencyIsLogarithmicFromTwentyHertzToTwentyKilohertz)
{
    EXPECT_FLOAT_EQ (FilterPlot::frequencyToX (20.0f, plot), 8.0f);
    EXPECT_FLOAT_EQ (FilterPlot::frequencyToX (20000.0f, plot), 174.0f);
    // The axis covers three decades in 166 units. The geometric mean, about 632 Hz, falls halfway
    // at 8 + 83 = 91, and 200 Hz, one decade up, falls a third of the way along.
    EXPECT_NEAR (FilterPlot::frequencyToX (std::sqrt (20.0f * 20000.0f), plot), 91.0f, 1.0e-3f);
    EXPECT_NEAR (FilterPlot::frequencyToX (200.0f, plot), 8.0f + 166.0f / 3.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (FilterPlot::frequencyToX (5.0f, plot), 8.0f);
    EXPECT_FLOAT_EQ (FilterPlot::frequencyToX (40000.0f, plot), 174.0f);

    // The tolerance is relative, 0.01 percent of the frequency, because on a logarithmic axis a
    // fixed error in x is a fixed ratio in hertz.
    for (const auto hz : { 20.0f, 100.0f, 632.0f, 5000.0f, 20000.0f })
        EXPECT_NEAR (FilterPlot::xToFrequency (FilterPlot::frequencyToX (hz, plot), plot), hz, hz * 1.0e-4f);

    // Positions outside the plot give the end frequencies. A plot without width gives the lowest
    // frequency, so no division by the zero width may reach the result.
    EXPECT_FLOAT_EQ (FilterPlot::xToFrequency (-50.0f, plot), 20.0f);
    EXPECT_FLOAT_EQ (FilterPlot::xToFrequency (500.0f, plot), 20000.0f);
    EXPECT_FLOAT_EQ (FilterPlot::xToFrequency (100.0f, { 8.0f, 43.0f, 0.0f, 103.0f }), 20.0f);

    // The cut's 5 Hz lies below its own minimum of 20 Hz, so the handle sits at the left edge. It
    // stays there when the plot has no width.
    const FilterPlot::Cut low { true, 5.0f, 1.0f, 20.0f, 500.0f };
    EXPECT_FLOAT_EQ (FilterPlot::cutToX (low, plot), 8.0f);
    EXPECT_FLOAT_EQ (FilterPlot::cutToX (low, { 8.0f, 43.0f, 0.0f, 103.0f }), 8.0f);
}

TEST (FilterPlotAxes, LevelRunsFromPlusFourAtTheTopToMinusThirtyAtTheBottom)
{
    EXPECT_FLOAT_EQ (FilterPlot::levelToY (4.0, plot), 43.0f);
    // The scale spans 34 dB over 103 units, about 3 units per dB, which puts 0 dB roughly 12 units
    // below the top. Levels beyond either end stick to that edge.
    EXPECT_FLOAT_EQ (FilterPlot::levelToY (0.0, plot), 43.0f + 103.0f * 4.0f / 34.0f);
    EXPECT_FLOAT_EQ (FilterPlot::levelToY (-30.0, plot), 146.0f);
    EXPECT_FLOAT_EQ (FilterPlot::levelToY (-80.0, plot), 146.0f);
    EXPECT_FLOAT_EQ (FilterPlot::levelToY (12.0, plot), 43.0f);
}

namespace
{
// The plotted response against sines measured through the swell's own cut filters at 48 kHz.
void expectPlotDrawsWhatTheFiltersDo (const FilterPlot::Cut& low, const FilterPlot::Cut& high,
                                      std::initializer_list<double> frequencies)
{
    // The settings take the cut's frequency as it stands, while responseDb first bounds it to
    // minHz and maxHz. The comparison therefore needs cuts whose frequency lies inside their own
    // range, as those below do.
    RenderSettings settings;
    settings.lowCutOn = low.on;
    settings.lowCutHz = low.hz;
    settings.lowCutSlope = (int) low.slope;
    settings.highCutOn = high.on;
    settings.highCutHz = high.hz;
    settings.highCutSlope = (int) high.slope;

    for (const auto hz : frequencies)
        EXPECT_NEAR (FilterPlot::responseDb (hz, low, high), measure::cutFilterGainDb (hz, settings, 48000.0)[0], 0.5)
            << hz << " Hz";
}

// Stands in for whichever side a case leaves out; the same default value serves as low cut and as
// high cut.
const FilterPlot::Cut off {};
// The values are on, frequency, slope index, minimum and maximum frequency. The digits in each
// name give the slope: index 0 is 6 dB per octave, 1 is 12 and 2 is 18.
const FilterPlot::Cut low6 { true, 100.0f, 0.0f, 20.0f, 500.0f };
const FilterPlot::Cut low12 { true, 100.0f, 1.0f, 20.0f, 500.0f };
const FilterPlot::Cut low18 { true, 100.0f, 2.0f, 20.0f, 500.0f };
const FilterPlot::Cut high6 { true, 2000.0f, 0.0f, 2000.0f, 20000.0f };
const FilterPlot::Cut high12 { true, 2000.0f, 1.0f, 2000.0f, 20000.0f };
const FilterPlot::Cut high18 { true, 2000.0f, 2.0f, 2000.0f, 20000.0f };
} // namespace

// Half a decibel is a pixel and a half of the plot at the editor's size.
TEST (FilterPlotResponse, DrawsWhatTheSwellsFiltersDo)
{
    expectPlotDrawsWhatTheFiltersDo (low6, off, { 25.0, 50.0, 100.0, 200.0, 1000.0 });
    expectPlotDrawsWhatTheFiltersDo (low12, off, { 25.0, 50.0, 100.0, 200.0, 1000.0 });
    expectPlotDrawsWhatTheFiltersDo (off, high6, { 500.0, 1000.0, 2000.0, 4000.0 });
    expectPlotDrawsWhatTheFiltersDo (off, high12, { 500.0, 1000.0, 2000.0, 4000.0 });
    // With both cuts on, the drawn curve has to combine the two responses, as the measured signal
    // passes through both.
    expectPlotDrawsWhatTheFiltersDo (low12, high12, { 100.0, 1000.0, 2000.0 });
    expectPlotDrawsWhatTheFiltersDo (off, off, { 30.0, 1000.0, 15000.0 });
}

// The 18 dB/Oct cut sounds 6 dB down at its frequency and 19.3 dB an octave out, and is drawn so.
TEST (FilterPlotResponse, EighteenDbPerOctaveDrawsWhatTheSwellsFiltersDo)
{
    expectPlotDrawsWhatTheFiltersDo (low18, off, { 50.0, 100.0, 200.0, 1000.0 });
    expectPlotDrawsWhatTheFiltersDo (off, high18, { 500.0, 1000.0, 2000.0, 4000.0 });
}

TEST (FilterPlotResponse, FrequencyBoundToTheParameterRangeAndFlooredAtMinusEighty)
{
    const FilterPlot::Cut lowOutOfRange { true, 5.0f, 1.0f, 20.0f, 500.0f };
    const FilterPlot::Cut lowAtItsMinimum { true, 20.0f, 1.0f, 20.0f, 500.0f };
    // Exact equality is intended: 5 Hz is bounded to 20 Hz before the response is computed, so
    // both calls work on the same numbers.
    EXPECT_EQ (FilterPlot::responseDb (20.0, lowOutOfRange, off), FilterPlot::responseDb (20.0, lowAtItsMinimum, off));
    // At 0.001 Hz, five decades below the cut, a second-order slope of 40 dB per decade would
    // reach about -200 dB, so the floor decides the result.
    EXPECT_NEAR (FilterPlot::responseDb (0.001, low12, off), -80.0, 1.0e-3);

    // Twelve decibels per octave well below the cut.
    EXPECT_NEAR (FilterPlot::responseDb (10.0, low12, off) - FilterPlot::responseDb (20.0, low12, off), -12.0, 0.1);
}

TEST (FilterPlotResponse, OrderFollowsTheClampedSlopeIndex)
{
    EXPECT_EQ (FilterPlot::filterOrder (-1.0f), 1);
    EXPECT_EQ (FilterPlot::filterOrder (0.0f), 1);
    // The index is truncated, not rounded: 1.7 becomes index 1 and so order 2. Indices outside 0
    // to 2 are held at the ends, and the order is the index plus one.
    EXPECT_EQ (FilterPlot::filterOrder (1.7f), 2);
    EXPECT_EQ (FilterPlot::filterOrder (2.0f), 3);
    EXPECT_EQ (FilterPlot::filterOrder (5.0f), 3);
}

TEST (FilterPlotText, SlopeCaptionsCycleAndFrequencyReadouts)
{
    EXPECT_EQ (FilterPlot::slopeCaption (0.0f), "6 dB");
    EXPECT_EQ (FilterPlot::slopeCaption (1.0f), "12 dB");
    EXPECT_EQ (FilterPlot::slopeCaption (2.0f), "18 dB");
    EXPECT_EQ (FilterPlot::slopeCaption (7.0f), "18 dB");
    EXPECT_EQ (FilterPlot::slopeCaption (-3.0f), "6 dB");
    EXPECT_EQ (FilterPlot::nextSlopeIndex (0.0f), 1);
    EXPECT_EQ (FilterPlot::nextSlopeIndex (1.0f), 2);
    // Cycling wraps from the last slope to the first, whereas the captions above hold an index
    // beyond the end at 18 dB.
    EXPECT_EQ (FilterPlot::nextSlopeIndex (2.0f), 0);

    // Hertz are cut to whole numbers, so 999.9 reads 999 Hz and not 1000 Hz just before the unit
    // changes. The kilohertz cases carry three digits, with two decimals at 2.5 kHz and one at 12
    // kHz.
    const std::vector<TextCase> cases {
        { 20.0f, "20 Hz" },      { 999.9f, "999 Hz" },     { 1000.0f, "1.00 kHz" },
        { 2500.0f, "2.50 kHz" }, { 12000.0f, "12.0 kHz" }, { 20000.0f, "20.0 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FilterPlot::frequencyText (c.hz), c.text);
}

TEST (FilterPlotHits, SwitchesAndButtonsFirstThenTheNearerHandle)
{
    FilterPlot::HitAreas areas;
    areas.lowToggle = { 9.0f, 23.0f, 27.0f, 16.0f };
    areas.lowSlope = { 37.0f, 24.0f, 52.0f, 14.0f };
    areas.highToggle = { 92.0f, 23.0f, 27.0f, 16.0f };
    areas.highSlope = { 120.0f, 24.0f, 52.0f, 14.0f };
    areas.plot = plot;
    // Handles at 50 and 150 put the dividing line at x = 100. The distance is taken along x only,
    // so points at any height inside the plot pick the same handle.
    areas.lowHandleX = 50.0f;
    areas.highHandleX = 150.0f;

    // Areas include their left and top edges but not their right and bottom ones. The switch ends
    // at 36 and the slope button starts at 37, so x = 36 hits neither; likewise y = 146 is already
    // outside the plot.
    const std::vector<std::pair<juce::Point<float>, FilterZone>> cases {
        { { 9.0f, 23.0f }, FilterZone::lowCutToggle }, // top-left edge belongs to the area
        { { 35.9f, 38.9f }, FilterZone::lowCutToggle },
        { { 36.0f, 30.0f }, FilterZone::none }, // right edge does not
        { { 37.0f, 30.0f }, FilterZone::lowCutSlopeButton },
        { { 100.0f, 30.0f }, FilterZone::highCutToggle },
        { { 171.0f, 37.0f }, FilterZone::highCutSlopeButton },
        { { 60.0f, 44.0f }, FilterZone::lowCutHandle },
        { { 100.0f, 140.0f }, FilterZone::lowCutHandle }, // a tie goes to the low cut
        { { 101.0f, 60.0f }, FilterZone::highCutHandle },
        { { 10.0f, 145.9f }, FilterZone::lowCutHandle },
        { { 100.0f, 146.0f }, FilterZone::none },
        { { 4.0f, 80.0f }, FilterZone::none },
    };

    for (const auto& [point, zone] : cases)
        EXPECT_EQ (FilterPlot::zoneAt (point, areas), zone) << point.x << ", " << point.y;

    // Default areas are empty, so even the origin, which is their corner, hits nothing.
    EXPECT_EQ (FilterPlot::zoneAt ({ 0.0f, 0.0f }, {}), FilterZone::none);
}

// The references below are initialised through the processor, so it has to be declared before
// them. The log is declared last and destroyed first, which is why the destructor takes it off the
// parameters while both still exist. An empty log speaks for these four parameters alone.
class FilterViewWithProcessor : public testing::Test
{
protected:
    FilterViewWithProcessor()
    {
        for (auto* parameter : { &lowCutOn, &lowCutHz, &lowCutSlope, &highCutHz })
            parameter->addListener (&log);
    }

    ~FilterViewWithProcessor() override
    {
        for (auto* parameter : { &lowCutOn, &lowCutHz, &lowCutSlope, &highCutHz })
            parameter->removeListener (&log);
    }

    // getValue returns the normalised 0 to 1 value; this turns it back into hertz, a slope index
    // or an on/off number.
    static float plainValue (juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    // Paints into an off-screen image, so no window is needed. Tests that press or hover call this
    // first, since the view finds no zones until it has been painted.
    void paintView (FilterView& view)
    {
        view.setBounds (0, 0, 182, 152);
        juce::Image canvas (juce::Image::ARGB, 182, 152, true);
        juce::Graphics g (canvas);
        view.paintEntireComponent (g, false);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    VesperineAudioProcessor processor;
    juce::RangedAudioParameter& lowCutOn { parameter (ParameterIds::lowCutOn) };
    juce::RangedAudioParameter& lowCutHz { parameter (ParameterIds::lowCutHz) };
    juce::RangedAudioParameter& lowCutSlope { parameter (ParameterIds::lowCutSlope) };
    juce::RangedAudioParameter& highCutHz { parameter (ParameterIds::highCutHz) };
    GestureLog log;
};

TEST_F (FilterViewWithProcessor, NothingCanBeHitBeforeTheFirstPaint)
{
    FilterView view (processor);
    // Setting the bounds is not enough: both points, one on the low cut's switch and one in the
    // plot, still hit nothing.
    view.setBounds (0, 0, 182, 152);

    EXPECT_EQ (view.zoneAt ({ 20.0f, 30.0f }), FilterZone::none);
    EXPECT_EQ (view.zoneAt ({ 90.0f, 100.0f }), FilterZone::none);

    view.mouseDown (mouseEventAt (view, { 20.0f, 30.0f }));
    EXPECT_TRUE (log.events.empty());
}

TEST_F (FilterViewWithProcessor, ReadsTheParameterRangesAndValues)
{
    // The view is neither sized nor painted here, so the cuts have to be readable straight after
    // construction.
    FilterView view (processor);
    const auto low = view.getLowCut();
    const auto high = view.getHighCut();

    EXPECT_FLOAT_EQ (low.minHz, 20.0f);
    EXPECT_FLOAT_EQ (low.maxHz, 500.0f);
    EXPECT_FLOAT_EQ (high.minHz, 2000.0f);
    EXPECT_FLOAT_EQ (high.maxHz, 20000.0f);
    EXPECT_FALSE (low.on);
    EXPECT_FLOAT_EQ (low.hz, 100.0f);
    EXPECT_FLOAT_EQ (high.hz, 10000.0f);
    EXPECT_FLOAT_EQ (low.slope, 1.0f);
}

TEST_F (FilterViewWithProcessor, SwitchesToggleOnPressWithAnyButtonInOneGesture)
{
    FilterView view (processor);
    paintView (view);

    view.mouseDown (mouseEventAt (view, { 20.0f, 30.0f }));
    EXPECT_FLOAT_EQ (plainValue (lowCutOn), 1.0f);
    // There is no mouseUp, so the press itself must open the gesture, change the value and close
    // it again. That is also why no drag zone remains at the end.
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));

    view.mouseDown (mouseEventAt (view, { 20.0f, 30.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FLOAT_EQ (plainValue (lowCutOn), 0.0f);
    EXPECT_EQ (log.count ("begin"), 2);
    EXPECT_EQ (log.count ("end"), 2);
    EXPECT_EQ (view.getDragZone(), FilterZone::none);
}

TEST_F (FilterViewWithProcessor, SlopeButtonsCycleSixTwelveEighteen)
{
    FilterView view (processor);
    paintView (view);

    // The slope starts at index 1, so three presses give 2, 0 and 1 and return it to where it
    // began.
    const std::vector<float> expected { 2.0f, 0.0f, 1.0f };
    for (const auto slope : expected)
    {
        view.mouseDown (mouseEventAt (view, { 60.0f, 30.0f }));
        view.mouseUp (mouseEventAt (view, { 60.0f, 30.0f }));
        EXPECT_FLOAT_EQ (plainValue (lowCutSlope), slope);
    }

    EXPECT_EQ (log.count ("begin"), 3);
    EXPECT_EQ (log.count ("end"), 3);
    EXPECT_EQ (log.count ("value"), 3);
}

TEST_F (FilterViewWithProcessor, DraggingAHandleSetsItsFrequencyWithinRangeInOneGesture)
{
    FilterView view (processor);
    paintView (view);
    const auto plotArea = view.getPlotArea();
    ASSERT_EQ (plotArea, plot);

    // The press jumps the handle to the press position.
    const auto pressX = FilterPlot::frequencyToX (200.0f, plotArea);
    view.mouseDown (mouseEventAt (view, { pressX, 120.0f }));
    EXPECT_EQ (view.getDragZone(), FilterZone::lowCutHandle);
    EXPECT_NEAR (plainValue (lowCutHz), 200.0f, 1.0f);
    ASSERT_FALSE (log.events.empty());
    EXPECT_EQ (log.events.front(), "begin");

    // Far beyond the low cut's range: held at its maximum; the vertical position does not matter.
    view.mouseDrag (mouseEventAt (view, { 170.0f, 0.0f }));
    EXPECT_FLOAT_EQ (plainValue (lowCutHz), 500.0f);
    view.mouseDrag (mouseEventAt (view, { -40.0f, 300.0f }));
    EXPECT_FLOAT_EQ (plainValue (lowCutHz), 20.0f);

    EXPECT_EQ (log.count ("end"), 0);
    view.mouseUp (mouseEventAt (view, { -40.0f, 300.0f }));
    EXPECT_EQ (view.getDragZone(), FilterZone::none);
    EXPECT_EQ (log.events.back(), "end");
    EXPECT_EQ (log.count ("begin"), 1);
    EXPECT_EQ (log.count ("end"), 1);
    // One change for the press and one for each of the two drags; releasing at the last position
    // adds none.
    EXPECT_EQ (log.count ("value"), 3);
    EXPECT_FLOAT_EQ (plainValue (highCutHz), 10000.0f);
}

TEST_F (FilterViewWithProcessor, TheHighCutHandleIsTheNearerOneOnTheRight)
{
    FilterView view (processor);
    paintView (view);

    view.mouseDown (mouseEventAt (view, { 160.0f, 100.0f }));
    EXPECT_EQ (view.getDragZone(), FilterZone::highCutHandle);
    EXPECT_NEAR (plainValue (highCutHz), FilterPlot::xToFrequency (160.0f, plot), 1.0f);

    // The position stands for about 21 Hz, so the high cut stops at its minimum of 2 kHz.
    view.mouseDrag (mouseEventAt (view, { 9.0f, 100.0f }));
    EXPECT_FLOAT_EQ (plainValue (highCutHz), 2000.0f);
    view.mouseUp (mouseEventAt (view, { 9.0f, 100.0f }));
    EXPECT_EQ (log.events.front(), "begin");
    EXPECT_EQ (log.events.back(), "end");
}

TEST_F (FilterViewWithProcessor, ClosingTheWindowMidDragEndsTheGesture)
{
    {
        // The inner scope destroys the view while the drag is still open and without a mouseUp, so
        // the closing "end" has to come from its destruction. The processor and log belong to the
        // fixture and outlive it.
        FilterView view (processor);
        paintView (view);
        view.mouseDown (mouseEventAt (view, { 30.0f, 100.0f }));
        view.mouseDrag (mouseEventAt (view, { 40.0f, 100.0f }));
        EXPECT_EQ (log.count ("end"), 0);
    }

    EXPECT_EQ (log.count ("begin"), 1);
    EXPECT_EQ (log.count ("end"), 1);
    EXPECT_EQ (log.events.back(), "end");
}

TEST_F (FilterViewWithProcessor, HoverMarksTheZoneUnderTheMouse)
{
    FilterView view (processor);
    paintView (view);

    view.mouseMove (mouseEventAt (view, { 60.0f, 30.0f }));
    EXPECT_EQ (view.getHoverZone(), FilterZone::lowCutSlopeButton);
    view.mouseMove (mouseEventAt (view, { 150.0f, 60.0f }));
    EXPECT_EQ (view.getHoverZone(), FilterZone::highCutHandle);
    // Painting again while a handle is hovered runs the drawing of the readout; the test passes if
    // that completes, as no pixels are compared.
    paintView (view); // with the readout showing
    view.mouseExit (mouseEventAt (view, { 200.0f, 60.0f }));
    EXPECT_EQ (view.getHoverZone(), FilterZone::none);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (FilterViewWithProcessor, ADisabledPanelIgnoresPresses)
{
    FilterView view (processor);
    paintView (view);
    // Disabled only after painting, so the areas exist and the presses are refused because of the
    // disabled state, not because nothing can be hit. They cover the switch, the slope button and
    // a handle, all on logged parameters.
    view.setEnabled (false);

    view.mouseDown (mouseEventAt (view, { 20.0f, 30.0f }));
    view.mouseDown (mouseEventAt (view, { 60.0f, 30.0f }));
    view.mouseDown (mouseEventAt (view, { 30.0f, 100.0f }));
    view.mouseDrag (mouseEventAt (view, { 170.0f, 100.0f }));
    view.mouseUp (mouseEventAt (view, { 170.0f, 100.0f }));

    EXPECT_TRUE (log.events.empty());
    EXPECT_FLOAT_EQ (plainValue (lowCutOn), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (lowCutHz), 100.0f);
}
