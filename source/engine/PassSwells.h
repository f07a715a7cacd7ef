#pragma once

#include "PassRecorder.h"
#include "PhraseSwellRenderer.h"

#include <vector>

// One phrase's swell from a whole pass: where it is heard and its heard samples, before the Level.
struct PassSwell
{
    PlacedSwell placed;
    juce::AudioBuffer<float> swell; // placed.length samples
};

// The render worker's job once a pass has finished: every phrase captured and rendered from its kept
// audio as a capture started at its window would have been, with one impulse for them all.
std::vector<PassSwell> renderPassSwells (const PassRecorder& pass, const RenderSettings& settings,
                                         const UserImpulses& userImpulses);
