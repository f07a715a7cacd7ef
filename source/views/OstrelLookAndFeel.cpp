/*
 * Paints buttons, toggles, combo boxes and sliders through JUCE's draw callbacks, which rely on
 * free functions for geometry, shading and font size. The constructor fills the colour table and
 * fetches the knob face that later painting uses. A rotary knob takes the longest path: its bounds
 * and position become radii and angles, an arc style is picked from them, and layers are painted
 * from the shadow up to the pointer, so later layers cover earlier ones. The draw methods change
 * no members; the picture follows from the arguments, the component's state and the loaded image.
 */
#include "OstrelLookAndFeel.h"

#include <BinaryData.h>

namespace ostrel
{
namespace
{
    const juce::Colour housingTop { 0xff7e7f87 };
    const juce::Colour housingBottom { 0xff1d1d22 };
    const juce::Colour tickColour { 0xb20f0f11 };
    const juce::Colour trackColour { 0xff26262a };
    // The alpha of 0x99 lets the knob image show through when this is laid over it.
    const juce::Colour faceTint { 0x990e0f12 };

    // Below this span an enabled knob counts as resting at its start.
    constexpr float minimumValueSpan = 0.0008f;

    // The cast selects JUCE's 0 to 255 overload of withAlpha rather than the 0.0 to 1.0 float one,
    // so callers pass values such as 0x66.
    juce::Colour blackWithAlpha (int alpha)
    {
        return palette::black.withAlpha ((juce::uint8) alpha);
    }
    juce::Colour whiteWithAlpha (int alpha)
    {
        return palette::white.withAlpha ((juce::uint8) alpha);
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // Angles follow KnobGeometry's convention. The round caps reach half the thickness past both
    // ends, which lets neighbouring arcs overlap without a visible seam.
    void strokeArc (juce::Graphics& g, const KnobGeometry& knob, float radius, float fromAngle, float toAngle,
                    float thickness)
    {
        juce::Path arc;
        arc.addCentredArc (knob.centre.x, knob.centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
        g.strokePath (arc, roundStroke (thickness));
    }

    void drawRoundLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
    {
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.strokePath (line, roundStroke (thickness));
    }

    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
    }

    // Half a pixel is taken off at every side so that an outline stroked along the edge is not cut
    // in half by the component's bounds. An 80 by 24 button gives a body of 79 by 23 at (0.5,
    // 0.5); a zero size stays at zero instead of going negative.
    juce::Rectangle<float> insetBody (float width, float height)
    {
        return { 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) };
    }
} // namespace

// Sine drives x and cosine is subtracted from y because screen y grows downwards: angle 0 lands
// straight above the centre, and a quarter turn lands to its right.
juce::Point<float> KnobGeometry::pointOnCircle (float radius, float angle) const noexcept
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// The smaller side sets every radius, so the knob stays round in an oblong area. For 104 by 104,
// outerRadius is 50, knobRadius about 35.7, arcRadius about 42.9 and arcThickness about 6.1, which
// keeps the arc's outer edge near 45.9, inside the housing. The two minimum widths keep the arc
// and pointer visible on small knobs.
KnobGeometry computeKnobGeometry (float x, float y, float width, float height, float sliderPos, float startAngle,
                                  float endAngle) noexcept
{
    KnobGeometry knob;
    knob.centre = { x + width * 0.5f, y + height * 0.5f };
    knob.outerRadius = juce::jmin (width, height) * 0.5f - 2.0f;
    knob.knobRadius = knob.outerRadius / 1.4f;
    knob.arcRadius = knob.knobRadius * 1.2f;
    knob.arcThickness = juce::jmax (knob.knobRadius * 0.17f, 3.0f);
    knob.startAngle = startAngle;
    knob.endAngle = endAngle;
    // sliderPos is a proportion from 0 to 1. With angles from 1.2 pi to 2.8 pi, a position of 0.5
    // gives 2 pi, which points straight up.
    knob.valueAngle = startAngle + sliderPos * (endAngle - startAngle);
    knob.pointerWidth = juce::jmax (knob.knobRadius * 0.15f, 2.6f);
    return knob;
}

ValueArcStyle valueArcStyle (const KnobGeometry& knob, bool enabled) noexcept
{
    // Tested before the span, so a disabled knob resting at its start is still muted rather than
    // none.
    if (! enabled)
        return ValueArcStyle::muted;

    return knob.span() > minimumValueSpan ? ValueArcStyle::gradient : ValueArcStyle::none;
}

// A full sweep of 1.6 pi, about 5.03 radians, gives 111 segments. The minimum of 12 takes over for
// short spans, so a barely turned knob still shows the whole colour change.
int valueArcSegmentCount (float span) noexcept
{
    // About 22 short arcs per radian keep the colour sweep smooth.
    return juce::jmax (12, juce::roundToInt (span * 22.0f));
}

// Adding 1 to the segment makes the last one reach the light colour exactly, while the first is
// already one step away from the dark one. The blend depends on the count, not on the angle, so
// the arc's tip is equally light at any value. A count of zero is raised to 1 to avoid dividing by
// zero.
juce::Colour valueArcSegmentColour (juce::Colour fill, int segment, int segmentCount) noexcept
{
    const auto dark = fill.darker (1.4f);
    const auto light = fill.brighter (0.2f);
    return dark.interpolatedWith (light, (float) (segment + 1) / (float) juce::jmax (segmentCount, 1));
}

juce::Colour knobPointerColour (juce::Colour fill, bool enabled) noexcept
{
    return enabled ? fill.brighter (0.4f) : palette::mutedColour;
}

// The transparent test matches the exact value 0x00000000; a colour with zero alpha but other
// channels set is not plain.
bool isPlainButtonColour (juce::Colour background) noexcept
{
    return background.getARGB() == 0 || background == palette::buttonFill;
}

juce::Colour buttonFillColour (juce::Colour background, bool isHighlighted, bool isDown) noexcept
{
    auto base = isPlainButtonColour (background) ? palette::buttonFill : background;

    // Pressed is tested first because a pressed button is usually hovered as well, and darkening
    // has to win then.
    if (isDown)
        return base.darker (0.25f);

    return isHighlighted ? base.brighter (0.12f) : base;
}

juce::Colour buttonOutlineColour (juce::Colour background, bool isHighlighted, bool isDown) noexcept
{
    // A plain button keeps one outline through hover and press. A coloured one derives its outline
    // from the shaded fill, so both change together.
    if (isPlainButtonColour (background))
        return palette::outlineColour;

    return buttonFillColour (background, isHighlighted, isDown).brighter (0.3f);
}

// The 14 pixel limit is reached at a height of 18; a button 16 high gets a dot of 12.
float toggleDotDiameter (float buttonHeight) noexcept
{
    return juce::jmin (buttonHeight - 4.0f, 14.0f);
}

// The base class installs its dark scheme first, and the setColour calls then replace single
// entries; anything not listed here keeps the scheme's colour.
LookAndFeel::LookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    // The image comes from JUCE's shared cache, so another instance can reuse the decoded pixels.
    // If decoding fails the image is invalid, which drawRotarySlider checks before using it.
    knobImage = juce::ImageCache::getFromMemory (BinaryData::knob_alu_png, BinaryData::knob_alu_pngSize);

