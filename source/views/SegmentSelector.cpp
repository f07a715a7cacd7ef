/*
 * Shows a list of labels as equal strips, highlights one and turns a click into a choice. With a
 * parameter, a click writes to the attachment and the highlight moves when its callback reaches
 * setSelectedIndex; without one, the click goes to onSelect and the owner must call
 * setSelectedIndex itself. Painting and hit testing divide the same length by the same count, so
 * what is drawn and what is clicked agree.
 */
#include "SegmentSelector.h"

#include <cmath>

namespace
{
// Applied at both ends of a strip, so neighbouring segments are 8 pixels apart.
constexpr float segmentInset = 4.0f;
constexpr float cornerSize = 5.0f;
constexpr float captionHeight = 12.0f;
} // namespace

// The callback rounds before converting, so a plain value of 1.9999 selects segment 2 rather than
// 1. It captures this, which ties the attachment's life to this object's.
SegmentSelector::SegmentSelector (juce::RangedAudioParameter& parameter, juce::StringArray labelsToUse,
                                  juce::Colour selectedColourToUse, bool isVertical)
    : labels (std::move (labelsToUse))
    , selectedColour (selectedColourToUse)
    , vertical (isVertical)
    , attachment (std::make_unique<juce::ParameterAttachment> (parameter, [this] (float plainValue)
                                                               { setSelectedIndex ((int) std::roundf (plainValue)); }))
{
    // Fetches the parameter's present value; without it the first segment would stay highlighted
    // until the next change.
    attachment->sendInitialUpdate();
}

// The attachment stays null here, and mouseDown uses that to choose the callback route.
SegmentSelector::SegmentSelector (juce::StringArray labelsToUse, juce::Colour selectedColourToUse, bool isVertical,
                                  std::function<void (int)> onSelectToUse)
    : labels (std::move (labelsToUse))
    , selectedColour (selectedColourToUse)
    , vertical (isVertical)
    , onSelect (std::move (onSelectToUse))
{
}

// The index is not range checked: one that matches no label, such as -1, leaves every segment
// unselected.
void SegmentSelector::setSelectedIndex (int index)
{
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    repaint();
}

SegmentSelector::~SegmentSelector() = default;

// For 3 segments across 300 pixels, index 1 has the strip from 100 to 200 and is drawn from 104
// with a width of 92. Strips under 8 pixels collapse to zero length.
juce::Rectangle<float> SegmentSelector::segmentBounds (int index, int count, float width, float height,
                                                       bool isVertical) noexcept
{
    if (count <= 0)
        return {};

    if (isVertical)
    {
        const auto strip = height / (float) count;
        return { 0.0f, (float) index * strip + segmentInset, width, juce::jmax (strip - 2.0f * segmentInset, 0.0f) };
    }

    const auto strip = width / (float) count;
    return { (float) index * strip + segmentInset, 0.0f, juce::jmax (strip - 2.0f * segmentInset, 0.0f), height };
}

// With 3 segments over 300, position 250 gives 2.5 and so index 2, while 300 gives 3 and is
// clamped to 2. The gaps count as part of their strips. The value is limited before the cast
// because converting an oversized float to int is undefined.
int SegmentSelector::indexAt (float position, float length, int count) noexcept
{
    if (count <= 0)
        return -1;

    const auto strip = length / (float) count;
    const auto raw = strip > 0.0f ? position / strip : 0.0f;
    // Truncation towards zero; a position at the far end (or beyond) gives the last segment.
    const auto index = std::isfinite (raw) ? (int) juce::jlimit (-1.0f, (float) count, raw) : 0;
    return juce::jlimit (0, count - 1, index);
}

void SegmentSelector::paint (juce::Graphics& g)
{
    const auto count = labels.size();
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    for (int i = 0; i < count; ++i)
    {
        const auto bounds = segmentBounds (i, count, width, height, vertical);
        const auto selected = i == selectedIndex;

        g.setColour (selected ? selectedColour : ostrel::palette::fieldBackground);
        g.fillRoundedRectangle (bounds, cornerSize);

        // Moved in by half a pixel so the one pixel outline stays inside the filled shape.
        const juce::Rectangle<float> outline { bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                               juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                                               juce::jmax (bounds.getHeight() - 1.0f, 0.0f) };
        g.setColour (selected ? selectedColour.brighter (0.25f) : ostrel::palette::outlineColour);
        g.drawRoundedRectangle (outline, cornerSize, 1.0f);

        g.setColour (selected ? ostrel::palette::white : ostrel::palette::textColour);
        g.setFont (ostrel::regularFont (captionFontHeight (labels[i], bounds.getWidth(), captionScale)));
        g.drawText (labels[i], bounds, juce::Justification::centred, false);
    }
}

void SegmentSelector::setCaptionScale (float scale)
{
    // Zero, negative and NaN scales fall back to 1.
    captionScale = scale > 0.0f ? scale : 1.0f;
    repaint();
}

// The text is measured at full height, then scaled: at scale 1 a caption 110 wide in a segment of
// 92 has 88 to use and gets 9.6.
float SegmentSelector::captionFontHeight (const juce::String& text, float segmentWidth, float scale)
{
    constexpr float sideRoom = 4.0f;
    constexpr float smallestHeight = 6.0f;
    const auto height = captionHeight * scale;
    const auto textWidth = ostrel::regularFont (height).getStringWidthFloat (text);
    const auto room = segmentWidth - sideRoom;
    if (textWidth <= room || textWidth <= 0.0f)
        return height;
    return juce::jmax (smallestHeight, height * juce::jmax (room, 0.0f) / textWidth);
}

void SegmentSelector::mouseDown (const juce::MouseEvent& event)
{
    // The framework sends no clicks to a disabled component; direct calls are held to the same rule.
    if (labels.isEmpty() || ! isEnabled())
        return;

    const auto position = vertical ? event.position.y : event.position.x;
    const auto length = (float) (vertical ? getHeight() : getWidth());
    const int index = indexAt (position, length, labels.size());
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture ((float) index);
    else if (onSelect != nullptr)
        onSelect (index);
}
