/*
 * Holds the positions of the controls and captions in design units and turns them into pixels for
 * a given window width. Callers look up a design rectangle and pass it through toPixels, which
 * gets its scale from the width alone; the height follows from the aspect ratio. The tables are
 * constants built on first use and handed out by reference, so nothing here changes after that.
 */
#include "EditorLayout.h"

namespace editorLayout
{
const std::array<Placement, 33>& controlTable()
{
    // The size is part of the type: too many rows fail to compile, but a missing row would be
    // filled with zeros and read as a second decayLabel with empty bounds. noteSelector has
    // exactly the rectangle of lengthKnob, and phraseNavigator lies inside swellView, so such
    // pairs have to be moved together.
    static const std::array<Placement, 33> table { {
        { Control::decayLabel, { 22, 72, 94, 14 } },
        { Control::decayKnob, { 22, 88, 94, 94 } },
        { Control::toneLabel, { 126, 72, 94, 14 } },
        { Control::toneKnob, { 126, 88, 94, 94 } },
        { Control::preDelayLabel, { 22, 192, 94, 14 } },
        { Control::preDelayKnob, { 22, 208, 94, 94 } },
        { Control::levelLabel, { 126, 192, 94, 14 } },
        { Control::levelKnob, { 126, 208, 94, 94 } },
        { Control::lengthLabel, { 256, 286, 90, 14 } },
        { Control::lengthKnob, { 256, 302, 90, 84 } },
        { Control::bodyLabel, { 360, 286, 90, 14 } },
        { Control::bodyKnob, { 360, 302, 90, 84 } },
        { Control::gapLabel, { 464, 286, 90, 14 } },
        { Control::gapKnob, { 464, 302, 90, 84 } },
        { Control::startLabel, { 568, 286, 90, 14 } },
        { Control::startKnob, { 568, 302, 90, 84 } },
        { Control::fadeSelector, { 22, 344, 200, 22 } },
        { Control::modeSelector, { 22, 400, 200, 22 } },
        { Control::reverbTypeSelector, { 256, 250, 436, 28 } },
        { Control::syncSelector, { 256, 388, 90, 16 } },
        { Control::noteSelector, { 256, 302, 90, 84 } },
        { Control::swellView, { 258, 52, 624, 182 } },
        { Control::filterView, { 700, 240, 182, 152 } },
        { Control::captureButton, { 350, 404, 120, 32 } },
        { Control::resetButton, { 700, 404, 86, 32 } },
        { Control::dragButton, { 792, 404, 90, 32 } },
        { Control::statusLabel, { 256, 440, 626, 20 } },
        { Control::versionLabel, { 132, 20, 60, 22 } },
        { Control::presetBox, { 612, 10, 156, 24 } },
        { Control::savePresetButton, { 772, 10, 48, 24 } },
        { Control::deletePresetButton, { 824, 10, 56, 24 } },
        { Control::scopeSelector, { 476, 404, 216, 32 } },
        { Control::phraseNavigator, { 688, 56, 190, 18 } },
    } };
    return table;
}

juce::Rectangle<int> designBoundsOf (Control control)
{
    for (const auto& placement : controlTable())
        if (placement.control == control)
            return placement.design;
    // Reached when a Control has no row in the table: debug builds assert, release builds give the
    // control an empty rectangle.
    jassertfalse;
    return {};
}

const std::array<Caption, 4>& captionTable()
{
    static const std::array<Caption, 4> table { {
        { "ENGINE", { 24, 52, 120, 14 }, true },
        { "Fade", { 22, 330, 160, 12 }, false },
        { "Mode", { 22, 386, 160, 12 }, false },
        { "Reverb Type", { 258, 238, 160, 11 }, false },
    } };
    return table;
}

float scaleForWidth (int width) noexcept
{
    return (float) width / (float) designWidth;
}

juce::Rectangle<int> toPixels (juce::Rectangle<int> design, float scale) noexcept
{
    // Rounding the size apart from the position can shift the far edge by a pixel. At width 1000
    // decayLabel gets x 24 and width 104, so it ends at 128, while its design edge of 116 alone
    // would round to 129.
    return { juce::roundToInt ((float) design.getX() * scale), juce::roundToInt ((float) design.getY() * scale),
             juce::roundToInt ((float) design.getWidth() * scale),
             juce::roundToInt ((float) design.getHeight() * scale) };
}

juce::Rectangle<int> toPixels (juce::Rectangle<int> design, int width) noexcept
{
    return toPixels (design, scaleForWidth (width));
}

int heightForWidth (int width) noexcept
{
    return juce::roundToInt ((double) width / aspectRatio);
}

juce::Path syncOutlinePath (float scale)
{
    // Stays in floating point, unlike toPixels, so the curve is not snapped to whole pixels.
    const auto box = syncOutline.toFloat() * scale;
    const juce::Point<float> corners[] = { box.getTopLeft(), box.getTopRight(), box.getBottomRight(),
                                           box.getBottomLeft() };

    juce::Path path;
    for (int i = 0; i < 4; ++i)
    {
        // Adding 3 instead of subtracting 1 keeps the index from going negative at the first
        // corner.
        const auto previous = corners[(i + 3) % 4];
        const auto corner = corners[i];
        const auto next = corners[(i + 1) % 4];
        const float radius = juce::jmin (10.0f * scale, corner.getDistanceFrom (previous) * 0.5f,
                                         corner.getDistanceFrom (next) * 0.5f);

        // The floor on the distance avoids dividing by zero when the scale is 0 and all corners
        // coincide. At scale 1 the top left corner (250, 282) gives before (250, 292) and after
        // (260, 282).
        const auto before = corner + (previous - corner) * (radius / juce::jmax (1.0e-6f, corner.getDistanceFrom (previous)));
        const auto after = corner + (next - corner) * (radius / juce::jmax (1.0e-6f, corner.getDistanceFrom (next)));

        if (i == 0)
            path.startNewSubPath (before);
        else
            path.lineTo (before);
        path.quadraticTo (corner, after);
    }
    // Draws the remaining left edge, from the end of the bottom left curve up to the start point.
    path.closeSubPath();
    return path;
}
} // namespace editorLayout