    const juce::Colour transparent { 0x00000000 };
    setColour (juce::ResizableWindow::backgroundColourId, palette::windowBackground);
    setColour (juce::Slider::textBoxTextColourId, palette::accentLight);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::rotarySliderFillColourId, palette::accentLight);
    setColour (juce::Label::textColourId, palette::textColour);
    setColour (juce::ComboBox::backgroundColourId, palette::fieldBackground);
    setColour (juce::ComboBox::textColourId, palette::textColour);
    setColour (juce::ComboBox::outlineColourId, palette::outlineColour);
    setColour (juce::ComboBox::arrowColourId, palette::accentLight);
    setColour (juce::PopupMenu::backgroundColourId, palette::buttonFill);
    setColour (juce::PopupMenu::textColourId, palette::textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::white);
    setColour (juce::TextButton::buttonColourId, palette::buttonFill);
    setColour (juce::TextButton::textColourOnId, palette::textColour);
    setColour (juce::TextButton::textColourOffId, palette::textColour);
    setColour (juce::ToggleButton::textColourId, palette::textColour);
}

LookAndFeel::~LookAndFeel()
{
    // Gives up this object's reference to the shared pixels; the cache manages its own.
    knobImage = {};
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool isHighlighted, bool isDown)
{
    const auto body = insetBody ((float) button.getWidth(), (float) button.getHeight());
    constexpr float corner = 6.0f;

    g.setColour (buttonFillColour (backgroundColour, isHighlighted, isDown));
    g.fillRoundedRectangle (body, corner);
    // The outline comes after the fill because the inner half of its stroke lies over the fill's
    // edge.
    g.setColour (buttonOutlineColour (backgroundColour, isHighlighted, isDown));
    g.drawRoundedRectangle (body, corner, 1.2f);
}

