#pragma once

#include "engine/capture/PassRecorder.h"
#include "engine/takes/PassTakes.h"
#include "PhraseSwellRenderer.h"

#include <vector>

// One phrase's swell from a whole pass: where it is heard and its heard samples, before the Level.
struct PassSwell
{
    PlacedSwell placed;
    juce::AudioBuffer<float> swell; // placed.length samples
};

// A finished pass's phrases, each with a copy of its kept audio, to be kept in the store (it allocates).
// Empty while the pass has not finished.
PassTakes takesOfPass (const PassRecorder& pass);

// The phrases converted to sampleRate and numChannels as a restored take is (all at once: an export).
PassTakes atRate (const PassTakes& takes, double sampleRate, int numChannels);

// The render worker's job once a pass has finished: every phrase captured and rendered from its kept
// audio as a capture started at its window would have been, with one impulse for them all. One swell
// per phrase, muted ones included, in the phrases' order. The phrases may be at another rate than
// sampleRate: each one is converted as it is rendered, and only when its rate or channels differ.
std::vector<PassSwell> renderPassSwells (const PassTakes& takes, double sampleRate, int numChannels,
                                         const RenderSettings& settings, const UserImpulses& userImpulses);
std::vector<PassSwell> renderPassSwells (const PassRecorder& pass, const RenderSettings& settings,
                                         const UserImpulses& userImpulses);
