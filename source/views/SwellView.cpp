#include "SwellView.h"

#include "../processor/ParameterLayout.h"
#include "../processor/VesperineAudioProcessor.h"
#include "Palette.h"

namespace
{
using namespace swellcolours;
namespace palette = ostrel::palette;

// Fills the handle with paper colour before outlining it, so curves and lines already drawn do not
// show through. Callers therefore draw a handle after the shape it sits on.
void drawHandleOutline (juce::Graphics& g, juce::Rectangle<float> box, bool round, juce::Colour outline,
                        float thickness)
{
    g.setColour (paperColour);
    if (round)
        g.fillEllipse (box);
    else
        g.fillRect (box);

    g.setColour (outline);
    if (round)
        g.drawEllipse (box, thickness);
    else
        g.drawRect (box, thickness);
}

juce::Rectangle<float> circleAround (float x, float y, float radius)
{
    return { x - radius, y - radius, radius * 2.0f, radius * 2.0f };
}

// The parameter tree hands out a null pointer for an id it does not know; the fallback lets the
// display still draw in that case.
float loadValue (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load() : fallback;
}
} // namespace

// Looks up each parameter's atomic once, so reading values while painting or dragging needs no
// search by id. The pointers belong to the processor's tree, so the processor must outlive this
// view.
SwellView::SwellView (VesperineAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    namespace id = ParameterIds;
    auto& tree = processor.parameters;
    fadeShape = tree.getRawParameterValue (id::fadeShape);
    swellGainDb = tree.getRawParameterValue (id::swellGainDb);
    gapMs = tree.getRawParameterValue (id::gapMs);
    swellMs = tree.getRawParameterValue (id::swellMs);
    offsetMs = tree.getRawParameterValue (id::offsetMs);
    mode = tree.getRawParameterValue (id::mode);
    reverbType = tree.getRawParameterValue (id::reverbType);
    decaySec = tree.getRawParameterValue (id::decaySec);
    preDelayMs = tree.getRawParameterValue (id::preDelayMs);
    srcMs = tree.getRawParameterValue (id::srcMs);
    reverbTone = tree.getRawParameterValue (id::reverbTone);
}

SwellView::~SwellView()
{
    // The window can close in the middle of a drag; the host must still see the gesture end.
    if (dragZone != SwellZone::noZone)
        endGestures (dragZone);
}

SwellInputs SwellView::readInputs() const noexcept
{
    const SwellInputs defaults;
    SwellInputs in;
    in.width = (float) getWidth();
    in.height = (float) getHeight();
    in.fadeShape = loadValue (fadeShape, defaults.fadeShape);
    in.swellGainDb = loadValue (swellGainDb, defaults.swellGainDb);
    in.gapMs = loadValue (gapMs, defaults.gapMs);
    in.swellMs = loadValue (swellMs, defaults.swellMs);
    in.offsetMs = loadValue (offsetMs, defaults.offsetMs);
    in.mode = loadValue (mode, defaults.mode);
    in.reverbType = loadValue (reverbType, defaults.reverbType);
    in.decaySec = loadValue (decaySec, defaults.decaySec);
    in.preDelayMs = loadValue (preDelayMs, defaults.preDelayMs);
    in.srcMs = loadValue (srcMs, defaults.srcMs);
    in.reverbTone = loadValue (reverbTone, defaults.reverbTone);

    if (processor.engine.getCaptureScope() != CaptureScope::onePhrase)
    {
        // What the pass holds (the phrase shown) or "Live" heard last, or the empty state, never the single take.
        if (const auto* phrase = readShownPhrase())
        {
            in.takeLength = phrase->audio.getNumSamples();
            in.recordedSamples = in.takeLength;
            in.onsetPosition = phrase->onset;
            in.sampleRate = phrase->sampleRate;
        }
        return in;
    }

    const auto engine = processor.engine.snapshot();
    in.takeLength = engine.takeLength;
    in.recordedSamples = engine.recordedSamples;
    in.onsetPosition = engine.onsetPosition;
    in.sampleRate = engine.sampleRate;
    return in;
}