// The unnamed last argument is the pressed state, which has no look of its own here.
void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    const auto height = (float) button.getHeight();
    const auto on = button.getToggleState();
    const auto diameter = toggleDotDiameter (height);
    const juce::Rectangle<float> dot { 2.0f + diameter * 0.6f - diameter * 0.5f, height * 0.5f - diameter * 0.5f,
                                       diameter, diameter };

    g.setColour (on ? palette::accentLight : palette::outlineColour.darker (0.3f));
    g.fillEllipse (dot);

    if (on)
    {
        // Growing the box by 5 and moving it by 2.5 keeps the halo concentric with the dot: a dot
        // of 14 at x 3.4 gets a halo of 19 at x 0.9.
        const auto haloSize = juce::jmax (diameter + 5.0f, 0.0f);
        g.setColour (palette::accentLight.withAlpha ((juce::uint8) 0x59));
        g.drawEllipse ({ dot.getX() - 2.5f, dot.getY() - 2.5f, haloSize, haloSize }, 2.0f);
    }

    // Hover overrides the on and off text colours, so under the pointer just the dot tells the
    // state.
    if (isHighlighted)
        g.setColour (palette::accentLight);
    else
        g.setColour (on ? palette::textColour : palette::mutedColour);

    // With a dot of 14 the text starts at 22, just clear of the halo's stroke, which ends near
    // 20.9.
    const auto textX = diameter + 8.0f;
    g.setFont (regularFont (12.5f));
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> { textX, 0.0f, juce::jmax ((float) button.getWidth() - textX, 0.0f), height },
                juce::Justification::centredLeft, false);
}

