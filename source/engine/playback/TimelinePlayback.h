#pragma once

#include "SwellPlacement.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <limits>

// One swell to play: its samples (from `offset` in `audio`, so that many swells can share one
// storage) and where it sits on the timeline.
struct SwellSource
{
    const juce::AudioBuffer<float>* audio = nullptr;
    int offset = 0;
    SwellPlacement placement;
};

// True when [timelineSample, timelineSample + numSamples) meets the playing swell.
bool blockOverlapsSwell (const SwellPlacement& placement, double gapSec, int64_t timelineSample, int numSamples,
                         bool hasTimeline) noexcept;

// Adds the installed swells (one per take; a whole pass has one per phrase) to each block at their
// fixed timeline places, with the gap crossfade and the install fade. Audio thread only; no allocation.
//
// A render installed while a swell is heard crossfades from the outgoing swells, each read at its own
// placement, so the swell never drops out. The outgoing swells' storage is the caller's: it must stay
// untouched while holdsOutgoingSwell() is true, which ends with the fade or with the first block that
// does not carry straight on from the previous one (a jump, a stop, a block without a position).
class TimelinePlayback
{
public:
    static constexpr int maxSwells = 64;

    void reset (double gapSec) noexcept;
    // Fades the installed swells in from silence.
    void startInstallFade (double sampleRate) noexcept;
    // Fades the installed swells in while the outgoing ones (at most maxSwells) fade out.
    void startInstallCrossfade (double sampleRate, const SwellSource* outgoingSwells, int count) noexcept;
    void startInstallCrossfade (double sampleRate, const juce::AudioBuffer<float>& outgoingSwell,
                                const SwellPlacement& outgoingPlacement) noexcept;
    bool holdsOutgoingSwell() const noexcept { return outgoingCount > 0; }
    bool holdsOutgoingSwell (const juce::AudioBuffer<float>& storage) const noexcept;
    // Ends a crossfade at once: the installed swell plays alone from here on.
    void dropOutgoingSwell() noexcept;

    struct Block
    {
        int64_t timelineSample = 0;
        bool hasTimeline = false;
        bool isPlaying = true;
        double gapSec = 0.0;
        int mode = 0;
        float swellGain = 1.0f;
    };

    // Plays the first `count` swells (at most maxSwells) of `swells`.
    void play (juce::AudioBuffer<float>& buffer, const Block& block, const SwellSource* swells, int count) noexcept;
    void play (juce::AudioBuffer<float>& buffer, const Block& block, const juce::AudioBuffer<float>& swell,
               const SwellPlacement& placement) noexcept;

    // True when the previous block played part of the swell and this block carries straight on from it:
    // only then is an old swell audible, and a newly installed one fades in.
    bool swellAudibleBefore (int64_t timelineSample) const noexcept { return swellHeardUntil == timelineSample; }

    bool isGapFading() const noexcept { return gapFadeLength > 0; }
    bool isInstallFading() const noexcept { return installFadeLength > 0; }

private:
    bool carriesOn (const Block& block) const noexcept;
    // Follows the host's position; false when the block passes the input through untouched.
    bool followTimeline (const Block& block, int numSamples) noexcept;

    double gapCurrent = 0.0;
    double gapPrevious = 0.0;
    int gapFadePosition = 0, gapFadeLength = 0;
    int installFadePosition = 0, installFadeLength = 0;
    int64_t lastBlockPosition = std::numeric_limits<int64_t>::min();
    bool lastBlockWasPlaying = false;
    int64_t swellHeardUntil = std::numeric_limits<int64_t>::min();
    int64_t nextBlockPosition = std::numeric_limits<int64_t>::min();
    std::array<SwellSource, maxSwells> outgoing {};
    int outgoingCount = 0;
};
