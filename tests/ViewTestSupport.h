#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// A mouse event on a component at a position, as the framework would deliver it; a drag gives
// where the button went down.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier,
                                      std::optional<juce::Point<float>> draggedFrom = std::nullopt)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             buttons,
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             draggedFrom.value_or (position),
             now,
             1,
             draggedFrom.has_value() };
}

// Records what a host would see of one parameter: gesture starts and ends and value changes.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    std::vector<std::string> events;

    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    long count (const std::string& event) const { return std::count (events.begin(), events.end(), event); }
};