// More than a flag test: the call can refresh the cached phrase copy as a side effect.
bool SwellView::showsPhrase() const
{
    return readShownPhrase() != nullptr;
}

const PhraseDisplay* SwellView::readShownPhrase() const
{
    const auto& engine = processor.engine;
    const auto scope = engine.getCaptureScope();
    if (scope == CaptureScope::onePhrase)
        return nullptr;
    // "Live" shows its latest phrase, a pass the phrase chosen.
    const bool live = scope == CaptureScope::live;
    const int version = live ? engine.liveDisplayVersion() : engine.passDisplayVersion();
    const int phrase = live ? -1 : shownPhrase;
    if (version != copiedVersion || phrase != copiedPhrase || live != copiedLive)
    {
        copyValid = live ? engine.copyLivePhraseForDisplay (phraseCopy) : engine.copyPhraseForDisplay (phrase, phraseCopy);
        copiedVersion = version;
        copiedPhrase = phrase;
        copiedLive = live;
    }
    return copyValid ? &phraseCopy : nullptr;
}

//==============================================================================
void SwellView::mouseMove (const juce::MouseEvent& event)
{
    hoverAt (event.position);
}

void SwellView::mouseExit (const juce::MouseEvent&)
{
    if (hoverZone != SwellZone::noZone)
    {
        hoverZone = SwellZone::noZone;
        repaint();
    }
}

void SwellView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
        pressAt (event.position);
}

void SwellView::mouseDrag (const juce::MouseEvent& event)
{
    dragTo (event.position);
}

void SwellView::mouseUp (const juce::MouseEvent&)
{
    release();
}

void SwellView::hoverAt (juce::Point<float> position)
{
    if (! isEnabled())
        return;

    const auto zone = zoneAt (position);

    // Mouse moves arrive far more often than the zone changes, so a repaint is requested only on a
    // change.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }

    setMouseCursor (zone != SwellZone::noZone ? juce::MouseCursor::PointingHandCursor
                                              : juce::MouseCursor::NormalCursor);
}

void SwellView::pressAt (juce::Point<float> position)
{
    if (! isEnabled())
        return;

    if (dragZone != SwellZone::noZone) // a press without a release in between: close the open gesture first
        release();

    const auto zone = zoneAt (position);

    // The type label is a click target, not a handle. dragZone stays noZone here, so the drag and
    // release that follow do nothing.
    if (zone == SwellZone::typeLabel)
    {
        stepReverbType();
        repaint();
        return;
    }

    // Must be set before applyDrag, which reads the zone from this member.
    dragZone = zone;

    if (zone == SwellZone::noZone)
        return;

    // The gesture opens before the first value is written, so the host sees that write as part of
    // it. Because positions map straight to values, the press alone can already move a parameter.
    beginGestures (zone);
    applyDrag (position);
    repaint();
}

// The zone chosen at the press stays in force even when the pointer leaves it; it is not looked up
// again during the drag.
void SwellView::dragTo (juce::Point<float> position)
{
    if (dragZone == SwellZone::noZone)
        return;

    applyDrag (position);
    repaint();
}

// Does not ask whether the view is enabled, so a gesture that was open when the view became
// disabled still ends. A second call finds noZone and returns, which keeps begin and end paired.
void SwellView::release()
{
    if (dragZone == SwellZone::noZone)
        return;

    // Ends the gestures before clearing the zone, since the zone decides which parameters they
    // belong to.
    endGestures (dragZone);
    dragZone = SwellZone::noZone;
    repaint();
}

void SwellView::applyDrag (juce::Point<float> position)
{
    // The layout is worked out again for each pointer move, from the current parameter values.
    // When a zone drives two parameters, both values come from this one layout, before the first
    // is written.
    const auto drag = swellDragValues (dragZone, computeLayout(), position, loadValue (offsetMs, 0.0f));

    for (int i = 0; i < drag.count; ++i)
        setParameterValue (drag.values[(size_t) i].parameterId, drag.values[(size_t) i].value);
}

