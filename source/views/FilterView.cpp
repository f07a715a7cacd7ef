/*
 * Draws the filter panel and turns mouse actions on it into parameter changes. The FilterPlot
 * functions do the geometry, axis and response maths from plain values, while FilterView reads the
 * current parameters and passes them in as Cut values. paint stores the rectangles it lays out and
 * the mouse methods test against them, so nothing can be hit before the first paint. Parameter
 * changes are wrapped in host gestures, and dragZone records which handle's gesture is open.
 */
#include "FilterView.h"

#include "../processor/ParameterLayout.h"

#include <cmath>

namespace
{
const juce::Colour panelTop { 0xff232428 };
const juce::Colour panelBottom { 0xff17181b };
const juce::Colour plotFill { 0xff101114 };
const juce::Colour switchOff { 0xff3a3b40 };
const juce::Colour handleOffOutline { 0xff4a4b52 };
const juce::Colour buttonFill { 0xff26272b };

constexpr double lowestPlotHz = 20.0;
constexpr double plotFrequencyRatio = 1000.0; // 20 Hz to 20 kHz
constexpr double topDb = 4.0;
constexpr double levelRangeDb = 34.0; // +4 dB down to −30 dB
// 91 points make 90 equal steps, 30 for each of the three decades on the axis.
constexpr int curvePoints = 91;

// A one-pixel stroke is centred on its path, so moving the path in by half a pixel keeps the whole
// line inside the rectangle: a width of 100 becomes 99 starting at 0.5. Sizes stop at zero for
// tiny rectangles.
juce::Rectangle<float> insetByHalf (juce::Rectangle<float> r)
{
    return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
             juce::jmax (r.getHeight() - 1.0f, 0.0f) };
}

bool isHandle (FilterZone zone)
{
    return zone == FilterZone::lowCutHandle || zone == FilterZone::highCutHandle;
}
} // namespace

namespace FilterPlot
{
// Heights are handed out from the top down and the plot gets what is left. At height 100, 88
// remain after the margins of 6; title, row and gaps use 37, so the plot starts at y 43 and is 51
// high.
Layout computeLayout (float width, float height) noexcept
{
    const auto innerWidth = juce::jmax (width - 16.0f, 0.0f);
    auto rest = juce::jmax (height - 12.0f, 0.0f);

    // Gives at most what is left, so a low panel loses its lower parts first. At height 30 only 18
    // remain: 14 for the title, 3 for the gap, 1 for the row and nothing for the plot. The order
    // of the calls below is therefore the order of priority.
    const auto take = [&rest] (float wanted)
    {
        const auto taken = juce::jmin (rest, wanted);
        rest -= taken;
        return taken;
    };

    const auto titleHeight = take (14.0f);
    const auto titleGap = take (3.0f);
    const auto rowHeight = take (16.0f);
    const auto plotGap = take (4.0f);
    const auto rowY = 6.0f + titleHeight + titleGap;
    const auto columnWidth = innerWidth * 0.5f;

    Layout layout;
    layout.title = { 8.0f, 6.0f, innerWidth, titleHeight };
    layout.lowStrip = { 9.0f, rowY, juce::jmax (columnWidth - 2.0f, 0.0f), rowHeight };
    // At width 216 the inner width is 200: the low strip spans x 9 to 107 and the high strip 109
    // to 207, which leaves 2 between them.
    layout.highStrip = { columnWidth + 9.0f, rowY, juce::jmax (innerWidth - columnWidth - 2.0f, 0.0f), rowHeight };
    layout.plotArea = { 8.0f, rowY + rowHeight + plotGap, innerWidth, rest };
    return layout;
}

StripLayout computeStripLayout (juce::Rectangle<float> strip) noexcept
{
    const auto x = strip.getX();
    const auto y = strip.getY();
    const auto midY = y + strip.getHeight() * 0.5f;
    // The switch takes up to 27 and the slope button shares the rest. A strip 98 wide gives a
    // button 69 wide that starts 28 from the left and ends 1 before the right edge.
    const auto toggleWidth = juce::jmin (strip.getWidth(), 27.0f);

    StripLayout layout;
    layout.light = { x + 1.8f, midY - 4.0f, 8.0f, 8.0f };
    // Light and ring share one centre, 5.8 right of the strip's edge: 1.8 + 4 for the light and
    // half of 11.6 for the ring.
    layout.ring = { x, midY - 5.8f, 11.6f, 11.6f };
    layout.caption = { x + 11.0f, y, juce::jmax (toggleWidth - 11.0f, 0.0f), strip.getHeight() };
    layout.toggleArea = { x, y, toggleWidth, strip.getHeight() };
    layout.slopeArea = { x + toggleWidth + 1.0f, y + 1.0f, juce::jmax (strip.getWidth() - toggleWidth - 2.0f, 0.0f),
                         juce::jmax (strip.getHeight() - 2.0f, 0.0f) };
    return layout;
}

float boundToRange (float hz, float minHz, float maxHz) noexcept
{
    return hz < minHz ? minHz : juce::jmin (hz, maxHz);
}

float frequencyToX (float hz, juce::Rectangle<float> plot) noexcept
{
    // Equal ratios take equal distances: 200 Hz lies one third across and 2 kHz two thirds. Zero
    // and negative values have no logarithm and go to the left edge, as does anything below 20 Hz.
    const auto proportion = hz > 0.0f ? std::log (hz / lowestPlotHz) / std::log (plotFrequencyRatio) : 0.0;
    return plot.getX() + (float) juce::jlimit (0.0, 1.0, proportion) * plot.getWidth();
}

float xToFrequency (float x, juce::Rectangle<float> plot) noexcept
{
    // An empty plot gives proportion 0, thus 20 Hz, instead of a division by zero. Positions
    // outside the plot count as its nearer edge.
    const auto proportion =
        plot.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth()) : 0.0f;
    // Inverse of frequencyToX: halfway across gives 20 times the square root of 1000, about 632
    // Hz.
    return (float) (lowestPlotHz * std::pow (plotFrequencyRatio, (double) proportion));
}

