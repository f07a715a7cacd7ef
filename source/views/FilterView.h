#pragma once

#include "../processor/VesperineAudioProcessor.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the mouse is over or dragging.
enum class FilterZone : int
{
    none = 0,
    lowCutHandle = 1,
    highCutHandle = 2,
    lowCutToggle = 3,
    highCutToggle = 4,
    lowCutSlopeButton = 5,
    highCutSlopeButton = 6
};

// The filter panel's geometry, axes and response, as plain functions of sizes and values.
namespace FilterPlot
{
// One cut filter as the panel sees it: switch, frequency, slope choice index and the
// frequency parameter's range.
struct Cut
{
    bool on = false;
    float hz = 1000.0f;
    float slope = 0.0f;
    float minHz = 20.0f;
    float maxHz = 20000.0f;
};

struct Layout
{
    juce::Rectangle<float> title, lowStrip, highStrip, plotArea;
};

// The switch (light and caption) and the slope button of one control strip.
struct StripLayout
{
    juce::Rectangle<float> toggleArea, slopeArea, light, ring, caption;
};

struct HitAreas
{
    juce::Rectangle<float> lowToggle, highToggle, lowSlope, highSlope, plot;
    float lowHandleX = 0.0f;
    float highHandleX = 0.0f;
};

Layout computeLayout (float width, float height) noexcept;
StripLayout computeStripLayout (juce::Rectangle<float> strip) noexcept;

float boundToRange (float hz, float minHz, float maxHz) noexcept;
// Logarithmic frequency axis from 20 Hz at the plot's left edge to 20 kHz at its right edge.
float frequencyToX (float hz, juce::Rectangle<float> plot) noexcept;
float xToFrequency (float x, juce::Rectangle<float> plot) noexcept;
// Level axis from +4 dB at the plot's top to −30 dB at its bottom.
float levelToY (double db, juce::Rectangle<float> plot) noexcept;
float cutToX (const Cut& cut, juce::Rectangle<float> plot) noexcept;

int slopeIndex (float slopeValue) noexcept;
int nextSlopeIndex (float slopeValue) noexcept;
int filterOrder (float slopeValue) noexcept;
juce::String slopeCaption (float slopeValue);
juce::String frequencyText (float hz);

// Analogue Butterworth magnitude of one section in dB, floored at −80 dB.
double sectionDb (double hz, double cutoffHz, int order, bool highPass) noexcept;
// The combined response of the enabled cuts; 0 dB when both are off.
double responseDb (double hz, const Cut& low, const Cut& high) noexcept;

// First match wins: switches, slope buttons, then the nearer handle anywhere in the plot.
FilterZone zoneAt (juce::Point<float> point, const HitAreas& areas) noexcept;
} // namespace FilterPlot

// The compact panel for the swell's low and high cut: switches, slope buttons and a response
// plot with one draggable handle per cut frequency.
class FilterView : public juce::Component
{
public:
    explicit FilterView (VesperineAudioProcessor& processor);
    ~FilterView() override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    FilterPlot::Cut getLowCut() const noexcept;
    FilterPlot::Cut getHighCut() const noexcept;
    // Hit testing against the rectangles of the last paint.
    FilterZone zoneAt (juce::Point<float> point) const noexcept;
    FilterZone getDragZone() const noexcept { return dragZone; }
    FilterZone getHoverZone() const noexcept { return hoverZone; }
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }

private:
    float readValue (std::atomic<float>* value, float fallback) const noexcept;
    float cutToX (bool highCut) const noexcept;
    double responseDb (double hz) const noexcept;
    void drawCutStrip (juce::Graphics& g, juce::Rectangle<float> strip, bool highCut);
    void drawCutHandle (juce::Graphics& g, bool highCut);
    void drawReadout (juce::Graphics& g);
    void dragCutTo (float x);
    void toggleParameter (const juce::String& parameterId);
    void cycleSlope (const juce::String& parameterId);
    void setParameterValue (const juce::String& parameterId, float plainValue);
    void beginGesture (const juce::String& parameterId);
    void endGesture (const juce::String& parameterId);
    void endDragGesture();

    VesperineAudioProcessor& processor;

    std::atomic<float>* lowCutOnValue = nullptr;
    std::atomic<float>* lowCutHzValue = nullptr;
    std::atomic<float>* lowCutSlopeValue = nullptr;
    std::atomic<float>* highCutOnValue = nullptr;
    std::atomic<float>* highCutHzValue = nullptr;
    std::atomic<float>* highCutSlopeValue = nullptr;

    float lowCutMinHz = 20.0f;
    float lowCutMaxHz = 500.0f;
    float highCutMinHz = 2000.0f;
    float highCutMaxHz = 20000.0f;

    juce::Rectangle<float> plotArea, lowToggleArea, highToggleArea, lowSlopeArea, highSlopeArea;
    FilterZone dragZone = FilterZone::none;
    FilterZone hoverZone = FilterZone::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterView)
};
