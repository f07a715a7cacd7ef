/*
 * Makes the reversed reverb swell that leads into a word. A take goes through onset detection, the
 * word's position, the end of the word's body, convolution of the reversed body with the impulse,
 * and then reading backwards, levelling, fading and shaping. RenderCache holds the results of the
 * onset, body and convolution stages, each with the key of the inputs it came from, so a changed
 * setting reruns only the stages whose key it alters. The overloads without a cache run the same
 * path on a temporary one.
 */
#include "SwellRenderer.h"

#include "engine/playback/SwellPlacement.h"

#include "Convolution.h"
#include "engine/BothCores.h"
#include "engine/capture/OnsetDetection.h"
#include "SwellShaping.h"

#include <algorithm>
#include <vector>

namespace
{
// Tails that peak at or below this keep a gain of 1, as dividing by a peak near zero would raise
// mere residue to the level of the body.
constexpr float silentTailLevel = 1.0e-9f;

// Writes the body last sample first: word position 100 and a body of 3 read samples 102, 101 and
// 100. The stretch must lie within the take, which renderSwell's limit on body ensures.
void reverseBodyInto (std::vector<float>& reversed, const juce::AudioBuffer<float>& take, int channel, int wordPosition,
                      int body)
{
    reversed.resize ((size_t) body);
    const auto* samples = take.getReadPointer (channel);

    for (int j = 0; j < body; ++j)
        reversed[(size_t) j] = finiteSample (samples[wordPosition + body - 1 - j]);
}

bool holdsOnlyFiniteSamples (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}
// Reads the kept convolution backwards (which turns it around again) into the swell's first
// swellLength samples, level-matched so it peaks at the body's peak (the user's Level is applied at
// playback), and faded in.
void writeLevelledSwell (juce::AudioBuffer<float>& output, const std::vector<std::vector<float>>& tails, float bodyPeak,
                         int channels, int swellLength, int fadeShape)
{
    // The peak is taken over all channels together, so that one gain applies to them all and their
    // balance is kept. It covers only the stretch that is used, so the gain can change with the
    // swell's length.
    float tailPeak = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* tail = tails[(size_t) channel].data();
        auto* out = output.getWritePointer (channel);

        for (int i = 0; i < swellLength; ++i)
        {
            // The tail's first sample, the one right after the body, lands last, nearest the word.
            // The tail itself is left as it is, so another length can be read from it later.
            out[i] = tail[swellLength - 1 - i];
            tailPeak = juce::jmax (tailPeak, std::abs (out[i]));
        }
    }

    // A body peak of 0.5 over a tail peak of 2.0 gives 0.25. The fade comes on top and is not part
    // of the measurement.
    const auto gain = (tailPeak > silentTailLevel && bodyPeak > 0.0f) ? (float) ((double) bodyPeak / tailPeak) : 1.0f;
    auto* const* outs = output.getArrayOfWritePointers();

    for (int i = 0; i < swellLength; ++i)
    {
        const float curve = fadeCurveAt (fadeShape, i, swellLength);

        for (int channel = 0; channel < channels; ++channel)
            outs[channel][i] = gain * outs[channel][i] * curve;
    }
}
} // namespace

// The word offset and body length are not in the key, so changing them does not detect the onset
// again.
bool RenderCache::OnsetKey::operator== (const OnsetKey& o) const noexcept
{
    return take == o.take && length == o.length && sensitivity == o.sensitivity && sampleRate == o.sampleRate;
}

bool RenderCache::BodyKey::operator== (const BodyKey& o) const noexcept
{
    return take == o.take && length == o.length && word == o.word && bodySec == o.bodySec
           && sensitivity == o.sensitivity && sampleRate == o.sampleRate;
}

// Swell length, gap, fade shape and filter settings are absent because they act after this stage.
// The sample rate is absent too, since the lengths here are already in samples.
bool RenderCache::ConvolutionKey::operator== (const ConvolutionKey& o) const noexcept
{
    return take == o.take && impulse == o.impulse && word == o.word && body == o.body
           && impulseLength == o.impulseLength && impulseChannels == o.impulseChannels && channels == o.channels
           && kept == o.kept;
}

void RenderCache::reset()
{
    // Clearing the flags is enough to retire the keys and the stored onset and body end, which are
    // checked only behind them.
    onsetValid = bodyValid = convolutionValid = false;
    tails.clear();
    tails.shrink_to_fit();
    for (auto& part : convolvers)
    {
        part.reversed.clear();
        part.reversed.shrink_to_fit();
        part.convolver.reset();
    }
}

// Counts capacity rather than size, as a vector keeps its memory when it shrinks.
size_t RenderCache::bytesHeld() const noexcept
{
    size_t bytes = 0;
    for (const auto& part : convolvers)
        bytes += part.convolver.bytesHeld() + sizeof (float) * part.reversed.capacity();

    for (const auto& tail : tails)
        bytes += sizeof (float) * tail.capacity();

    return bytes;
}