void SwellView::setParameterValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    // Drag values may lie outside the parameter's range. Snapping limits them first, then they are
    // normalised for the host: on a range of 0 to 100, a value of 130 becomes 100 and is sent as
    // 1.0.
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

// Uses the same id list as endGestures, and both skip ids the tree does not know, so each gesture
// begun has a matching end as long as the same zone is passed.
void SwellView::beginGestures (SwellZone zone)
{
    for (const auto& parameterId : parameterIdsForZone (zone))
        if (auto* parameter = processor.parameters.getParameter (parameterId))
            parameter->beginChangeGesture();
}

void SwellView::endGestures (SwellZone zone)
{
    for (const auto& parameterId : parameterIdsForZone (zone))
        if (auto* parameter = processor.parameters.getParameter (parameterId))
            parameter->endChangeGesture();
}

void SwellView::stepReverbType()
{
    auto* parameter = processor.parameters.getParameter (ParameterIds::reverbType);

    if (parameter == nullptr || reverbType == nullptr)
        return;

    // Wraps in both directions. Type 5 gives 6 % 6 = 0, back to the first; a stray -3 gives -2,
    // then 4 after adding the count, because % keeps the sign of a negative operand.
    const int next = (((int) reverbType->load() + 1) % reverbTypeCount + reverbTypeCount) % reverbTypeCount;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) next));
    parameter->endChangeGesture();
}

//==============================================================================
void SwellView::paint (juce::Graphics& g)
{
    // One layout serves the whole repaint, so the parts agree even if a parameter changes
    // meanwhile. The calls below run from back to front, with the readout last so that nothing
    // covers it.
    const auto layout = computeLayout();

    paintPanel (g, layout);
    paintCaptions (g, layout);

    g.setColour (gridColour);
    g.drawLine (layout.left, layout.bottomY, layout.right, layout.bottomY, 1.0f);

    paintTail (g, layout);

    // A body of one pixel or less gets no band. The band spans 0.3 of the plot height each way
    // from the middle, less than the 0.42 that full peaks reach.
    if (layout.bodyEndX > layout.wordX + 1.0f)
    {
        g.setColour (bodyInk.withAlpha (isHot (SwellZone::bodyHandle) ? 0.16f : 0.1f));
        g.fillRect (juce::Rectangle<float> (layout.wordX, layout.midY - layout.plotH * 0.3f,
                                            layout.bodyEndX - layout.wordX, layout.plotH * 0.6f));
    }

    paintWaveform (g, layout);
    paintBodyEnd (g, layout);
    paintSwell (g, layout);
    paintWordMarker (g, layout);
    paintReadout (g, layout);
}

void SwellView::paintPanel (juce::Graphics& g, const SwellLayout& l) const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (paperColour, 0.0f, 0.0f, paperColour.darker (0.07f), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (border);
    // The inset of 0.6 is half the 1.2 stroke, so the border stays inside the component. The jmax
    // calls keep the size from going negative in a tiny view.
    g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (w - 1.2f, 0.0f), juce::jmax (h - 1.2f, 0.0f), 6.0f, 1.2f);

    if (l.W > 0.0f)
    {
        g.setColour (gridColour.withAlpha (0.45f));
        // Three lines split the plot into quarters. The int cast puts each on a whole pixel so it
        // stays sharp: with topY 20 and plotH 130, the first lands at 52 instead of 52.5.
        for (int i = 1; i <= 3; ++i)
            g.fillRect (
                juce::Rectangle<float> (l.left, (float) (int) (l.topY + l.plotH * (float) i / 4.0f), l.W, 1.0f));
    }

    g.setColour (gridColour.withAlpha (0.55f));
    const float dashes[] { 1.5f, 4.0f };

    for (int i = 1; i <= 4; ++i)
    {
        const float x = l.left + (float) i * l.W / 5.0f;
        juce::Path line, dashed;
        line.startNewSubPath (x, l.topY);
        line.lineTo (x, l.bottomY);
        // The dashed stroke comes back as an outline shape, which is why it is filled and not
        // stroked.
        juce::PathStrokeType (0.8f).createDashedStroke (dashed, line, dashes, 2);
        g.fillPath (dashed);
    }
}

