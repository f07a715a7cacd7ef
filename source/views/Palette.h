#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's shared colours and its one font convention. Views add their own colours in place.
namespace ostrel
{
namespace palette
{
    const juce::Colour windowBackground { 0xff242322 };
    const juce::Colour fieldBackground { 0xff1c1c1f };
    const juce::Colour buttonFill { 0xff2b2b2f };
    const juce::Colour outlineColour { 0xff3a3a3c };
    const juce::Colour textColour { 0xffcbc8bf };
    const juce::Colour mutedColour { 0xff86837b };
    const juce::Colour accent { 0xff3f93d6 };
    const juce::Colour accentLight { 0xff74c3f8 };
    const juce::Colour recordRed { 0xffbf3a32 };
    const juce::Colour reverbOrange { 0xffe0912e };
    const juce::Colour white { 0xffffffff };
    const juce::Colour black { 0xff000000 };
} // namespace palette

// The default sans-serif typeface in "Regular" or "Bold" at a height in pixels.
inline juce::Font regularFont (float height)
{
    return juce::Font (height, juce::Font::plain);
}

inline juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}
} // namespace ostrel
