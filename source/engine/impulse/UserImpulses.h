#pragma once

#include "ImpulseGenerator.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>

// Impulse files from the user's folder, one optional file per reverb type.
// Written only while the render worker is stopped; read by the worker.
struct UserImpulses
{
    std::array<juce::AudioBuffer<float>, numReverbTypes> userImpulses;
    std::array<int, numReverbTypes> userImpulseLength {};
    std::array<std::atomic<bool>, numReverbTypes> userImpulseLoaded {};
};

// Documents/Ostrel/IRs; an empty File when the Documents folder is unknown.
juce::File userImpulseFolder();

// The file used for a reverb type: ".wav", then ".aiff", then ".aif"; directories
// are passed over. An empty File when there is none.
juce::File findUserImpulseFile (const juce::File& folder, int reverbType);

// Reads every type's file (at most 24 s at the engine rate, resampled to it, capped at
// the impulse capacity). Unreadable files leave their type without a user impulse.
void loadUserImpulses (const juce::File& folder, double sampleRate, int impulseCapacity, UserImpulses& into);

// The selected type's user file when one is loaded, otherwise a generated impulse.
int buildImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                  const RenderSettings& settings, const UserImpulses& users);

// Everything an impulse build reads, reduced to what changes its samples: for a generated
// impulse the derived plan and modulation depth (so a Length or Decay change that leaves
// the tail, damping and modulation alone keeps the impulse), for a user file the pre-delay and the length bound.
struct ImpulseRecipe
{
    bool fromUserFile = false;
    ImpulsePlan plan;
    double sampleRate = 0.0;
    int capacity = 0;
    int channels = 0;
    double userWantSec = 0.0;
    double modulationDepth = 0.0;

    bool operator== (const ImpulseRecipe& other) const noexcept;
    bool operator!= (const ImpulseRecipe& other) const noexcept { return ! (*this == other); }
};

ImpulseRecipe impulseRecipeFor (int numChannels, int impulseCapacity, double sampleRate, const RenderSettings& settings,
                                const UserImpulses& users);

// Samples an impulse buffer must hold for buildImpulse, with the full capacity, to give the
// impulse of this recipe: the impulse is then sized to what it needs instead of 15 seconds.
int impulseSamplesNeeded (const ImpulseRecipe& recipe, const UserImpulses& users);