float levelToY (double db, juce::Rectangle<float> plot) noexcept
{
    // 0 dB lands 4/34 of the height below the top and −13 dB in the middle. Levels beyond the axis
    // stay on its edge, so the curve cannot leave the plot.
    const auto proportion = juce::jlimit (0.0, 1.0, (topDb - db) / levelRangeDb);
    return plot.getY() + (float) proportion * plot.getHeight();
}

float cutToX (const Cut& cut, juce::Rectangle<float> plot) noexcept
{
    return frequencyToX (boundToRange (cut.hz, cut.minHz, cut.maxHz), plot);
}

int slopeIndex (float slopeValue) noexcept
{
    // Written as a negated comparison so that NaN also gives 0; converting NaN to int would be
    // undefined.
    if (! (slopeValue > 0.0f))
        return 0;

    // Fractions are cut off, so 1.9 gives 1, and values above 2 give 2. The result therefore fits
    // the three captions in slopeCaption.
    return juce::jmin ((int) slopeValue, 2);
}

int nextSlopeIndex (float slopeValue) noexcept
{
    // Steps 0, 1, 2 and back to 0.
    return (slopeIndex (slopeValue) + 1) % 3;
}

int filterOrder (float slopeValue) noexcept
{
    return slopeIndex (slopeValue) + 1;
}

juce::String slopeCaption (float slopeValue)
{
    static const char* const captions[] = { "6 dB", "12 dB", "18 dB" };
    return captions[slopeIndex (slopeValue)];
}

juce::String frequencyText (float hz)
{
    // The fraction is dropped, not rounded, so 999.9 shows as 999 Hz and never as 1000 Hz.
    if (hz < 1000.0f)
        return juce::String ((int) hz) + " Hz";

    // Two decimals below 10 kHz and one from there on: 1500 gives 1.50 kHz, 12500 gives 12.5 kHz.
    return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
}

double sectionDb (double hz, double cutoffHz, int order, bool highPass) noexcept
{
    // e is the frequency ratio raised to twice the order. At the cutoff it is 1 for either type
    // and order, so the magnitude is the square root of one half, about −3 dB. The cutoff must be
    // above zero, which cutDb ensures.
    const auto e = std::pow (hz / cutoffHz, 2.0 * order);
    double magnitude;

    // With an infinite e the high-pass quotient would be infinity over infinity, which is NaN, so
    // the limits are set directly.
    if (std::isinf (e))
        magnitude = highPass ? 1.0 : 0.0;
    else
        magnitude = highPass ? std::sqrt (e / (e + 1.0)) : std::sqrt (1.0 / (e + 1.0));

    // The floor keeps the logarithm away from zero: 0.0001 is −80 dB.
    return 20.0 * std::log10 (juce::jmax (magnitude, 0.0001));
}

