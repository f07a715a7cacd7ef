/*
 * Pins down how the ostrel look-and-feel appears, from plain numbers up to drawn pixels. The
 * geometry tests turn a box and a value from 0 to 1 into a knob geometry, then feed that or its
 * arc span to the helpers that pick the arc's style and segment count. Colour, toggle and font
 * helpers are called directly with simple values. The embedded images are decoded from memory, and
 * the drawing test paints controls into an off-screen image, so no window opens.
 */
#include "views/OstrelLookAndFeel.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
// The framework's default rotary range.
constexpr float defaultStart = juce::MathConstants<float>::pi * 1.2f;
// The range sweeps 1.6 pi, or 288 degrees, clockwise from lower left to lower right; its midpoint,
// 2 pi, is twelve o'clock.
constexpr float defaultEnd = juce::MathConstants<float>::pi * 2.8f;

// One box size with the measurements expected for it. The test puts every box at the same offset,
// since only the size should change the radii.
struct KnobCase
{
    float width, height;
    float outerRadius, knobRadius, arcRadius, arcThickness, pointerWidth;
};

// The data pointer refers to bytes linked into the program, so a case owns nothing and needs no
// cleanup.
struct ImageCase
{
    const char* name;
    const char* data;
    int size;
    int width, height;
};
} // namespace

// The expected outer radius is half the smaller side less 2, and the rest scale from it: 90 by 84
// gives 84 / 2 - 2 = 40, a knob radius of 40 / 1.4 = 28.57 and an arc radius 1.2 times that,
// 34.29. Arc thickness and pointer width are 0.17 and 0.15 of the knob radius, with floors of 3
// and 2.6. The 52 by 60 knob falls just under both floors: 17.14 * 0.17 = 2.91 and 17.14 * 0.15 =
// 2.57.
TEST (KnobGeometry, RadiiThicknessAndPointerFollowTheSmallerSide)
{
    const std::vector<KnobCase> cases {
        { 94.0f, 94.0f, 45.0f, 45.0f / 1.4f, 45.0f / 1.4f * 1.2f, 45.0f / 1.4f * 0.17f, 45.0f / 1.4f * 0.15f },
        { 90.0f, 84.0f, 40.0f, 40.0f / 1.4f, 40.0f / 1.4f * 1.2f, 40.0f / 1.4f * 0.17f, 40.0f / 1.4f * 0.15f },
        // Small knobs keep a visible arc and pointer.
        { 52.0f, 60.0f, 24.0f, 24.0f / 1.4f, 24.0f / 1.4f * 1.2f, 3.0f, 2.6f },
        { 30.0f, 30.0f, 13.0f, 13.0f / 1.4f, 13.0f / 1.4f * 1.2f, 3.0f, 2.6f },
    };

    for (const auto& c : cases)
    {
        // An origin away from zero exposes a centre that leaves out the box's position.
        const auto knob = ostrel::computeKnobGeometry (10.0f, 20.0f, c.width, c.height, 0.5f, defaultStart, defaultEnd);
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        EXPECT_FLOAT_EQ (knob.centre.x, 10.0f + c.width * 0.5f);
        EXPECT_FLOAT_EQ (knob.centre.y, 20.0f + c.height * 0.5f);
        EXPECT_FLOAT_EQ (knob.outerRadius, c.outerRadius);
        EXPECT_FLOAT_EQ (knob.knobRadius, c.knobRadius);
        EXPECT_FLOAT_EQ (knob.arcRadius, c.arcRadius);
        EXPECT_FLOAT_EQ (knob.arcThickness, c.arcThickness);
        EXPECT_FLOAT_EQ (knob.pointerWidth, c.pointerWidth);
    }
}

TEST (KnobGeometry, ValueAngleAndPointsFollowTheClockFace)
{
    const auto atMinimum = ostrel::computeKnobGeometry (0.0f, 0.0f, 100.0f, 100.0f, 0.0f, defaultStart, defaultEnd);
    const auto atMaximum = ostrel::computeKnobGeometry (0.0f, 0.0f, 100.0f, 100.0f, 1.0f, defaultStart, defaultEnd);

    EXPECT_FLOAT_EQ (atMinimum.valueAngle, defaultStart);
    EXPECT_FLOAT_EQ (atMinimum.span(), 0.0f);
    EXPECT_FLOAT_EQ (atMaximum.valueAngle, defaultEnd);
    // The full span is 1.6 pi; the tolerance covers the expected value being rounded to four
    // decimals.
    EXPECT_NEAR (atMaximum.span(), 5.0265f, 1.0e-3f);

    // Zero is twelve o'clock, angles grow clockwise.
    const auto top = atMinimum.pointOnCircle (10.0f, 0.0f);
    // A quarter turn clockwise adds the radius to x, giving 60. Screen y grows downwards, so the
    // point at angle zero lies at 50 - 10 = 40.
    const auto right = atMinimum.pointOnCircle (10.0f, juce::MathConstants<float>::halfPi);
    EXPECT_NEAR (top.x, 50.0f, 1.0e-4f);
    EXPECT_NEAR (top.y, 40.0f, 1.0e-4f);
    EXPECT_NEAR (right.x, 60.0f, 1.0e-4f);
    EXPECT_NEAR (right.y, 50.0f, 1.0e-4f);
}