void SwellView::paintCaptions (juce::Graphics& g, const SwellLayout& l) const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (inkColour);
    g.setFont (ostrel::boldFont (10.0f));
    g.drawText ("SWELL",
                juce::Rectangle<float> (12.0f, 8.0f, juce::jmax (w - 24.0f, 0.0f), juce::jmax (h - 16.0f, 0.0f)),
                juce::Justification::topLeft, false);

    g.setColour (isHot (SwellZone::typeLabel) ? palette::accent : inkColour.withAlpha (0.85f));
    g.setFont (ostrel::boldFont (10.5f));
    g.drawText ("REVERB: " + reverbTypeCaption (l.type), l.typeLabelRect, juce::Justification::centred, false);

    const auto engine = processor.engine.snapshot();
    // Either recording flag lights the sign. The dot shows during even half seconds only: 1200 ms
    // gives 2 and draws it, 1700 ms gives 3 and does not.
    if (engine.recording || engine.pass.isRecording())
    {
        g.setColour (palette::recordRed);
        g.setFont (ostrel::boldFont (11.0f));
        g.drawText ("REC", juce::Rectangle<float> (w - 46.0f, 8.0f, 34.0f, 14.0f), juce::Justification::topRight,
                    false);

        // Blinks at 1 Hz as the editor's timer repaints the view.
        if ((juce::Time::getMillisecondCounter() / 500) % 2 == 0)
            g.fillEllipse (w - 58.5f, 9.0f, 9.0f, 9.0f);
    }
}

