/*
 * Delays audio through a ring indexed by a running sample count: stream position p sits at p
 * modulo the ring length. Each process call stores its input first, then overwrites the same
 * buffer with the delayed samples. A changed delay starts a crossfade whose state carries over
 * from block to block. prepare must come before process to give the ring its room.
 */
#include "LookaheadDelay.h"

void LookaheadDelay::prepare (int numChannels, int newCapacity, double sampleRate)
{
    ring.setSize (juce::jmax (1, numChannels), juce::jmax (1, newCapacity));
    ring.clear();
    // At 48 kHz this is 480 samples. The floor of 1 matters because a fadeLength of 0 means that
    // no fade is running.
    crossfadeSamples = juce::jmax (1, (int) (0.01 * sampleRate));
    restart();
}

void LookaheadDelay::release()
{
    // One sample stays, so the modulo by the ring length never divides by zero.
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
    // The ring need not be cleared: positions before 0 read as silence. The -1 lets the next block
    // adopt its delay without a fade.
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

void LookaheadDelay::copyOut (float* out, int channel, int64_t from, int count) const noexcept
{
    // Positions before the stream's start read as silence; the rest in at most two runs of the ring.
    const int length = ring.getNumSamples();
    // With from = -3 and count = 8, three zeros come first, so the modulo below never sees a
    // negative position.
    const int silent = (int) juce::jlimit ((int64_t) 0, (int64_t) count, -from);
    juce::FloatVectorOperations::clear (out, silent);
    int done = silent;
    while (done < count)
    {
        const int at = (int) ((from + done) % length);
        const int run = juce::jmin (count - done, length - at);
        juce::FloatVectorOperations::copy (out + done, ring.getReadPointer (channel, at), run);
        done += run;
    }
}

void LookaheadDelay::process (juce::AudioBuffer<float>& buffer, int start, int count, int delay) noexcept
    VESPERINE_NONBLOCKING
{
    const int length = ring.getNumSamples();
    count = juce::jlimit (0, length, count);
    // Storing this block overwrites the oldest samples: with a length of 1000 and a count of 100,
    // only delays up to 900 are still held.
    delay = juce::jlimit (0, length - count, delay);
    if (currentDelay < 0)
        currentDelay = delay;
    else if (delay != currentDelay && fadeLength == 0)
    {
        // A further change during a fade is passed over until a block starts with no fade running.
        previousDelay = currentDelay;
        currentDelay = delay;
        fadePosition = 0;
        fadeLength = crossfadeSamples;
    }

    const int channels = ring.getNumChannels();
    // Asked before getWritePointer below drops the buffer's cleared flag.
    const bool silent = buffer.hasBeenCleared();
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* in = buffer.getReadPointer (juce::jmin (channel, buffer.getNumChannels() - 1), start);
        for (int done = 0; done < count;)
        {
            const int at = (int) ((written + done) % length);
            const int run = juce::jmin (count - done, length - at);
            if (silent)
                juce::FloatVectorOperations::clear (ring.getWritePointer (channel, at), run);
            else
                juce::FloatVectorOperations::copy (ring.getWritePointer (channel, at), in + done, run);
            done += run;
        }
    }

    // Only the samples of a crossfade to a new delay are read one by one.
    const int64_t oldestHeld = written + count - length;
    // With 400 of 480 fade samples done and a count of 128, 80 are mixed and 48 copied.
    const int fading = juce::jmin (count, fadeLength - fadePosition);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const int source = juce::jmin (channel, channels - 1);
        auto* out = buffer.getWritePointer (channel, start);
        copyOut (out + fading, source, written + fading - currentDelay, count - fading);
        for (int i = 0; i < fading; ++i)
        {
            const int64_t now = written + i;
            // Reaches exactly 1 on the last fade sample, so the plain copy follows without a step.
            const float weight = float (fadePosition + i + 1) / float (fadeLength);
            out[i] = weight * readAt (source, now - currentDelay, oldestHeld)
                     + (1.0f - weight) * readAt (source, now - previousDelay, oldestHeld);
        }
    }
    fadePosition += fading;
    if (fadePosition >= fadeLength)
        fadePosition = fadeLength = 0;
    written += count;
}
