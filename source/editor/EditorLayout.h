#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The window's geometry: every control, panel, caption and image on a 900 x 480 design grid that
// scales with the window width. Pure functions, so the layout is checked without a display.
namespace editorLayout
{
constexpr int designWidth = 900;
constexpr int designHeight = 480;
constexpr double aspectRatio = 900.0 / 480.0;
constexpr int minimumWidth = 675;
constexpr int minimumHeight = 360;
constexpr int maximumWidth = 1800;
constexpr int maximumHeight = 960;

// Every child the editor places, in the order of the control table.
enum class Control
{
    decayLabel, decayKnob, toneLabel, toneKnob, preDelayLabel, preDelayKnob, levelLabel, levelKnob,
    lengthLabel, lengthKnob, bodyLabel, bodyKnob, gapLabel, gapKnob, startLabel, startKnob,
    fadeSelector, modeSelector, reverbTypeSelector, syncSelector, noteSelector,
    swellView, filterView,
    captureButton, resetButton, dragButton, statusLabel, versionLabel,
    presetBox, savePresetButton, deletePresetButton,
    scopeSelector, phraseNavigator
};

struct Placement
{
    Control control;
    juce::Rectangle<int> design;
};

// A knob's caption sits above it: the label at (x, y, w, 14), the knob at (x, y + 16, w, h).
constexpr int knobLabelHeight = 14;
constexpr int knobLabelToKnob = 16;

const std::array<Placement, 33>& controlTable();
juce::Rectangle<int> designBoundsOf (Control control);

struct Caption
{
    const char* text;
    juce::Rectangle<int> design;
    bool bold;
};

const std::array<Caption, 4>& captionTable();

const juce::Rectangle<int> leftPanel { 12, 42, 236, 432 };
const juce::Rectangle<int> rightPanel { 250, 42, 638, 432 };
const juce::Rectangle<int> titleImage { 14, 4, 118, 40 };
const juce::Rectangle<int> vendorLogo { 686, 442, 176, 26 };
const juce::Rectangle<int> syncOutline { 250, 282, 102, 124 }; // corners (250, 282) and (352, 406)
const juce::Rectangle<int> syncOutlineRepaint { 246, 278, 110, 132 };

// Design units to pixels at a window width: s = width / 900, each of x, y, w and h rounded alone.
float scaleForWidth (int width) noexcept;
juce::Rectangle<int> toPixels (juce::Rectangle<int> design, float scale) noexcept;
juce::Rectangle<int> toPixels (juce::Rectangle<int> design, int width) noexcept;

// The height the fixed aspect ratio gives a width.
int heightForWidth (int width) noexcept;

// The outline around the Length knob, its caption and the sync selector: a rectangle whose corners are
// rounded by quadratic curves of radius min (10 s, half of each adjoining edge).
juce::Path syncOutlinePath (float scale);
} // namespace editorLayout