// An enabled knob has no arc at its minimum, while a disabled one is muted at both ends of the
// range, so being disabled outweighs an empty span.
TEST (KnobGeometry, ValueArcAtMinimumAndMaximumEnabledAndDisabled)
{
    const auto atMinimum = ostrel::computeKnobGeometry (0.0f, 0.0f, 94.0f, 94.0f, 0.0f, defaultStart, defaultEnd);
    const auto atFivePercent = ostrel::computeKnobGeometry (0.0f, 0.0f, 94.0f, 94.0f, 0.05f, defaultStart, defaultEnd);
    const auto atMaximum = ostrel::computeKnobGeometry (0.0f, 0.0f, 94.0f, 94.0f, 1.0f, defaultStart, defaultEnd);

    EXPECT_EQ (ostrel::valueArcStyle (atMinimum, true), ostrel::ValueArcStyle::none);
    EXPECT_EQ (ostrel::valueArcStyle (atMinimum, false), ostrel::ValueArcStyle::muted);
    EXPECT_EQ (ostrel::valueArcStyle (atMaximum, true), ostrel::ValueArcStyle::gradient);
    EXPECT_EQ (ostrel::valueArcStyle (atMaximum, false), ostrel::ValueArcStyle::muted);

    // A ten-thousandth of the range is about 0.0005 radians, so the arc counts as empty within a
    // small threshold and not just at exactly zero.
    const auto barelyMoved = ostrel::computeKnobGeometry (0.0f, 0.0f, 94.0f, 94.0f, 0.0001f, defaultStart, defaultEnd);
    EXPECT_EQ (ostrel::valueArcStyle (barelyMoved, true), ostrel::ValueArcStyle::none);

    // These counts fit 22 segments per radian with a floor of 12. The full span gives 5.0265 * 22
    // = 110.6, expected as 111; five percent gives 0.251 * 22 = 5.5, raised to 12.
    EXPECT_EQ (ostrel::valueArcSegmentCount (atMaximum.span()), 111);
    EXPECT_EQ (ostrel::valueArcSegmentCount (atFivePercent.span()), 12);
    EXPECT_EQ (ostrel::valueArcSegmentCount (1.0f), 22);
}

TEST (KnobGeometry, TheArcBrightensTowardsTheValueAndDisabledKnobsAreMuted)
{
    const auto fill = ostrel::palette::reverbOrange;
    const auto dark = fill.darker (1.4f);
    const auto light = fill.brighter (0.2f);

    // Segment i of n takes the blend at (i + 1) / n. The first of twelve is therefore already a
    // twelfth of the way from dark to light, and the last, at 12/12, is exactly the light colour.
    EXPECT_EQ (ostrel::valueArcSegmentColour (fill, 0, 12), dark.interpolatedWith (light, 1.0f / 12.0f));
    EXPECT_EQ (ostrel::valueArcSegmentColour (fill, 11, 12), light);
    EXPECT_LT (ostrel::valueArcSegmentColour (fill, 0, 12).getBrightness(),
               ostrel::valueArcSegmentColour (fill, 6, 12).getBrightness());

    EXPECT_EQ (ostrel::knobPointerColour (fill, true), fill.brighter (0.4f));
    EXPECT_EQ (ostrel::knobPointerColour (fill, false), ostrel::palette::mutedColour);
}