// Prepares both ends of the range of body lengths, one sample and the longest. With an impulse of
// 48001, a capacity of at least 48000 and a longest body of 24000, the transforms are 51200 and
// 81920. These two fill the convolver's plan slots; a body in between that needs another size is
// planned when it comes up.
void RenderCache::planFor (int impulseLength, double bodySec, double sampleRate, int swellCapacity)
{
    const double longestBody = bodySec * sampleRate;
    if (impulseLength <= 1 || swellCapacity <= 0 || ! std::isfinite (longestBody) || longestBody < 1.0)
        return;
    // Must stay the same formula as in renderSwell, or the plans made here would be for other
    // sizes than the render asks for.
    const int kept = juce::jmin (impulseLength - 1, swellCapacity);
    for (auto& part : convolvers)
    {
        part.convolver.planFor (1, impulseLength, kept);
        // The limit keeps the conversion from double within the range of int.
        part.convolver.planFor ((int) juce::jmin (longestBody, 1.0e9), impulseLength, kept);
    }
}

void RenderCache::convolveBody (const ConvolutionKey& key, const juce::AudioBuffer<float>& take,
                                const juce::AudioBuffer<float>& impulse)
{
    // Invalid until the very end, so tails left half written by an exception are not reused by a
    // later render.
    convolutionValid = false;
    // All tails get their size before the work is split, after which each core writes only to its
    // own channels' vectors.
    tails.resize ((size_t) key.channels);
    for (auto& tail : tails)
        tail.resize ((size_t) key.kept);

    // Handles every step-th channel from first on with one part's own buffer, peak and convolver,
    // so the two cores share no mutable state.
    const auto convolveEvery = [&] (ChannelConvolver& part, int first, int step)
    {
        part.peak = 0.0f;
        for (int channel = first; channel < key.channels; channel += step)
        {
            reverseBodyInto (part.reversed, take, channel, key.word, key.body);
            for (auto sample : part.reversed)
                part.peak = juce::jmax (part.peak, std::abs (sample));

            // An impulse with fewer channels than the take lends its last one to the rest, so a
            // mono impulse serves both sides of a stereo take.
            const int impulseChannel = juce::jmin (channel, impulse.getNumChannels() - 1);
            part.convolver.convolveTail (part.reversed.data(), key.body, impulse.getReadPointer (impulseChannel),
                                         key.impulseLength, key.impulse, impulseChannel, key.kept,
                                         tails[(size_t) channel].data());
        }
    };

    if (key.channels < 2)
        convolveEvery (convolvers[0], 0, 1);
    else
        onBothCores ([&] { convolveEvery (convolvers[0], 0, 2); }, [&] { convolveEvery (convolvers[1], 1, 2); });
    // With one channel the second part did not run and its peak may stem from an earlier render,
    // so it is left out.
    bodyPeak = key.channels < 2 ? convolvers[0].peak : juce::jmax (convolvers[0].peak, convolvers[1].peak);

    // The tails and the impulse's spectra stay in either case, so a later render can still reuse
    // them.
    if (! keepWorkBuffers)
        for (auto& part : convolvers)
        {
            part.convolver.releaseWorkBuffers();
            part.reversed = {};
        }
    convolutionKey = key;
    convolutionValid = true;
}

