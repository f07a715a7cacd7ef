#pragma once

#include "Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A row (or column) of equal rounded buttons bound to one choice parameter: one segment per
// choice, the current one filled. The selection always follows the parameter, never the click.
// For a choice that is not a host parameter, a click calls onSelect and the owner shows the outcome
// with setSelectedIndex.
class SegmentSelector : public juce::Component
{
public:
    SegmentSelector (juce::RangedAudioParameter& parameter, juce::StringArray labels, juce::Colour selectedColour,
                     bool vertical);
    SegmentSelector (juce::StringArray labels, juce::Colour selectedColour, bool vertical,
                     std::function<void (int)> onSelect);
    ~SegmentSelector() override;

    int getSelectedIndex() const noexcept { return selectedIndex; }
    void setSelectedIndex (int index);
    int getNumSegments() const noexcept { return labels.size(); }
    bool isVertical() const noexcept { return vertical; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // The drawn rectangle of a segment: its strip less 4 pixels at both ends along the layout axis.
    static juce::Rectangle<float> segmentBounds (int index, int count, float width, float height,
                                                 bool vertical) noexcept;
    // The segment whose strip holds a position along the layout axis, clamped to 0 … count − 1;
    // -1 when there are no segments.
    static int indexAt (float position, float length, int count) noexcept;

    // The window's scale: captions are 12 px at 900 wide and grow and shrink with the window.
    void setCaptionScale (float scale);

    // Caption height at a scale, made smaller when the text would not fit the segment's width.
    static float captionFontHeight (const juce::String& text, float segmentWidth, float scale);

private:
    juce::StringArray labels;
    juce::Colour selectedColour;
    bool vertical = false;
    int selectedIndex = 0;
    float captionScale = 1.0f;
    std::function<void (int)> onSelect;
    std::unique_ptr<juce::ParameterAttachment> attachment; // declared last: detaches before the captions go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentSelector)
};
