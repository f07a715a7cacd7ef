#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{
// Where the parts of a rotary knob go for a given bounds and position; angles in radians,
// 0 at twelve o'clock, clockwise.
struct KnobGeometry
{
    juce::Point<float> centre;
    float outerRadius = 0.0f;
    float knobRadius = 0.0f;
    float arcRadius = 0.0f;
    float arcThickness = 0.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
    float valueAngle = 0.0f;
    float pointerWidth = 0.0f;

    float span() const noexcept { return valueAngle - startAngle; }
    juce::Point<float> pointOnCircle (float radius, float angle) const noexcept;
};

KnobGeometry computeKnobGeometry (float x, float y, float width, float height, float sliderPos, float startAngle,
                                  float endAngle) noexcept;

// An enabled knob shows a gradient value arc once it has left its start; a disabled one always
// shows a single muted arc.
enum class ValueArcStyle
{
    none,
    gradient,
    muted
};

ValueArcStyle valueArcStyle (const KnobGeometry& knob, bool enabled) noexcept;
int valueArcSegmentCount (float span) noexcept;
juce::Colour valueArcSegmentColour (juce::Colour fill, int segment, int segmentCount) noexcept;
juce::Colour knobPointerColour (juce::Colour fill, bool enabled) noexcept;

// Text buttons: a fill of buttonFill or transparent counts as the plain style.
bool isPlainButtonColour (juce::Colour background) noexcept;
juce::Colour buttonFillColour (juce::Colour background, bool isHighlighted, bool isDown) noexcept;
juce::Colour buttonOutlineColour (juce::Colour background, bool isHighlighted, bool isDown) noexcept;
float toggleDotDiameter (float buttonHeight) noexcept;

// Shrinks a font so text fits on one line of the given width.
juce::Font fontFittingWidth (juce::Font font, const juce::String& text, float width);

class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // The framework's button font, made smaller where a caption would otherwise wrap (small windows).
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    const juce::Image& getKnobImage() const noexcept { return knobImage; }

private:
    juce::Image knobImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace ostrel