void renderSwell (const juce::AudioBuffer<float>& take, int length, int wordPosition,
                  const juce::AudioBuffer<float>& impulse, int impulseLength, double sampleRate, int64_t startTL,
                  const RenderSettings& settings, int filterChannels, SwellRender& render, RenderCache& cache,
                  RenderInputKeys keys)
{
    // Zero until the swell is complete: every early return below then reports that there is no
    // swell.
    render.renderLength = 0;
    auto& output = render.renderOutput;
    const int len = juce::jmax (0, juce::jmin (length, take.getNumSamples()));

    // A negative word position is how renderTake passes on that no onset was found.
    if (wordPosition < 0 || len <= 0 || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return;

    const int64_t want = secondsToSamples (settings.swellLengthSec, sampleRate);
    const int usedImpulseLength = juce::jmin (impulseLength, impulse.getNumSamples());

    if (want <= 0 || len - wordPosition <= 0 || usedImpulseLength <= 0 || impulse.getNumChannels() <= 0)
        return;

    const RenderCache::BodyKey bodyKey { keys.take, len, wordPosition, settings.bodySec, settings.sensitivity,
                                         sampleRate };

    // A take key of 0 means the take cannot be recognised again, so the body's end is searched for
    // each time.
    if (! (keys.take != 0 && cache.bodyValid && cache.bodyKey == bodyKey))
    {
        cache.bodyValid = false;
        cache.bodyEnd = findBodyEnd (take, len, wordPosition, sampleRate, settings.bodySec, settings.sensitivity);
        cache.bodyKey = bodyKey;
        cache.bodyValid = true;
    }

    // At least one sample, even if the body ends at or before the word, and no further than the
    // take: word 1000, body end 5000 and length 4000 give 3000.
    const int body = juce::jmax (1, juce::jmin (cache.bodyEnd - wordPosition, len - wordPosition));
    const int channels = juce::jmin (output.getNumChannels(), take.getNumChannels());
    const int capacity = render.capacity > 0 ? render.capacity : output.getNumSamples();

    // The swell ends Gap before the word on the timeline and cannot start before timeline 0.
    const int64_t endTL = SwellPlacement { startTL, wordPosition, 0, sampleRate }.endFor (settings.gapSec);
    // Only the samples from timeline 0 to endTL are available. An end at 12000 leaves room for
    // 12000, and one at or before 0 leaves none, so no swell is made.
    const int64_t room = juce::jlimit ((int64_t) 0, (int64_t) capacity, endTL);

    // In the reversed convolution, sample impulseLength - 1 lines up with the word itself;
    // the swell is the stretch that ends just before it. Read forwards, that stretch is the
    // convolution from the body's end on, so the convolution stage keeps as much of it as any
    // Length or Gap could ask for.
    const int kept = juce::jmin (usedImpulseLength - 1, capacity);
    // The shortest limit wins: 96000 wanted, 47999 kept and room for 30000 give 30000. The result
    // fits an int because kept does.
    const auto swellLength = (int) std::min ({ want, (int64_t) kept, room });

    if (swellLength <= 0)
        return;

    const RenderCache::ConvolutionKey convolutionKey {
        keys.take, keys.impulse, wordPosition, body, usedImpulseLength, impulse.getNumChannels(), channels, kept
    };

    // Both inputs need a key other than 0, as a change in either would make the kept tails wrong.
    if (! (keys.take != 0 && keys.impulse != 0 && cache.convolutionValid && cache.convolutionKey == convolutionKey))
        cache.convolveBody (convolutionKey, take, impulse);

    // Grows only, and drops the old contents, which are overwritten next. Samples past swellLength
    // may be left from an earlier render, so readers must go by renderLength.
    if (output.getNumSamples() < swellLength)
        output.setSize (output.getNumChannels(), swellLength, false, false, true);

    writeLevelledSwell (output, cache.tails, cache.bodyPeak, channels, swellLength, settings.fadeShape);

    // Output channels the take does not have are silenced; otherwise they would still hold an
    // earlier swell, which the check for finite samples would also read.
    for (int channel = channels; channel < output.getNumChannels(); ++channel)
        output.clear (channel, 0, swellLength);

    shapeSwell (output, channels, filterChannels, swellLength, sampleRate, settings);

    // Checked after shaping, the last step that changes samples. One bad sample discards the whole
    // swell and renderLength stays 0.
    if (! holdsOnlyFiniteSamples (output, swellLength))
    {
        output.clear (0, swellLength);
        return;
    }

    render.renderLength = swellLength;
}

void renderSwell (const juce::AudioBuffer<float>& take, int length, int wordPosition,
                  const juce::AudioBuffer<float>& impulse, int impulseLength, double sampleRate, int64_t startTL,
                  const RenderSettings& settings, int filterChannels, SwellRender& render)
{
    // The cache lives for this call only, so nothing carries over to the next one.
    RenderCache cache;
    renderSwell (take, length, wordPosition, impulse, impulseLength, sampleRate, startTL, settings, filterChannels,
                 render, cache, {});
}

void renderTake (const juce::AudioBuffer<float>& take, int length, const juce::AudioBuffer<float>& impulse,
                 int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                 int filterChannels, SwellRender& render, RenderCache& cache, RenderInputKeys keys)
{
    const int len = juce::jmax (0, juce::jmin (length, take.getNumSamples()));
    const RenderCache::OnsetKey onsetKey { keys.take, len, settings.sensitivity, sampleRate };

    // The flag is lowered before detection and raised after the key is stored, so a result and its
    // key match whenever the flag is set.
    if (! (keys.take != 0 && cache.onsetValid && cache.onsetKey == onsetKey))
    {
        cache.onsetValid = false;
        cache.onset = detectOnset (take, len, sampleRate, settings.sensitivity);
        cache.onsetKey = onsetKey;
        cache.onsetValid = true;
    }

    const int onset = cache.onset;
    int word = onset;

    // The offset may move the word either way but not out of the take: onset 950 plus 100 in a
    // take of 1000 gives 999. Without an onset the negative value passes through unshifted.
    if (onset >= 0)
        word = (int) juce::jlimit ((int64_t) 0, (int64_t) juce::jmax (0, len - 1),
                                   (int64_t) onset + secondsToSamples (settings.offsetSec, sampleRate));

    // Stored before rendering, so the onset and word are reported even when no swell comes out.
    render.renderOnset = onset;
    render.renderWordPosition = word;
    renderSwell (take, len, word, impulse, impulseLength, sampleRate, startTL, settings, filterChannels, render, cache,
                 keys);
}

void renderTake (const juce::AudioBuffer<float>& take, int length, const juce::AudioBuffer<float>& impulse,
                 int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                 int filterChannels, SwellRender& render)
{
    RenderCache cache;
    renderTake (take, length, impulse, impulseLength, sampleRate, startTL, settings, filterChannels, render, cache, {});
}
