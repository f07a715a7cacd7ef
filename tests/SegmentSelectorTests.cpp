/*
 * Tests a segmented selector bound to one parameter: first its static geometry functions against
 * tables of numbers, then live selectors through clicks and parameter changes. The fixture owns
 * the processor, refers to two of its parameters and logs what their listeners hear, so a test can
 * compare the parameter's plain value, the selected index and the order of gesture events. Tests
 * that click set the bounds first, because a click is mapped by its share of the selector's size.
 * Selections are read straight after the call that changes them, so they must be right by the time
 * it returns.
 */
#include "processor/ParameterLayout.h"
#include "processor/VesperineAudioProcessor.h"
#include "ViewTestSupport.h"
#include "views/SegmentSelector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{


struct RectCase
{
    int index, count;
    float width, height;
    // Picks the axis that is divided by count: the height when true, the width when false. The
    // other axis keeps its full size.
    bool vertical;
    juce::Rectangle<float> expected;
};

struct IndexCase
{
    float position, length;
    int count, expected;
};
} // namespace

TEST (SegmentSelectorGeometry, SegmentRectanglesLeaveFourPixelsAtBothEndsOfTheirStrip)
{
    // A strip is length / count, and its segment gives up 4 px at both ends: 300 / 6 = 50, so
    // segment 5 starts at 250 + 4 = 254 and is 50 − 8 = 42 wide. The last two rows have strips
    // under 8 px (6 / 2 = 3 and 30 / 6 = 5): the size stops at 0 instead of going negative, while
    // the start still moves by 4, to 7 and 19.
    const std::vector<RectCase> cases {
        { 0, 6, 300.0f, 28.0f, false, { 4.0f, 0.0f, 42.0f, 28.0f } },
        { 5, 6, 300.0f, 28.0f, false, { 254.0f, 0.0f, 42.0f, 28.0f } },
        { 1, 2, 200.0f, 22.0f, false, { 104.0f, 0.0f, 92.0f, 22.0f } },
        { 1, 3, 200.0f, 22.0f, false, { 200.0f / 3.0f + 4.0f, 0.0f, 200.0f / 3.0f - 8.0f, 22.0f } },
        { 0, 6, 90.0f, 84.0f, true, { 0.0f, 4.0f, 90.0f, 6.0f } },
        { 5, 6, 90.0f, 84.0f, true, { 0.0f, 74.0f, 90.0f, 6.0f } },
        { 1, 2, 6.0f, 22.0f, false, { 7.0f, 0.0f, 0.0f, 22.0f } },
        { 3, 6, 90.0f, 30.0f, true, { 0.0f, 19.0f, 90.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const auto r = SegmentSelector::segmentBounds (c.index, c.count, c.width, c.height, c.vertical);
        SCOPED_TRACE (testing::Message() << "segment " << c.index << " of " << c.count
                                         << (c.vertical ? " vertical" : ""));
        EXPECT_FLOAT_EQ (r.getX(), c.expected.getX());
        EXPECT_FLOAT_EQ (r.getY(), c.expected.getY());
        EXPECT_FLOAT_EQ (r.getWidth(), c.expected.getWidth());
        EXPECT_FLOAT_EQ (r.getHeight(), c.expected.getHeight());
    }
}

TEST (SegmentSelectorGeometry, ClicksMapToTheStripUnderTheMouseIncludingGapsAndClamped)
{
    // With 50 px strips, 49.9 gives 0 and 50.0 gives 1. Positions outside are held to the first or
    // last index, so 300 / 50 = 6 becomes 5. A zero length gives 0, but a zero count gives −1, as
    // there is no index to return.
    const std::vector<IndexCase> cases {
        { 0.0f, 300.0f, 6, 0 },   { 49.9f, 300.0f, 6, 0 },  { 50.0f, 300.0f, 6, 1 },  { 47.0f, 300.0f, 6, 0 },
        { 53.0f, 300.0f, 6, 1 }, // the gap on either side of a boundary
        { 299.0f, 300.0f, 6, 5 }, { 300.0f, 300.0f, 6, 5 }, { 420.0f, 300.0f, 6, 5 }, { -0.5f, 300.0f, 6, 0 },
        { -80.0f, 300.0f, 6, 0 }, { 83.0f, 84.0f, 6, 5 },   { 10.0f, 0.0f, 2, 0 },    { 5.0f, 100.0f, 0, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SegmentSelector::indexAt (c.position, c.length, c.count), c.expected)
            << "position " << c.position << " length " << c.length << " count " << c.count;
}

class SegmentSelectorWithParameter : public testing::Test
{
protected:
    SegmentSelectorWithParameter()
    {
        reverbType.addListener (&log);
        noteValue.addListener (&log);
    }

    ~SegmentSelectorWithParameter() override
    {
        // The log is declared last and therefore destroyed before the processor, so it has to
        // leave both listener lists while it still exists.
        reverbType.removeListener (&log);
        noteValue.removeListener (&log);
    }

    float plainValue (juce::RangedAudioParameter& parameter) const
    {
        // getValue() is normalised to 0..1; converting it back gives the choice index the tests
        // compare.
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    VesperineAudioProcessor processor;
    // These bind to objects inside the processor, which must stay declared above them so that it
    // is built first.
    juce::RangedAudioParameter& reverbType { *processor.parameters.getParameter (ParameterIds::reverbType) };
    juce::RangedAudioParameter& noteValue { *processor.parameters.getParameter (ParameterIds::swellNote) };
    GestureLog log;
};

TEST (SegmentSelectorGeometry, CaptionsFollowTheWindowScaleAndNeverOverflowTheirSegment)
{
    // The reverb type row at the three window sizes: its segments are 72.7 × s − 8 px wide.
    for (float scale : { 0.75f, 1.0f, 2.0f })
    {
        const float segmentWidth = 436.0f * scale / 6.0f - 8.0f;
        for (const auto* caption : { "Plate", "Chamber", "Cathedral", "Swell + Word" })
        {
            const auto height = SegmentSelector::captionFontHeight (caption, segmentWidth, scale);
            EXPECT_LE (height, 12.0f * scale) << caption;
            // At scale 1 a segment is 64.7 px wide, which leaves 60.7 px for the text; the extra
            // 0.01 absorbs float rounding.
            EXPECT_LE (ostrel::regularFont (height).getStringWidthFloat (caption), segmentWidth - 4.0f + 0.01f)
                << caption << " at " << scale;
        }
        EXPECT_EQ (SegmentSelector::captionFontHeight ("Hall", segmentWidth, scale), 12.0f * scale);
    }
}

TEST_F (SegmentSelectorWithParameter, ShowsTheParameterValueFromTheStart)
{
    // Set before the selector exists, so index 4 can only come from reading the parameter at
    // construction, not from a change message.
    reverbType.setValueNotifyingHost (reverbType.convertTo0to1 (4.0f));
    SegmentSelector selector (reverbType, { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" },
                              ostrel::palette::accent, false);
    EXPECT_EQ (selector.getSelectedIndex(), 4);

    SegmentSelector notes (noteValue, { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, ostrel::palette::accent, true);
    EXPECT_EQ (notes.getSelectedIndex(), 2);
}

TEST_F (SegmentSelectorWithParameter, AClickSetsTheParameterInOneGestureAndTheSelectionFollows)
{
    SegmentSelector selector (reverbType, { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" },
                              ostrel::palette::accent, false);
    selector.setBounds (0, 0, 300, 28);

    // 175 / 50 = 3.5, which falls in strip 3. The exact event list below also rules out a second
    // value message.
    selector.mouseDown (mouseEventAt (selector, { 175.0f, 14.0f }));

    EXPECT_FLOAT_EQ (plainValue (reverbType), 3.0f);
    EXPECT_EQ (selector.getSelectedIndex(), 3);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin", "value", "end" }));
}

TEST_F (SegmentSelectorWithParameter, RightClicksAndClicksAtTheFarEdgeSelectToo)
{
    SegmentSelector selector (reverbType, { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" },
                              ostrel::palette::accent, false);
    selector.setBounds (0, 0, 300, 28);

    selector.mouseDown (mouseEventAt (selector, { 60.0f, 3.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (selector.getSelectedIndex(), 1);

    // 300 / 50 = 6 is one past the last segment and is clamped to 5.
    selector.mouseDown (mouseEventAt (selector, { 300.0f, 3.0f }));
    EXPECT_EQ (selector.getSelectedIndex(), 5);
    EXPECT_FLOAT_EQ (plainValue (reverbType), 5.0f);
}

TEST_F (SegmentSelectorWithParameter, TheVerticalNoteSelectorStacksWholeNoteOnTop)
{
    SegmentSelector notes (noteValue, { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, ostrel::palette::accent, true);
    notes.setBounds (0, 0, 90, 84);

    // Strips are 84 / 6 = 14 px high, so y = 2 is in strip 0 and y = 83 in strip 5. Both points
    // lie in the outer 4 px gaps, which still select.
    notes.mouseDown (mouseEventAt (notes, { 80.0f, 2.0f }));
    EXPECT_EQ (notes.getSelectedIndex(), 0);

    notes.mouseDown (mouseEventAt (notes, { 5.0f, 83.0f }));
    EXPECT_EQ (notes.getSelectedIndex(), 5);
    EXPECT_EQ (noteValue.getCurrentValueAsText(), "1/32");
}

TEST_F (SegmentSelectorWithParameter, AutomationMovesTheSelectionWithoutAClick)
{
    SegmentSelector selector (reverbType, { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" },
                              ostrel::palette::accent, false);

    reverbType.setValueNotifyingHost (reverbType.convertTo0to1 (2.0f));
    EXPECT_EQ (selector.getSelectedIndex(), 2);

    // The way a host's automation arrives: the value is set, then listeners are told.
    const auto normalised = reverbType.convertTo0to1 (5.0f);
    reverbType.setValue (normalised);
    reverbType.sendValueChangedMessageToListeners (normalised);
    EXPECT_EQ (selector.getSelectedIndex(), 5);
}

TEST_F (SegmentSelectorWithParameter, ADisabledSelectorIgnoresClicks)
{
    SegmentSelector selector (reverbType, { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" },
                              ostrel::palette::accent, false);
    selector.setBounds (0, 0, 300, 28);
    selector.setEnabled (false);

    selector.mouseDown (mouseEventAt (selector, { 175.0f, 14.0f }));

    // The same click picks index 3 on an enabled selector; here the value stays at its initial 0
    // and not even a gesture begins.
    EXPECT_FLOAT_EQ (plainValue (reverbType), 0.0f);
    EXPECT_EQ (selector.getSelectedIndex(), 0);
    EXPECT_TRUE (log.events.empty());
}

TEST_F (SegmentSelectorWithParameter, ASelectorWithoutCaptionsDoesNothing)
{
    SegmentSelector selector (reverbType, {}, ostrel::palette::accent, false);
    selector.setBounds (0, 0, 300, 28);

    selector.mouseDown (mouseEventAt (selector, { 175.0f, 14.0f }));

    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (selector.getNumSegments(), 0);
}
