#pragma once

// Looks at a few known places of a picture of a view, so a blank or broken drawing fails: how much
// of a small region has the colour that belongs there.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace pixels
{
// The share (0 to 1) of the region's pixels for which `matches` holds; 0 for a region off the picture.
template <typename Predicate>
double shareWhere (const juce::Image& image, juce::Rectangle<int> region, Predicate matches)
{
    region = region.getIntersection (image.getBounds());

    if (region.isEmpty())
        return 0.0;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (matches (pixels.getPixelColour (x, y)))
                ++count;

    return (double) count / (double) (region.getWidth() * region.getHeight());
}

// Within `tolerance` (0 to 255) of the colour in each of red, green and blue.
inline auto closeTo (juce::Colour expected, int tolerance)
{
    return [expected, tolerance] (juce::Colour c)
    {
        return std::abs (c.getRed() - expected.getRed()) <= tolerance
               && std::abs (c.getGreen() - expected.getGreen()) <= tolerance
               && std::abs (c.getBlue() - expected.getBlue()) <= tolerance;
    };
}

// The colour in the middle of the region, for messages.
inline juce::String colourAt (const juce::Image& image, juce::Rectangle<int> region)
{
    const auto centre = region.getCentre();
    return image.getBounds().contains (centre) ? image.getPixelAt (centre.x, centre.y).toDisplayString (false)
                                               : juce::String ("off the picture");
}

inline bool isRed (juce::Colour c)
{
    return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
}

inline bool isBlue (juce::Colour c)
{
    return c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 20;
}

inline bool isOrange (juce::Colour c)
{
    return c.getRed() > 180 && c.getGreen() > 90 && c.getGreen() < 190 && c.getBlue() < 100;
}

// Dark and without a hue: ink on the light display, or the window's background.
inline bool isDarkGrey (juce::Colour c)
{
    return c.getPerceivedBrightness() < 0.35f && c.getSaturation() < 0.25f;
}

// Light and without a hue: the display's paper, or a waveform on a dark field.
inline bool isLightGrey (juce::Colour c)
{
    return c.getPerceivedBrightness() > 0.6f && c.getSaturation() < 0.15f;
}
} // namespace pixels

namespace pixels
{
// A take drawn on the swell display: waveform ink where the word is, none just before it at the same
// height, and the blue swell curve. GoogleTest failures name the colour found.
inline void expectTakeDrawn (const juce::Image& image, juce::Rectangle<int> wordArea, juce::Rectangle<int> beforeWord,
                             juce::Rectangle<int> swellArea)
{
    EXPECT_GT (shareWhere (image, wordArea, isDarkGrey), 0.3) << "word " << colourAt (image, wordArea);
    EXPECT_LT (shareWhere (image, beforeWord, isDarkGrey), 0.02) << "before the word " << colourAt (image, beforeWord);
    EXPECT_GT (shareWhere (image, swellArea, isBlue), 0.01) << "swell " << colourAt (image, swellArea);
}
} // namespace pixels

namespace pixels
{
// Writes the picture to the temporary folder for a person to look at, and says where.
inline juce::String keepForLooking (const juce::Image& image, const juce::String& name)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("vesperine-pictures")
                    .getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream)
               ? "the picture is " + file.getFullPathName()
               : "the picture could not be written to " + file.getFullPathName();
}
} // namespace pixels
