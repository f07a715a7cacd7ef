#pragma once

#include "engine/AudioThread.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// The input as it was `delay` samples ago: a ring with room for the longest delay and one part of
// a block. Before the stream's start it reads silence. A new delay takes over from the old one in a
// 10 ms crossfade. prepare and release run on the message thread while the audio thread leaves the
// delay alone; the rest is the audio thread's, and never allocates.
class LookaheadDelay
{
public:
    void prepare (int numChannels, int capacity, double sampleRate);
    void release();
    int capacity() const noexcept { return ring.getNumSamples(); }
    size_t bytesHeld() const noexcept;

    // A new stream: nothing has been written yet.
    void restart() noexcept VESPERINE_NONBLOCKING;

    // Writes samples [start, start + count) of buffer into the ring and replaces them by the input
    // `delay` samples before each (count at most capacity() - delay).
    void process (juce::AudioBuffer<float>& buffer, int start, int count, int delay) noexcept VESPERINE_NONBLOCKING;

private:
    float readAt (int channel, int64_t position, int64_t oldestHeld) const noexcept;
    void copyOut (float* out, int channel, int64_t from, int count) const noexcept;

    juce::AudioBuffer<float> ring;
    int64_t written = 0;
    int currentDelay = -1;
    int previousDelay = 0;
    int fadePosition = 0, fadeLength = 0, crossfadeSamples = 1;
};
