#include "LookaheadDelay.h"

void LookaheadDelay::prepare (int numChannels, int newCapacity, double sampleRate)
{
    ring.setSize (juce::jmax (1, numChannels), juce::jmax (1, newCapacity));
    ring.clear();
    crossfadeSamples = juce::jmax (1, (int) (0.01 * sampleRate));
    restart();
}

void LookaheadDelay::release()
{
    ring.setSize (1, 1);
    ring.clear();
    restart();
}

size_t LookaheadDelay::bytesHeld() const noexcept
{
    return sizeof (float) * (size_t) ring.getNumChannels() * (size_t) ring.getNumSamples();
}

void LookaheadDelay::restart() noexcept VESPERINE_NONBLOCKING
{
    written = 0;
    currentDelay = -1;
    fadePosition = fadeLength = 0;
}

float LookaheadDelay::readAt (int channel, int64_t position, int64_t oldestHeld) const noexcept
{
    // Before the stream's start, or older than the ring holds: silence.
    if (position < 0 || position < oldestHeld)
        return 0.0f;
    return ring.getSample (channel, (int) (position % ring.getNumSamples()));
}

void LookaheadDelay::process (juce::AudioBuffer<float>& buffer, int start, int count, int delay) noexcept
    VESPERINE_NONBLOCKING
{
    const int length = ring.getNumSamples();
    count = juce::jlimit (0, length, count);
    delay = juce::jlimit (0, length - count, delay);
    if (currentDelay < 0)
        currentDelay = delay;
    else if (delay != currentDelay && fadeLength == 0)
    {
        previousDelay = currentDelay;
        currentDelay = delay;
        fadePosition = 0;
        fadeLength = crossfadeSamples;
    }

    const int channels = ring.getNumChannels();
    const bool silent = buffer.hasBeenCleared();
    for (int channel = 0; channel < channels; ++channel)
    {
        const int from = juce::jmin (channel, buffer.getNumChannels() - 1);
        for (int i = 0; i < count; ++i)
            ring.setSample (channel, (int) ((written + i) % length), silent ? 0.0f : buffer.getSample (from, start + i));
    }

    const int64_t oldestHeld = written + count - length;
    const int fadeFrom = fadePosition;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const int source = juce::jmin (channel, channels - 1);
        auto* out = buffer.getWritePointer (channel, start);
        int fade = fadeFrom;
        for (int i = 0; i < count; ++i)
        {
            const int64_t now = written + i;
            float value = readAt (source, now - currentDelay, oldestHeld);
            if (fade < fadeLength)
            {
                const float weight = float (++fade) / float (fadeLength);
                value = weight * value + (1.0f - weight) * readAt (source, now - previousDelay, oldestHeld);
            }
            out[i] = value;
        }
        fadePosition = fade;
    }
    if (fadePosition >= fadeLength)
        fadePosition = fadeLength = 0;
    written += count;
}