// A fully transparent button colour marks a plain button and must resolve to the standard fill,
// whatever the hover and press flags say.
TEST (ButtonColours, PlainButtonsLookAlikeAndPressWinsOverHover)
{
    const juce::Colour transparent { 0x00000000 };
    const auto red = ostrel::palette::recordRed;

    for (const auto highlighted : { false, true })
        for (const auto down : { false, true })
        {
            EXPECT_EQ (ostrel::buttonFillColour (transparent, highlighted, down),
                       ostrel::buttonFillColour (ostrel::palette::buttonFill, highlighted, down));
            EXPECT_EQ (ostrel::buttonOutlineColour (ostrel::palette::buttonFill, highlighted, down),
                       ostrel::palette::outlineColour);
        }

    EXPECT_EQ (ostrel::buttonFillColour (red, false, false), red);
    EXPECT_EQ (ostrel::buttonFillColour (red, true, false), red.brighter (0.12f));
    // With both flags set the result is the pressed shade alone, with no hover brightening mixed
    // in. The outline on the next line builds on that pressed fill, not on the original red.
    EXPECT_EQ (ostrel::buttonFillColour (red, true, true), red.darker (0.25f));
    EXPECT_EQ (ostrel::buttonOutlineColour (red, false, true), red.darker (0.25f).brighter (0.3f));
    EXPECT_EQ (ostrel::buttonFillColour (transparent, false, false), ostrel::palette::buttonFill);
}

// The dot is the height less 4, capped at 14. Heights 17 and 18 pin the point where the cap takes
// over: 17 gives 13 and 18 gives 14, as does 40.
TEST (ButtonColours, ToggleDotShrinksOnlyBelowEighteenPixels)
{
    EXPECT_FLOAT_EQ (ostrel::toggleDotDiameter (12.0f), 8.0f);
    EXPECT_FLOAT_EQ (ostrel::toggleDotDiameter (17.0f), 13.0f);
    EXPECT_FLOAT_EQ (ostrel::toggleDotDiameter (18.0f), 14.0f);
    EXPECT_FLOAT_EQ (ostrel::toggleDotDiameter (40.0f), 14.0f);
}

TEST (EmbeddedImages, DecodeWithTheirDesignSizesAndTransparency)
{
    const std::vector<ImageCase> cases {
        { "knob", BinaryData::knob_alu_png, BinaryData::knob_alu_pngSize, 768, 768 },
        { "title", BinaryData::title_vesperine_png, BinaryData::title_vesperine_pngSize, 1074, 494 },
        { "logo", BinaryData::halvorn_light_png, BinaryData::halvorn_light_pngSize, 801, 216 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        // Ends the test at an image that fails to decode, since sizes and pixels of a null image
        // would mean nothing.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the corner is see-through";
        // The size is that of the compressed PNG, so this bounds what an image adds to the binary:
        // 409,600 bytes.
        EXPECT_LT (c.size, 400 * 1024);
    }

    const auto knob = juce::ImageCache::getFromMemory (BinaryData::knob_alu_png, BinaryData::knob_alu_pngSize);
    // The centre and a point 16 pixels below the top edge are both opaque, so the face nearly
    // fills the image while its corner stays clear.
    EXPECT_EQ (knob.getPixelAt (384, 384).getAlpha(), 255);
    EXPECT_EQ (knob.getPixelAt (384, 16).getAlpha(), 255);
}

TEST (EmbeddedImages, TheTitleWordSitsInTheRowsTheWindowShows)
{
    const auto title =
        juce::ImageCache::getFromMemory (BinaryData::title_vesperine_png, BinaryData::title_vesperine_pngSize);
    // 494 * 0.74 is 365.56, rounded to 366: rows 0 to 365 are shown, and rows 366 to 493 must be
    // all but empty.
    const auto shownRows = juce::roundToInt (title.getHeight() * 0.74);
    bool anyInkBelow = false;
    bool anyLightInk = false;

    // Every second column is enough to meet a stroke two pixels wide or wider.
    for (int y = 0; y < title.getHeight(); ++y)
        for (int x = 0; x < title.getWidth(); x += 2)
        {
            const auto pixel = title.getPixelAt (x, y);
            // Alpha up to 24 of 255 counts as empty, which lets a faint soft edge pass.
            if (y >= shownRows && pixel.getAlpha() > 24)
                anyInkBelow = true;
            if (pixel.getAlpha() == 255 && pixel.getBrightness() > 0.85f)
                anyLightInk = true;
        }

    EXPECT_FALSE (anyInkBelow);
    // Without this check a blank title image would satisfy the one above.
    EXPECT_TRUE (anyLightInk);
}

TEST (OstrelLookAndFeel, ColourTableAndKnobImage)
{
    ostrel::LookAndFeel lookAndFeel;

    EXPECT_TRUE (lookAndFeel.getKnobImage().isValid());
    EXPECT_EQ (lookAndFeel.getKnobImage().getWidth(), 768);

    // Values are ARGB, so 0x00000000 is fully transparent and leaves a slider's text box without
    // outline or background. A deliberate change to one of these theme colours has to be made here
    // too.
    const std::vector<std::pair<int, juce::uint32>> table {
        { juce::ResizableWindow::backgroundColourId, 0xff242322 },
        { juce::Slider::textBoxTextColourId, 0xff74c3f8 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::rotarySliderFillColourId, 0xff74c3f8 },
        { juce::Label::textColourId, 0xffcbc8bf },
        { juce::ComboBox::backgroundColourId, 0xff1c1c1f },
        { juce::ComboBox::textColourId, 0xffcbc8bf },
        { juce::ComboBox::outlineColourId, 0xff3a3a3c },
        { juce::ComboBox::arrowColourId, 0xff74c3f8 },
        { juce::PopupMenu::backgroundColourId, 0xff2b2b2f },
        { juce::PopupMenu::textColourId, 0xffcbc8bf },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff3f93d6 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::TextButton::buttonColourId, 0xff2b2b2f },
        { juce::TextButton::textColourOnId, 0xffcbc8bf },
        { juce::TextButton::textColourOffId, 0xffcbc8bf },
        { juce::ToggleButton::textColourId, 0xffcbc8bf },
    };

    for (const auto& [id, argb] : table)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id 0x" << std::hex << id;
}