// The framework's button rectangle is ignored: the arrow hangs from the right edge, so in a box
// 120 wide it runs from x 104 to 112. Text placement has to leave that strip free.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto body = insetBody ((float) width, (float) height);
    constexpr float corner = 5.0f;

    g.setColour (palette::fieldBackground);
    g.fillRoundedRectangle (body, corner);
    // Passing false leaves child components out of the hover test.
    g.setColour (box.isMouseOver (false) ? palette::accent : palette::outlineColour);
    g.drawRoundedRectangle (body, corner, 1.2f);

    const auto w = (float) width;
    const auto midY = (float) height * 0.5f;
    juce::Path arrow;
    arrow.startNewSubPath (w - 16.0f, midY - 2.0f);
    arrow.lineTo (w - 12.0f, midY + 2.4f);
    arrow.lineTo (w - 8.0f, midY - 2.0f);
    g.setColour (palette::accentLight);
    g.strokePath (arrow, roundStroke (1.6f));
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // Other styles go to the base class with their arguments untouched; the minimum and maximum
    // positions matter just there.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto left = (float) x;
    const auto centreY = (float) y + (float) height * 0.5f;

    g.setColour (palette::fieldBackground);
    g.fillRoundedRectangle (left, centreY - 2.5f, (float) width, 5.0f, 2.5f);
    g.setColour (palette::accent);
    // Here sliderPos is a pixel coordinate, unlike the proportion a rotary slider receives, so
    // subtracting the left edge gives the filled width. At least one pixel is kept when the thumb
    // is at the start.
    g.fillRoundedRectangle (left, centreY - 2.5f, juce::jmax (sliderPos - left, 1.0f), 5.0f, 2.5f);
    g.setColour (slider.isEnabled() ? palette::accentLight : palette::mutedColour);
    g.fillEllipse (circle ({ sliderPos, centreY }, 7.0f));
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto knob = computeKnobGeometry ((float) x, (float) y, (float) width, (float) height, sliderPos,
                                           rotaryStartAngle, rotaryEndAngle);
    const auto enabled = slider.isEnabled();
    const auto r = knob.outerRadius;
    const auto k = knob.knobRadius;
    const auto a = knob.arcRadius;
    const auto t = knob.arcThickness;
    const auto cx = knob.centre.x;
    const auto cy = knob.centre.y;

    // The shadow is the housing's own circle moved down 2 pixels, so once the housing covers it a
    // dark sliver remains below.
    g.setColour (blackWithAlpha (0x66));
    g.fillEllipse (circle ({ cx, cy + 2.0f }, r));

    g.setGradientFill (juce::ColourGradient (housingTop, cx, cy - r, housingBottom, cx, cy + r, false));
    g.fillEllipse (circle (knob.centre, r));

    g.setColour (blackWithAlpha (0x99));
    g.drawEllipse (circle (knob.centre, r), 1.4f);

    juce::Path highlight;
    // One radian to either side of twelve o'clock, which makes the light seem to come from above.
    highlight.addCentredArc (cx, cy, r - 0.9f, r - 0.9f, 0.0f, -1.0f, 1.0f, true);
    g.setColour (whiteWithAlpha (0x4c));
    g.strokePath (highlight, juce::PathStrokeType (1.4f));

    g.setColour (tickColour);
    // Five ticks for four intervals, so both ends of the sweep are marked. They have to precede
    // the track, which covers their inner ends: at radius 50 they run from 49 to 43, while the
    // track reaches out to about 45.9.
    for (int i = 0; i <= 4; ++i)
    {
        const auto angle = rotaryStartAngle + (float) i * (rotaryEndAngle - rotaryStartAngle) / 4.0f;
        g.drawLine ({ knob.pointOnCircle (r - 1.0f, angle), knob.pointOnCircle (r - 7.0f, angle) }, 1.8f);
    }

    g.setColour (trackColour);
    strokeArc (g, knob, a, rotaryStartAngle, rotaryEndAngle, t);

    // Looked up through the slider, so a colour set on one slider takes precedence over the one
    // set in the constructor.
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto span = knob.span();

    switch (valueArcStyle (knob, enabled))
    {
        case ValueArcStyle::gradient:
        {
            // A wide, faint glow goes down first; the narrower segments then leave it showing
            // along both sides.
            g.setColour (fill.brighter (0.2f).withAlpha ((juce::uint8) 0x4c));
            strokeArc (g, knob, a, rotaryStartAngle, knob.valueAngle, t * 1.55f);

            const auto segments = valueArcSegmentCount (span);
            for (int i = 0; i < segments; ++i)
            {
                g.setColour (valueArcSegmentColour (fill, i, segments));
                // Both ends are worked out from the index instead of being added up, so neighbours
                // meet exactly and the last segment ends at the value angle without accumulated
                // rounding.
                strokeArc (g, knob, a, rotaryStartAngle + span * (float) i / (float) segments,
                           rotaryStartAngle + span * (float) (i + 1) / (float) segments, t * 0.78f);
            }

            g.setColour (whiteWithAlpha (0x73));
            // This sheen covers the last 40 percent of the arc. Its outer edge is 0.31 t from the
            // arc's middle, inside the coloured stroke's half width of 0.39 t.
            strokeArc (g, knob, a + t * 0.2f, rotaryStartAngle + span * 0.6f, knob.valueAngle, t * 0.22f);
            break;
        }
        case ValueArcStyle::muted:
            g.setColour (palette::mutedColour);
            strokeArc (g, knob, a, rotaryStartAngle, knob.valueAngle, t * 0.78f);
            break;
        case ValueArcStyle::none:
            break;
    }

    // Slightly larger than the face, so a dark rim of 0.04 k stays visible around it.
    g.setColour (blackWithAlpha (0x80));
    g.fillEllipse (circle (knob.centre, k * 1.07f));

    const auto face = circle (knob.centre, k * 1.03f);
    // Without a valid image the tint below still forms a face over the dark disc.
    if (knobImage.isValid())
        g.drawImage (knobImage, face, juce::RectanglePlacement::stretchToFit);

    g.setColour (faceTint);
    g.fillEllipse (face);

    // The pointer starts away from the centre and stops short of the face's edge at 1.03 k.
    const auto inner = knob.pointOnCircle (k * 0.28f, knob.valueAngle);
    const auto outer = knob.pointOnCircle (k * 0.94f, knob.valueAngle);
    const auto w = knob.pointerWidth;
    const juce::Point<float> down { 0.0f, 1.0f };

    g.setColour (blackWithAlpha (0x8c));
    // The shadow is one pixel lower and 0.8 wider on each side, so it frames the pointer drawn
    // over it.
    drawRoundLine (g, inner + down, outer + down, w + 1.6f);
    g.setColour (knobPointerColour (fill, enabled));
    drawRoundLine (g, inner, outer, w);

    if (enabled)
    {
        g.setColour (whiteWithAlpha (0x80));
        drawRoundLine (g, inner, outer, w * 0.3f);
    }
}
// Measures once and scales the height in proportion: 15 pixel text that is 120 wide gets a height
// of 10 for a width of 80. Empty text measures zero and returns unchanged, which also avoids a
// division by zero. At the floor of 6 the text can still be wider than asked.
juce::Font fontFittingWidth (juce::Font font, const juce::String& text, float width)
{
    const auto textWidth = font.getStringWidthFloat (text);
    if (textWidth <= width || textWidth <= 0.0f)
        return font;
    return font.withHeight (juce::jmax (6.0f, font.getHeight() * juce::jmax (width, 0.0f) / textWidth));
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The side margins the framework's button text drawing leaves, from its font and corner size.
    const auto font = LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    const auto corner = juce::jmin (buttonHeight, button.getWidth()) / 2;
    // For a button 80 by 24 and a font 14.4 high, corner is 12 and indent is the smaller of 9 and
    // 8, leaving 64 pixels for the caption. The halving is integer division.
    const auto indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + corner / 2);
    return fontFittingWidth (font, button.getButtonText(), (float) (button.getWidth() - 2 * indent));
}
} // namespace ostrel
