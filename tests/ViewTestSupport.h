#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string>
#include <vector>

// A mouse event on a component at a position, as the framework would deliver it.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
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
             position,
             now,
             1,
             false };
}

// Records what a host would see of one parameter: gesture starts and ends and value changes.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    std::vector<std::string> events;

    void parameterValueChanged (int, float) override { events.push_back ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    long count (const std::string& event) const { return std::count (events.begin(), events.end(), event); }
};