// Calls the drawing methods directly rather than through a component's paint, so no control needs
// a parent. Apart from the one pixel checked, the calls are only required to finish.
TEST (OstrelLookAndFeel, DrawsEveryControlKindItOverrides)
{
    ostrel::LookAndFeel lookAndFeel;
    // Cleared to transparent on creation, so an opaque pixel can only come from the drawing.
    juce::Image canvas (juce::Image::ARGB, 120, 120, true);
    juce::Graphics g (canvas);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setColour (juce::Slider::rotarySliderFillColourId, ostrel::palette::accent);
    knob.setBounds (0, 0, 94, 94);

    // Covers an empty, a short and a full arc, enabled first and then disabled. The six draws land
    // on one canvas without clearing, so the pixel checked afterwards shows their combined result.
    for (const auto enabled : { true, false })
        for (const auto position : { 0.0f, 0.05f, 1.0f })
        {
            knob.setEnabled (enabled);
            lookAndFeel.drawRotarySlider (g, 0, 0, 94, 94, position, defaultStart, defaultEnd, knob);
        }

    // The knob face and its tint cover the centre.
    EXPECT_EQ (canvas.getPixelAt (47, 47).getAlpha(), 255);

    juce::Slider fader (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // Only the box and the style argument change between these two calls; the fader itself stays
    // horizontal.
    lookAndFeel.drawLinearSlider (g, 0, 0, 100, 20, 50.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, fader);
    lookAndFeel.drawLinearSlider (g, 0, 0, 20, 100, 50.0f, 0.0f, 100.0f, juce::Slider::LinearVertical, fader);

    juce::TextButton button ("Reset");
    button.setBounds (0, 0, 86, 32);
    lookAndFeel.drawButtonBackground (g, button, ostrel::palette::recordRed, true, false);

    juce::ToggleButton toggle ("On");
    toggle.setBounds (0, 0, 80, 16);
    toggle.setToggleState (true, juce::dontSendNotification);
    lookAndFeel.drawToggleButton (g, toggle, false, false);

    juce::ComboBox box;
    box.setBounds (0, 0, 156, 24);
    lookAndFeel.drawComboBox (g, 156, 24, false, 0, 0, 0, 0, box);

    // Detaches the slider while both objects still exist. JUCE's look-and-feel destructor asserts
    // in debug builds if a component still refers to it.
    knob.setLookAndFeel (nullptr);
}

TEST (ButtonFont, CaptionsShrinkToOneLineOnNarrowButtons)
{
    const auto font = ostrel::regularFont (14.4f);
    const juce::String caption = "Drag & Drop";
    const auto natural = font.getStringWidthFloat (caption);
    // Exact equality, because a caption that fits must keep its original height. The extra pixel
    // keeps rounding in the measured width from making it count as too wide.
    EXPECT_EQ (ostrel::fontFittingWidth (font, caption, natural + 1.0f).getHeight(), 14.4f);
    const auto fitted = ostrel::fontFittingWidth (font, caption, natural * 0.8f);
    // The 0.01 allows for float rounding. Scaling 14.4 by 0.8 would give about 11.5, well above
    // the floor of 6 checked next.
    EXPECT_LE (fitted.getStringWidthFloat (caption), natural * 0.8f + 0.01f);
    EXPECT_GE (fitted.getHeight(), 6.0f);
}