// Draws the tail as a triangle that rises from decayX on the baseline to its peak at preX and
// drops straight down there. Hovering either handle strengthens the whole triangle, while the
// handle itself grows only for its own zone.
void SwellView::paintTail (juce::Graphics& g, const SwellLayout& l) const
{
    const bool decayHot = isHot (SwellZone::decayHandle);
    const bool preHot = isHot (SwellZone::preDelayHandle);
    const bool anyHot = decayHot || preHot;
    const float peakY = l.bottomY - l.swellHeight;

    // The pre-delay line appears only when preX lies more than 4 pixels left of the word marker; a
    // shorter one would be lost under the handle.
    if (l.wordX - l.preX > 4.0f)
    {
        g.setColour (gridColour.withAlpha (preHot ? 0.7f : 0.4f));
        g.drawLine (l.preX, l.bottomY - 2.0f, l.wordX, l.bottomY - 2.0f, preHot ? 2.0f : 1.0f);
    }

    juce::Path tail;
    tail.startNewSubPath (l.decayX, l.bottomY);
    tail.lineTo (l.preX, peakY);
    tail.lineTo (l.preX, l.bottomY);
    tail.closeSubPath();

    g.setColour (l.toneColour.withAlpha (anyHot ? 0.26f : 0.16f));
    g.fillPath (tail);
    g.setColour (l.toneColour.withAlpha (anyHot ? 0.85f : 0.5f));
    g.strokePath (tail, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float s = preHot ? 4.6f : 3.4f;
    drawHandleOutline (g, { l.preX - s, peakY - s, 2.0f * s, 2.0f * s }, false,
                       swellAmber.withAlpha (preHot ? 1.0f : 0.85f), preHot ? 2.0f : 1.4f);

    drawHandleOutline (g, circleAround (l.decayX, l.bottomY, decayHot ? 4.2f : 3.0f), true,
                       swellAmber.withAlpha (decayHot ? 1.0f : 0.85f), decayHot ? 2.0f : 1.4f);
}

// Not const, because it refills columnPeaks, which also carries the last drawn waveform over to
// the next repaint.
void SwellView::paintWaveform (juce::Graphics& g, const SwellLayout& l)
{
    if (! l.hasTake)
    {
        g.setColour (inkColour.withAlpha (0.35f));
        g.setFont (ostrel::regularFont (10.0f));
        g.drawText ("Capture", juce::Rectangle<float> (l.midX, l.midY - 8.0f, l.right - l.midX, 16.0f),
                    juce::Justification::centred, false);
        return;
    }

    const int columns = waveformColumns (l);
    if (const auto* phrase = readShownPhrase())
    {
        computeColumnPeaks (columnPeaks, phrase->audio, phrase->audio.getNumSamples(), l.viewLen, phrase->sampleRate,
                            columns);
    }
    else
    {
        // While another thread holds the take, the waveform drawn before stays.
        columnPeaks.resize ((size_t) juce::jmax (columns, 0), 0.0f);
        const double rate = processor.engine.snapshot().sampleRate;
        // The lambda borrows local variables by reference, so it may be used only during this
        // call.
        processor.engine.readSettledTake ([&] (const juce::AudioBuffer<float>& take, int settled)
                                          { computeColumnPeaks (columnPeaks, take, settled, l.viewLen, rate, columns); });
    }

    // Columns outside the body are dimmed further when only the swell is to be heard.
    const auto outside = inkColour.withAlpha (l.swellOnly ? 0.22f : 0.45f);

    for (int i = 0; i < columns; ++i)
    {
        // Columns divide the width evenly from waveX0, and the last one starts a step short of the
        // right edge: 4 columns over 200 pixels sit at 0, 50, 100 and 150.
        const float x = l.waveX0 + (float) i / (float) columns * (l.right - l.waveX0);
        // A peak of 1 reaches exactly waveformTop(); with plotH 100 that is 42 pixels above and
        // below the middle.
        const float half = l.plotH * SwellLayout::waveformReach * columnPeaks[(size_t) i];
        g.setColour (x >= l.wordX && x <= l.bodyEndX ? bodyInk : outside);
        g.drawLine (x, l.midY - half, x, l.midY + half, 1.4f);
    }
}

void SwellView::paintBodyEnd (juce::Graphics& g, const SwellLayout& l) const
{
    const bool hot = isHot (SwellZone::bodyHandle);
    const auto colour = hot ? bodyLineActive : bodyLineIdle;
    // Slightly beyond the 0.3 of the body band, so the line and its handle stand out past the
    // band's edge.
    const float top = l.midY - l.plotH * 0.32f;

    g.setColour (colour);
    g.drawLine (l.bodyEndX, top, l.bodyEndX, l.midY + l.plotH * 0.32f, hot ? 2.4f : 1.6f);

    const float s = hot ? 4.0f : 3.0f;
    drawHandleOutline (g, { l.bodyEndX - s, top - s / 2.0f, 2.0f * s, s }, false, colour, 1.2f);
}

void SwellView::paintSwell (juce::Graphics& g, const SwellLayout& l) const
{
    const float envH = l.bottomY - l.levelY;
    // Maps t from 0 at the swell's start to 1 at its end onto the fade curve. The stroke and the
    // handles both use it, so handles stay on the curve for each fade shape.
    auto curvePoint = [&l, envH] (float t)
    {
        return juce::Point<float> (l.swellStartX + t * (l.swellEndX - l.swellStartX),
                                   l.bottomY - envH * swellFade (l.fade, t));
    };

    juce::Path curve;
    curve.startNewSubPath (l.swellStartX, l.bottomY);
    // The inclusive bound gives 65 points, so the last has t = 1 and the curve ends exactly at the
    // swell's end.
    for (int i = 0; i <= 64; ++i)
        curve.lineTo (curvePoint ((float) i / 64.0f));

    g.setColour (palette::accent);
    g.strokePath (curve, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Ticks count back from the swell's end, so whole seconds before the word are marked.
    const float pps = (l.swellEndX - l.swellStartX) / l.swellSec;
    // Widens the tick interval as seconds get narrower. At 30 pixels per second ticks are 1 s
    // apart; at 10 they are 2 s and at 5 they are 4 s, 20 pixels apart in both cases.
    const float step = pps >= 14.0f ? 1.0f : (pps >= 7.0f ? 2.0f : 4.0f);
    g.setColour (palette::black.withAlpha (0.72f));

    // The 0.01 lets a tick that falls right on the start survive rounding: a 3 s swell is marked
    // at 1, 2 and 3.
    for (float s = step; s < l.swellSec + 0.01f; s += step)
    {
        const float x = l.swellEndX - s * pps;
        if (x < l.swellStartX - 1.0f)
            break;
        g.drawLine (x, l.bottomY, x, l.bottomY + 7.0f, 1.4f);
    }

    g.setFont (ostrel::boldFont (12.0f));
    g.drawText (swellLengthCaption (l.swellSec), l.lengthCaptionRect,
                juce::Justification::centred, false);

    // Handles sit at the ends and at each third. Only the first and last light up on hover; the
    // two between just mark the curve.
    const float handleTs[] { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };

    for (int i = 0; i < 4; ++i)
    {
        const bool hot =
            (i == 0 && isHot (SwellZone::swellStartHandle)) || (i == 3 && isHot (SwellZone::swellEndHandle));
        const auto p = curvePoint (handleTs[i]);
        drawHandleOutline (g, circleAround (p.x, p.y, hot ? 4.0f : 2.6f), true,
                           i == 3 ? palette::accentLight : palette::accent, hot ? 2.0f : 1.6f);
    }
}

void SwellView::paintWordMarker (juce::Graphics& g, const SwellLayout& l) const
{
    const bool hot = isHot (SwellZone::wordMarker);
    g.setColour (palette::accent.withAlpha (hot ? 1.0f : 0.85f));
    g.drawLine (l.wordX, l.topY, l.wordX, l.bottomY, hot ? 2.0f : 1.2f);

    g.setFont (ostrel::regularFont (10.0f));
    g.drawText ("START", l.startLabelRect, juce::Justification::centredLeft, false);
}

void SwellView::paintReadout (juce::Graphics& g, const SwellLayout& l) const
{
    // The hovered zone wins. The dragged one fills in when nothing is hovered, for instance after
    // a press that no hover came before.
    const auto zone = hoverZone != SwellZone::noZone ? hoverZone : dragZone;

    if (zone == SwellZone::noZone)
        return;

    juce::Point<float> anchor;

    // Lists each zone without a default, so compilers that warn about unhandled enum values can
    // point here when a zone is added.
    switch (zone)
    {
        case SwellZone::swellEndHandle:
            anchor = { l.swellEndX, l.levelY };
            break;
        case SwellZone::swellStartHandle:
            anchor = { l.swellStartX, l.bottomY };
            break;
        case SwellZone::wordMarker:
            anchor = { l.wordX, l.topY };
            break;
        case SwellZone::decayHandle:
            anchor = { l.decayX, l.bottomY };
            break;
        case SwellZone::preDelayHandle:
            anchor = { l.preX, l.bottomY - l.swellHeight };
            break;
        case SwellZone::bodyHandle:
            anchor = { l.bodyEndX, l.midY - l.plotH * 0.34f };
            break;
        case SwellZone::typeLabel:
            anchor = l.typeLabelRect.getCentre();
            break;
        case SwellZone::noZone:
            return;
    }

    const auto text = readoutText (zone, loadValue (offsetMs, 0.0f), loadValue (srcMs, 0.0f));
    const auto font = ostrel::boldFont (10.0f);
    // The 12 extra pixels leave 6 on each side of the text.
    const float bw = font.getStringWidthFloat (text) + 12.0f;

    float x = anchor.x - bw / 2.0f;
    // Keeps the bubble between the plot's edges. With left 16, right 416 and a width of 60, an
    // anchor at 20 gives -10, raised to 16; an anchor at 410 gives 380, pulled back to 356.
    x = x < l.left ? l.left : juce::jmin (x, l.right - bw);
    // The box is 16 high, so this leaves 8 pixels above the anchor. Too close to the top it flips
    // below: an anchor at 20 gives -4, less than a top of 14, so y becomes 30.
    float y = anchor.y - 24.0f;
    if (y < l.top)
        y = anchor.y + 10.0f;

    const juce::Rectangle<float> box (x, y, bw, 16.0f);
    g.setColour (paperColour.darker (0.45f).withAlpha (0.94f));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (palette::accent.withAlpha (0.8f));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setColour (palette::white.withAlpha (0.95f));
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, false);
}
