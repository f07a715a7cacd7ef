#pragma once

#include "PassTakes.h"
#include "engine/playback/SwellPlacement.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// One phrase as the window shows it.
struct PhraseDisplay
{
    juce::AudioBuffer<float> audio; // the phrase's kept audio, at its own rate
    double sampleRate = 0.0;
    int onset = -1;     // in the audio's samples; -1 until its swell is rendered, or without an onset
    PlacedSwell placed; // on the engine's timeline; length 0 until rendered
    bool enabled = true;
};

// The phrases of the whole pass the take store keeps: their audio at its own rate, where each one's
// swell was placed by the latest render, and their mutes. A part of TakeStore, under its lock: the
// threads other than the audio thread change and read them only while they hold it (every call
// below takes it). The audio thread reads only the figures marked "any thread", which are atomic.
//
// Kept phrases never change: new ones replace them whole, and a mute is a flag beside them. So a
// reader can share them (share()) and render from them without the lock and without a copy; the
// last thread to let go of replaced phrases frees them, which is never the audio thread.
class KeptPhrases
{
public:
    explicit KeptPhrases (const juce::CriticalSection& storeLock) : lock (storeLock)
    {
        for (auto& flag : enabled)
            flag = true;
    }

    // Replaces the phrases (at most maxPassPhrases) and takes their mutes; their places are forgotten.
    void keep (PassTakes&& phrases);
    // Drops the phrases and their places.
    void clear();
    // Starts a new generation: sets rendered from earlier phrases are neither installed nor played.
    void beginNewGeneration() noexcept { ++currentGeneration; }
    // The places were on the timeline at another rate.
    void forgetPlaces();
    // Keeps the places a render of generation `rendered` gave, unless the phrases changed since.
    void place (int rendered, std::vector<PlacedSwell>&& newPlaces);

    std::optional<PassTakes> copyForSaving() const;
    void setEnabled (int phrase, bool shouldBeEnabled);
    std::vector<PlacedSwell> places() const;
    // A copy of phrase `index` for the window, its places converted back from engineRate to its
    // own; false when there is no such phrase.
    bool copyForDisplay (int index, double engineRate, PhraseDisplay& into) const;

    // The phrases as they are now, and their generation; nothing while there are none. Their
    // "enabled" flags are those they were kept with: the mutes are isEnabled().
    struct Shared
    {
        std::shared_ptr<const PassTakes> takes;
        int generation = 0;
    };
    Shared share() const;

    // Gives a copy of the phrases (of any rate) the mutes in force.
    void applyMutes (PassTakes& copy) const noexcept
    {
        for (size_t i = 0; i < copy.phrases.size(); ++i)
            copy.phrases[i].enabled = isEnabled ((int) i);
    }

    // Any thread.
    bool isEnabled (int phrase) const noexcept
    {
        return phrase >= 0 && phrase < maxPassPhrases && enabled[(size_t) phrase].load();
    }
    int count() const noexcept { return kept.load(); }
    int placedCount() const noexcept { return placed.load(); }
    int generation() const noexcept { return currentGeneration.load(); }
    // Changes whenever the phrases, their places or their mutes change.
    int version() const noexcept { return changes.load(); }

private:
    const juce::CriticalSection& lock;
    std::shared_ptr<const PassTakes> takes; // nothing, or at least one phrase
    std::vector<PlacedSwell> phrasePlaces;

    std::array<std::atomic<bool>, maxPassPhrases> enabled {};
    std::atomic<int> currentGeneration { 0 };
    std::atomic<int> kept { 0 };
    std::atomic<int> placed { 0 };
    std::atomic<int> changes { 0 };
};
