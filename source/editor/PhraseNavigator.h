#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A button that shows a triangle drawn as a path, since not every font on a user's machine has the
// arrow characters.
class ArrowButton : public juce::TextButton
{
public:
    explicit ArrowButton (bool pointsLeft);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool left;
};

// The whole pass's phrase selector ("◀ 3 / 12 ▶") and the mute toggle of the phrase shown.
class PhraseNavigator : public juce::Component
{
public:
    PhraseNavigator();

    // phrase is 0-based; the caption counts from 1.
    void show (int phrase, int phrases, bool enabled);
    void setCaptionScale (float scale);
    void resized() override;

    std::function<void (int step)> onStep; // -1 or +1
    std::function<void (bool enabled)> onEnabledChange;

    juce::TextButton& getPreviousButton() noexcept { return previousButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }
    juce::TextButton& getMuteButton() noexcept { return muteButton; }
    juce::String getCaption() const { return caption.getText(); }

    static juce::String captionFor (int phrase, int phrases);

private:
    ArrowButton previousButton { true }, nextButton { false };
    juce::TextButton muteButton { "Mute" };
    juce::Label caption;
    bool shownEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhraseNavigator)
};
