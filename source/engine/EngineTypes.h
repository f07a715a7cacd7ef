#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>

enum class EngineCommand : int
{
    none = 0,
    startCapture = 1,
    stopCapture = 2,
    clearTake = 3
};

// What Capture records: one phrase's take, or a whole pass with a swell for every phrase; or, in
// "Live", nothing: a swell before every phrase of whatever the host plays, through a lookahead.
enum class CaptureScope : int
{
    onePhrase = 0,
    everyPhrase = 1,
    live = 2
};

enum class CaptureState : int
{
    empty = 0,
    recording = 1,
    finishing = 2,
    ready = 3
};

// Mean of |x| over the channels of a buffer at one sample index (0 for a buffer without channels).
inline float meanAbsoluteLevel (const juce::AudioBuffer<float>& buffer, int sampleIndex) noexcept
{
    const int channels = buffer.getNumChannels();
    float sum = 0.0f;
    for (int channel = 0; channel < channels; ++channel)
        sum += std::abs (buffer.getSample (channel, sampleIndex));
    return sum / (float) juce::jmax (1, channels);
}

// The engine's millisecond counter; tests replace it to control time.
using MillisecondClock = std::function<uint32_t()>;
inline uint32_t systemMilliseconds() { return juce::Time::getMillisecondCounter(); }
