/*
 * Draws the arrow buttons, the caption and the mute button for stepping through a pass's phrases,
 * and reports clicks without changing the phrase itself. A click calls onStep or onEnabledChange;
 * the owner updates its own state and passes the result back through show, which sets the caption,
 * the arrows' limits and the mute light. shownEnabled keeps the last state shown, so that the mute
 * button can ask for the opposite.
 */
#include "PhraseNavigator.h"

#include "views/OstrelLookAndFeel.h"
#include "views/Palette.h"

namespace
{
const juce::Colour captionColour { 0xff2b2b2f };
} // namespace

ArrowButton::ArrowButton (bool pointsLeft) : left (pointsLeft)
{
}

void ArrowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto background = findColour (getToggleState() ? buttonOnColourId : buttonColourId);
    lookAndFeel.drawButtonBackground (g, *this, background, highlighted, down);

    const auto bounds = getLocalBounds().toFloat();
    const float size = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.42f;
    const auto centre = bounds.getCentre();
    const float tip = left ? -0.5f : 0.5f;
    juce::Path triangle;
    // The tip and the base lie half a size either side of the centre, so the sign of tip alone
    // flips the arrow: in a 24 x 18 button size is 7.56, and the left arrow's tip sits 3.78 pixels
    // left of centre.
    triangle.addTriangle (centre.x + tip * size, centre.y, centre.x - tip * size, centre.y - 0.5f * size,
                          centre.x - tip * size, centre.y + 0.5f * size);
    const auto ink = findColour (juce::TextButton::textColourOffId);
    g.setColour (isEnabled() ? ink : ink.withMultipliedAlpha (0.4f));
    g.fillPath (triangle);
}

PhraseNavigator::PhraseNavigator()
{
    previousButton.onClick = [this]
    {
        if (onStep != nullptr)
            onStep (-1);
    };
    nextButton.onClick = [this]
    {
        if (onStep != nullptr)
            onStep (1);
    };
    // The light follows show alone and is lit while the phrase is muted; toggling on a click would
    // put it ahead of the owner's state.
    muteButton.setClickingTogglesState (false);
    muteButton.setColour (juce::TextButton::buttonOnColourId, ostrel::palette::recordRed);
    muteButton.onClick = [this]
    {
        if (onEnabledChange != nullptr)
            onEnabledChange (! shownEnabled);
    };

    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, captionColour);
    caption.setInterceptsMouseClicks (false, false);

    for (auto* child : std::initializer_list<juce::Component*> { &previousButton, &caption, &nextButton, &muteButton })
    {
        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (child);
    }
}

juce::String PhraseNavigator::captionFor (int phrase, int phrases)
{
    return juce::String (phrase + 1) + " / " + juce::String (phrases);
}

void PhraseNavigator::show (int phrase, int phrases, bool enabled)
{
    caption.setText (captionFor (phrase, phrases), juce::dontSendNotification);
    // With 12 phrases, index 0 turns off the left arrow and index 11 the right one, so a step
    // stays inside the range.
    previousButton.setEnabled (phrase > 0);
    nextButton.setEnabled (phrase + 1 < phrases);
    shownEnabled = enabled;
    muteButton.setToggleState (! enabled, juce::dontSendNotification);
}

void PhraseNavigator::setCaptionScale (float scale)
{
    caption.setFont (ostrel::boldFont (12.0f * scale));
}

void PhraseNavigator::resized()
{
    // ◀ 3 / 12 ▶ and Mute, in proportions of the design's 190 x 18.
    auto area = getLocalBounds();
    const float unit = (float) getWidth() / 190.0f;
    const auto take = [&] (int designWidth) { return area.removeFromLeft (juce::roundToInt ((float) designWidth * unit)); };
    previousButton.setBounds (take (24));
    caption.setBounds (take (70));
    nextButton.setBounds (take (24));
    take (12);
    // Mute takes what is left, 60 of the 190 units, and with it the rounding of the earlier
    // pieces.
    muteButton.setBounds (area);
}
