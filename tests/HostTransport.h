#pragma once

// How hosts move the play head when their transport starts, as the main paths are tested under.
// Measured in Ardour 7.3 with tools/probe/ardour_transport.sh: while stopped the plug-in sees the
// playhead's position; when another part of the session is latent, Ardour pre-rolls the track from
// before the start and reports positions below 0 as 0, so a start at 0 repeats position 0 in the
// first playing blocks (a start later on counts up from before the playhead instead).
#include "../tools/host/PluginHost.h"

#include <algorithm>
#include <functional>

namespace hostTransport
{
enum class Start
{
    positionEveryBlock, // every block's position, counting on from where the transport stood
    preRolledFromZero,  // Ardour with latency elsewhere in the session, started at 0
    noPosition          // a host that reports no position at all
};

inline const char* describe (Start start)
{
    switch (start)
    {
        case Start::positionEveryBlock: return "a position every block";
        case Start::preRolledFromZero: return "a pre-roll reported at position 0";
        case Start::noPosition: return "no position";
    }
    return "";
}

inline constexpr int preRollSamples = 2048;

// Runs `block (audio, length)` once per block of `input` from timeline `from` with the play head as
// the host sets it, after the pre-roll's silent blocks where the host has one.
template <typename Block>
void playFrom (vesperine::host::ScriptedPlayHead& playHead, Start start, juce::AudioBuffer<float>& input,
               int64_t from, int blockSize, Block&& block)
{
    playHead.hasPosition = start != Start::noPosition;
    playHead.isPlaying = true;
    if (start == Start::preRolledFromZero)
    {
        juce::AudioBuffer<float> silence (input.getNumChannels(), blockSize);
        for (int64_t at = from - preRollSamples; at < from; at += blockSize)
        {
            silence.clear();
            playHead.timeInSamples = std::max<int64_t> (0, at);
            block (silence);
        }
    }
    for (int at = 0; at < input.getNumSamples(); at += blockSize)
    {
        juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), input.getNumChannels(), at,
                                       std::min (blockSize, input.getNumSamples() - at));
        playHead.timeInSamples = from + at;
        block (view);
    }
}
} // namespace hostTransport
