#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// The most phrases a whole pass keeps.
inline constexpr int maxPassPhrases = 64;

// One phrase of a whole pass as it is rendered and saved: the audio kept for it and where it sits.
struct PassPhraseTake
{
    juce::AudioBuffer<float> audio; // the kept audio, every sample of it
    int64_t startTL = 0;            // timeline sample of its first sample (the capture window's start)
    bool wholeTake = false;         // the capture stopped by itself at the audio's end
    bool enabled = true;            // a muted phrase is kept, but neither played nor exported
};

// The phrases of a whole pass, from the recorder or from a saved state. Independent of the
// recorder, so a restore and a capture give the worker the same thing to render.
struct PassTakes
{
    double sampleRate = 44100.0;
    int64_t heardUntil = 0; // timeline sample where the pass's recording ended: swells are cut there
    std::vector<PassPhraseTake> phrases;

    bool empty() const noexcept { return phrases.empty(); }
};
