/*
 * Declares the builder of the host's parameters and their shared version hint.
 */
#pragma once

#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

inline constexpr int parameterVersionHint = 1;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