namespace
{
// The 18 dB/Oct cut is a first-order section followed by a 12 dB/Oct Butterworth section, as the
// swell's filters run it: 6 dB down at its frequency, not the 3 dB of a third-order Butterworth.
double cutDb (double hz, const Cut& cut, bool highPass) noexcept
{
    // At least 1 Hz, so that sectionDb cannot divide by zero whatever range the cut carries.
    const double cutoff = juce::jmax ((double) boundToRange (cut.hz, cut.minHz, cut.maxHz), 1.0);
    const int order = filterOrder (cut.slope);
    // Adding decibels multiplies the magnitudes, as for filters in series. The −80 dB floor
    // applies to each section, so the sum can fall to −160 dB.
    if (order == 3)
        return sectionDb (hz, cutoff, 1, highPass) + sectionDb (hz, cutoff, 2, highPass);
    return sectionDb (hz, cutoff, order, highPass);
}
} // namespace

// The two cuts act in series, so their decibels add up, and a cut that is off contributes nothing.
double responseDb (double hz, const Cut& low, const Cut& high) noexcept
{
    double db = 0.0;

    if (low.on)
        db += cutDb (hz, low, true);

    if (high.on)
        db += cutDb (hz, high, false);

    return db;
}

FilterZone zoneAt (juce::Point<float> point, const HitAreas& areas) noexcept
{
    if (areas.lowToggle.contains (point))
        return FilterZone::lowCutToggle;
    if (areas.highToggle.contains (point))
        return FilterZone::highCutToggle;
    if (areas.lowSlope.contains (point))
        return FilterZone::lowCutSlopeButton;
    if (areas.highSlope.contains (point))
        return FilterZone::highCutSlopeButton;

    // Only the horizontal distance counts. With handles at x 40 and 160, a point at 90 picks the
    // low cut and one at 110 the high cut; a tie goes to the low cut.
    if (areas.plot.contains (point))
        return std::abs (point.x - areas.lowHandleX) <= std::abs (point.x - areas.highHandleX)
                   ? FilterZone::lowCutHandle
                   : FilterZone::highCutHandle;

    return FilterZone::none;
}
} // namespace FilterPlot

FilterView::FilterView (VesperineAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    auto& parameters = processor.parameters;
    // These pointers are null if the tree has no such parameter, and readValue then supplies a
    // fallback.
    lowCutOnValue = parameters.getRawParameterValue (ParameterIds::lowCutOn);
    lowCutHzValue = parameters.getRawParameterValue (ParameterIds::lowCutHz);
    lowCutSlopeValue = parameters.getRawParameterValue (ParameterIds::lowCutSlope);
    highCutOnValue = parameters.getRawParameterValue (ParameterIds::highCutOn);
    highCutHzValue = parameters.getRawParameterValue (ParameterIds::highCutHz);
    highCutSlopeValue = parameters.getRawParameterValue (ParameterIds::highCutSlope);

    // The parameter's own range replaces the defaults from the header, so that handles stop where
    // the parameter does.
    if (auto* parameter = parameters.getParameter (ParameterIds::lowCutHz))
    {
        lowCutMinHz = parameter->getNormalisableRange().start;
        lowCutMaxHz = parameter->getNormalisableRange().end;
    }

    if (auto* parameter = parameters.getParameter (ParameterIds::highCutHz))
    {
        highCutMinHz = parameter->getNormalisableRange().start;
        highCutMaxHz = parameter->getNormalisableRange().end;
    }
}

FilterView::~FilterView()
{
    // The window can close in the middle of a drag; the host must still see the gesture end.
    endDragGesture();
}

float FilterView::readValue (std::atomic<float>* value, float fallback) const noexcept
{
    return value != nullptr ? value->load() : fallback;
}

FilterPlot::Cut FilterView::getLowCut() const noexcept
{
    // Without its parameters the low cut reads as off and at its lowest frequency. The switch is a
    // float, hence the comparison with 0.5.
    return { readValue (lowCutOnValue, 0.0f) > 0.5f, readValue (lowCutHzValue, lowCutMinHz),
             readValue (lowCutSlopeValue, 0.0f), lowCutMinHz, lowCutMaxHz };
}

