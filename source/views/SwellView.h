#pragma once

#include "SwellLayout.h"
#include "engine/PassCapture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

class VesperineAudioProcessor;

// The take, the word, the swell and the reverb tail in one display whose handles set the
// swell's length, level, gap, start, body, pre-delay and decay.
//
// The view keeps no swell state of its own: every paint, hit test and drag recomputes the
// layout from the size, the parameters and the engine's published atomics. It never locks.
class SwellView : public juce::Component
{
public:
    explicit SwellView (VesperineAudioProcessor& processor);
    ~SwellView() override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    SwellInputs readInputs() const noexcept;
    SwellLayout computeLayout() const noexcept { return computeSwellLayout (readInputs()); }
    SwellZone zoneAt (juce::Point<float> position) const noexcept { return swellZoneAt (computeLayout(), position); }

    // The gestures behind the mouse overrides, by position.
    void hoverAt (juce::Point<float> position);
    void pressAt (juce::Point<float> position);
    void dragTo (juce::Point<float> position);
    void release();

    // In "Every phrase", the phrase shown (0-based) in place of the single take.
    void showPhrase (int index) { shownPhrase = index; }
    bool showsPhrase() const;

    SwellZone getHoverZone() const noexcept { return hoverZone; }
    SwellZone getDragZone() const noexcept { return dragZone; }

private:
    void applyDrag (juce::Point<float> position);
    void setParameterValue (const juce::String& parameterId, float plainValue);
    void beginGestures (SwellZone zone);
    void endGestures (SwellZone zone);
    void stepReverbType();

    void paintPanel (juce::Graphics& g, const SwellLayout& layout) const;
    void paintCaptions (juce::Graphics& g, const SwellLayout& layout) const;
    void paintTail (juce::Graphics& g, const SwellLayout& layout) const;
    void paintWaveform (juce::Graphics& g, const SwellLayout& layout);
    void paintBodyEnd (juce::Graphics& g, const SwellLayout& layout) const;
    void paintSwell (juce::Graphics& g, const SwellLayout& layout) const;
    void paintWordMarker (juce::Graphics& g, const SwellLayout& layout) const;
    void paintReadout (juce::Graphics& g, const SwellLayout& layout) const;
    bool isHot (SwellZone zone) const noexcept { return zone == hoverZone || zone == dragZone; }

    VesperineAudioProcessor& processor;
    SwellZone dragZone = SwellZone::noZone;
    SwellZone hoverZone = SwellZone::noZone;
    std::vector<float> columnPeaks;

    // A copy of the shown phrase, renewed when the engine's phrases or their renders change.
    const PhraseDisplay* readShownPhrase() const;
    int shownPhrase = 0;
    mutable PhraseDisplay phraseCopy;
    mutable int copiedPhrase = -1;
    mutable int copiedVersion = -1;
    mutable bool copiedLive = false;
    mutable bool copyValid = false;

    std::atomic<float>* fadeShape = nullptr;
    std::atomic<float>* swellGainDb = nullptr;
    std::atomic<float>* gapMs = nullptr;
    std::atomic<float>* swellMs = nullptr;
    std::atomic<float>* offsetMs = nullptr;
    std::atomic<float>* mode = nullptr;
    std::atomic<float>* reverbType = nullptr;
    std::atomic<float>* decaySec = nullptr;
    std::atomic<float>* preDelayMs = nullptr;
    std::atomic<float>* srcMs = nullptr;
    std::atomic<float>* reverbTone = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwellView)
};
