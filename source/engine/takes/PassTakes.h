#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>
#include <vector>

// The most phrases a whole pass keeps.
inline constexpr int maxPassPhrases = 64;

// One phrase as it is kept, rendered and saved: the audio kept for it and where it sits.
struct PassPhraseTake
{
    juce::AudioBuffer<float> audio; // the kept audio, every sample of it
    int64_t startTL = 0;            // timeline sample of its first sample (the capture window's start)
    bool wholeTake = false;         // the capture stopped by itself at the audio's end
    bool enabled = true;            // a muted phrase is kept, but neither played nor exported
};

// Kept takes at their own rate: the phrases of a whole pass, from the recorder or from a saved
// state, or a single take, which is a pass of one phrase. Independent of the recorders, so a restore
// and a capture give the worker the same thing to render.
struct PassTakes
{
    double sampleRate = 44100.0;
    int64_t heardUntil = 0; // timeline sample where the pass's recording ended: swells are cut there
    std::vector<PassPhraseTake> phrases;

    bool empty() const noexcept { return phrases.empty(); }

    // A single take: the first length samples of audio (it keeps its storage), whole, its swell
    // heard to its end.
    static PassTakes ofOneTake (juce::AudioBuffer<float>&& audio, int length, double sampleRate, int64_t startTL)
    {
        PassTakes take;
        take.sampleRate = sampleRate;
        take.heardUntil = std::numeric_limits<int64_t>::max();
        auto& phrase = take.phrases.emplace_back();
        phrase.audio = std::move (audio);
        const int kept = juce::jlimit (0, phrase.audio.getNumSamples(), length);
        if (kept < phrase.audio.getNumSamples())
            phrase.audio.setSize (phrase.audio.getNumChannels(), kept, true, false, true);
        phrase.startTL = startTL;
        phrase.wholeTake = true;
        return take;
    }

    // The samples of a single take (its first phrase); 0 without one.
    int takeLength() const noexcept { return empty() ? 0 : phrases.front().audio.getNumSamples(); }
};