FilterPlot::Cut FilterView::getHighCut() const noexcept
{
    // The fallback frequency is the top of the range here, the counterpart of the low cut's
    // bottom.
    return { readValue (highCutOnValue, 0.0f) > 0.5f, readValue (highCutHzValue, highCutMaxHz),
             readValue (highCutSlopeValue, 0.0f), highCutMinHz, highCutMaxHz };
}

float FilterView::cutToX (bool highCut) const noexcept
{
    return FilterPlot::cutToX (highCut ? getHighCut() : getLowCut(), plotArea);
}

double FilterView::responseDb (double hz) const noexcept
{
    return FilterPlot::responseDb (hz, getLowCut(), getHighCut());
}

FilterZone FilterView::zoneAt (juce::Point<float> point) const noexcept
{
    // The rectangles date from the last paint, but the handle positions are computed from the
    // current parameter values.
    return FilterPlot::zoneAt (
        point, { lowToggleArea, highToggleArea, lowSlopeArea, highSlopeArea, plotArea, cutToX (false), cutToX (true) });
}

void FilterView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setGradientFill (juce::ColourGradient::vertical (panelTop, 0.0f, panelBottom, height));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 8.0f);
    g.setColour (ostrel::palette::outlineColour);
    g.drawRoundedRectangle (insetByHalf ({ 0.0f, 0.0f, width, height }), 8.0f, 1.0f);

    const auto layout = FilterPlot::computeLayout (width, height);

    g.setColour (ostrel::palette::textColour);
    g.setFont (ostrel::boldFont (11.0f));
    g.drawText ("FILTER", layout.title, juce::Justification::centred, false);

    drawCutStrip (g, layout.lowStrip, false);
    drawCutStrip (g, layout.highStrip, true);

    // Must be stored before the curve, handles and readout are drawn, since they and cutToX all
    // work from this member.
    plotArea = layout.plotArea;
    g.setColour (plotFill);
    g.fillRoundedRectangle (plotArea, 5.0f);
    g.setColour (ostrel::palette::outlineColour.withAlpha (0.8f));
    g.drawRoundedRectangle (insetByHalf (plotArea), 5.0f, 1.0f);

    g.setColour (ostrel::palette::white.withAlpha (0.1f));
    // The 0 dB line, at the same 4/34 of the height that levelToY gives. Truncating puts it on
    // whole pixels, which keeps it sharp.
    if (plotArea.getWidth() > 0.0f)
        g.fillRect (plotArea.getX(), std::trunc (plotArea.getY() + plotArea.getHeight() * 4.0f / 34.0f),
                    plotArea.getWidth(), 1.0f);

    for (const auto gridHz : { 100.0f, 1000.0f, 10000.0f })
    {
        const auto x = FilterPlot::frequencyToX (gridHz, plotArea);
        // Lines within 2 pixels of the plot's sides are left out, so on a very narrow plot they do
        // not merge with the outline.
        if (x > plotArea.getX() + 2.0f && x < plotArea.getRight() - 2.0f)
            g.fillRect (std::trunc (x), plotArea.getY(), 1.0f, plotArea.getHeight());
    }

    juce::Path curve;
    for (int i = 0; i < curvePoints; ++i)
    {
        // Equal steps in x are equal frequency ratios, so the curve is sampled evenly over the
        // logarithmic axis. Dividing by curvePoints - 1 puts the last point exactly on the right
        // edge.
        const auto x = plotArea.getX() + (float) i / (float) (curvePoints - 1) * plotArea.getWidth();
        const juce::Point<float> point { x, FilterPlot::levelToY (responseDb (FilterPlot::xToFrequency (x, plotArea)),
                                                                  plotArea) };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (ostrel::palette::accent.withAlpha (0.3f));
    // The wide, faint stroke goes first and forms a glow around the narrow one drawn over it.
    g.strokePath (curve, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (ostrel::palette::accent);
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Handles come after the curve so that they cover it, and the readout comes last so that it
    // lies over both.
    drawCutHandle (g, false);
    drawCutHandle (g, true);
    drawReadout (g);
}

// Besides drawing, this stores the switch and slope rectangles that zoneAt tests, so it has to run
// for both strips in each paint.
void FilterView::drawCutStrip (juce::Graphics& g, juce::Rectangle<float> strip, bool highCut)
{
    const auto cut = highCut ? getHighCut() : getLowCut();
    const auto on = cut.on;
    const auto layout = FilterPlot::computeStripLayout (strip);
    const auto slopeZone = highCut ? FilterZone::highCutSlopeButton : FilterZone::lowCutSlopeButton;

    g.setColour (on ? ostrel::palette::accent : switchOff);
    g.fillEllipse (layout.light);

    if (on)
    {
        g.setColour (ostrel::palette::accent.withAlpha (0.35f));
        g.drawEllipse (layout.ring, 1.4f);
    }

    const auto captionColour = on ? ostrel::palette::textColour : ostrel::palette::mutedColour;
    g.setColour (captionColour);
    g.setFont (ostrel::boldFont (10.0f));
    g.drawText (highCut ? "LP" : "HP", layout.caption, juce::Justification::centredLeft, false);

    g.setColour (buttonFill);
    g.fillRoundedRectangle (layout.slopeArea, 3.0f);
    // Hovering highlights the slope button only while its cut is on, although a click changes the
    // slope either way.
    g.setColour (hoverZone == slopeZone && on ? ostrel::palette::accent : ostrel::palette::outlineColour);
    g.drawRoundedRectangle (insetByHalf (layout.slopeArea), 3.0f, 1.0f);
    g.setColour (captionColour);
    g.drawText (FilterPlot::slopeCaption (cut.slope), layout.slopeArea, juce::Justification::centred, false);

    (highCut ? highToggleArea : lowToggleArea) = layout.toggleArea;
    (highCut ? highSlopeArea : lowSlopeArea) = layout.slopeArea;
}

void FilterView::drawCutHandle (juce::Graphics& g, bool highCut)
{
    const auto cut = highCut ? getHighCut() : getLowCut();
    const auto zone = highCut ? FilterZone::highCutHandle : FilterZone::lowCutHandle;
    const auto active = zone == dragZone || zone == hoverZone;
    const auto x = cutToX (highCut);
    // The handle follows the combined response, so it also moves when the other cut changes. With
    // both cuts off it rests on the 0 dB line.
    const auto y =
        FilterPlot::levelToY (responseDb (FilterPlot::boundToRange (cut.hz, cut.minHz, cut.maxHz)), plotArea);
    const auto radius = active ? 6.0f : 5.0f;
    const juce::Rectangle<float> handle { x - radius, y - radius, radius * 2.0f, radius * 2.0f };

    // Filling with the plot's colour hides the curve inside the ring.
    g.setColour (plotFill);
    g.fillEllipse (handle);

    if (cut.on)
        g.setColour (active ? ostrel::palette::accentLight : ostrel::palette::accent);
    else
        g.setColour (handleOffOutline);

    g.drawEllipse (handle, 2.0f);
}

void FilterView::drawReadout (juce::Graphics& g)
{
    // A drag takes precedence because mouseDrag leaves hoverZone as it was, and the pointer may be
    // far from the handle by then.
    const auto zone = dragZone != FilterZone::none ? dragZone : hoverZone;
    if (! isHandle (zone))
        return;

    const auto highCut = zone == FilterZone::highCutHandle;
    const auto text = FilterPlot::frequencyText ((highCut ? getHighCut() : getLowCut()).hz);
    const auto font = ostrel::boldFont (11.0f);
    const auto textWidth = font.getStringWidthFloat (text);
    // Keeps the box inside the plot. For a text 40 wide in a plot from x 8 to 208 the centre stays
    // between 34 and 182, so the box, 50 wide, keeps 1 pixel from either side. If the plot is too
    // narrow for both limits, the right one wins.
    const auto centreX = juce::jmin (juce::jmax (cutToX (highCut), plotArea.getX() + textWidth * 0.5f + 6.0f),
                                     plotArea.getRight() - textWidth * 0.5f - 6.0f);
    const auto boxWidth = textWidth + 10.0f;
    const juce::Rectangle<float> box { centreX - boxWidth * 0.5f, plotArea.getBottom() - 17.5f, boxWidth, 15.0f };

    g.setColour (buttonFill.withAlpha (0.9f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (ostrel::palette::accentLight);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}

void FilterView::mouseMove (const juce::MouseEvent& event)
{
    const auto zone = zoneAt (event.position);

    // Repaints only when the zone changes, not on every mouse movement.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }

    setMouseCursor (zone != FilterZone::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void FilterView::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone != FilterZone::none)
    {
        hoverZone = FilterZone::none;
        repaint();
    }
}

void FilterView::mouseDown (const juce::MouseEvent& event)
{
    // The framework sends no clicks to a disabled component; direct calls are held to the same rule.
    if (! isEnabled())
        return;

    switch (const auto zone = zoneAt (event.position))
    {
        case FilterZone::lowCutHandle:
        case FilterZone::highCutHandle:
            // Closes a gesture that may still be open from an earlier press, so that each begin
            // keeps its matching end.
            endDragGesture();
            // Has to be set before dragCutTo, which does nothing unless dragZone is a handle.
            dragZone = zone;
            beginGesture (zone == FilterZone::highCutHandle ? ParameterIds::highCutHz : ParameterIds::lowCutHz);
            // The handle jumps to the pointer at once, inside the gesture just opened, so a plain
            // click in the plot also sets the frequency.
            dragCutTo (event.position.x);
            break;
        case FilterZone::lowCutToggle:
            toggleParameter (ParameterIds::lowCutOn);
            break;
        case FilterZone::highCutToggle:
            toggleParameter (ParameterIds::highCutOn);
            break;
        case FilterZone::lowCutSlopeButton:
            cycleSlope (ParameterIds::lowCutSlope);
            break;
        case FilterZone::highCutSlopeButton:
            cycleSlope (ParameterIds::highCutSlope);
            break;
        case FilterZone::none:
            break;
    }
}

void FilterView::mouseDrag (const juce::MouseEvent& event)
{
    if (isHandle (dragZone))
        dragCutTo (event.position.x);
}

void FilterView::mouseUp (const juce::MouseEvent&)
{
    if (dragZone != FilterZone::none)
    {
        // Must run while dragZone still names the handle, because that decides whose gesture is
        // ended.
        endDragGesture();
        dragZone = FilterZone::none;
        repaint();
    }
}

void FilterView::dragCutTo (float x)
{
    if (! isHandle (dragZone))
        return;

    const auto highCut = dragZone == FilterZone::highCutHandle;
    const auto cut = highCut ? getHighCut() : getLowCut();
    // The position is held first to the plot and then to the parameter's range: for a range ending
    // at 500 Hz, a pointer at 1 kHz gives 500 Hz.
    const auto hz = FilterPlot::boundToRange (FilterPlot::xToFrequency (x, plotArea), cut.minHz, cut.maxHz);
    setParameterValue (highCut ? ParameterIds::highCutHz : ParameterIds::lowCutHz, hz);
    repaint();
}

void FilterView::toggleParameter (const juce::String& parameterId)
{
    const auto* value = processor.parameters.getRawParameterValue (parameterId);
    if (value == nullptr)
        return;

    // The gesture around the single change lets the host treat the click as one complete edit.
    beginGesture (parameterId);
    // Anything above 0.5 counts as on and becomes 0; the rest becomes 1.
    setParameterValue (parameterId, value->load() > 0.5f ? 0.0f : 1.0f);
    endGesture (parameterId);
    repaint();
}

void FilterView::cycleSlope (const juce::String& parameterId)
{
    const auto* value = processor.parameters.getRawParameterValue (parameterId);
    if (value == nullptr)
        return;

    beginGesture (parameterId);
    // The slope parameter's plain value is the choice index, so 18 dB, index 2, goes back to 0,
    // which is 6 dB.
    setParameterValue (parameterId, (float) FilterPlot::nextSlopeIndex (value->load()));
    endGesture (parameterId);
    repaint();
}

void FilterView::setParameterValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = processor.parameters.getParameter (parameterId))
    {
        const auto& range = parameter->getNormalisableRange();
        // The host expects a value from 0 to 1, so the plain value is first snapped to a legal
        // step and then converted by the parameter's own range. Callers open the gesture
        // beforehand.
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
    }
}

void FilterView::beginGesture (const juce::String& parameterId)
{
    // Each call needs one matching endGesture for the same id; the framework does not allow
    // gestures of one parameter to nest.
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        parameter->beginChangeGesture();
}

void FilterView::endGesture (const juce::String& parameterId)
{
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        parameter->endChangeGesture();
}

void FilterView::endDragGesture()
{
    // Safe to call repeatedly: dragZone is cleared afterwards, so a second call, such as the
    // destructor's after mouseUp, ends nothing twice.
    if (isHandle (dragZone))
        endGesture (dragZone == FilterZone::highCutHandle ? ParameterIds::highCutHz : ParameterIds::lowCutHz);

    dragZone = FilterZone::none;
}
