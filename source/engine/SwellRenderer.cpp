/*
 * Builds a swell in one pass from take to output buffer. renderTake finds the onset, shifts it by
 * the offset and hands the word to renderSwell, which convolves the reversed body with the
 * impulse, keeps the stretch before the word, and then applies level, fade, tone and cut filters
 * in that order. The caller's SwellRender carries the result: a length of 0 means no swell, and
 * the length is set only after the finished samples pass a final check.
 */
#include "SwellRenderer.h"

#include "Convolution.h"
#include "OnsetDetection.h"
#include "SwellShaping.h"

#include <algorithm>
#include <vector>

namespace
{
// A tail peak at or below this counts as silence and gets a gain of 1, since dividing by it would
// blow rounding noise up to the body's level.
constexpr float silentTailLevel = 1.0e-9f;

// Seconds to samples with halves rounded away from zero; a value out of any
// sensible range saturates instead of overflowing.
int64_t roundedSamples (double seconds, double sampleRate) noexcept
{
    const double exact = seconds * sampleRate;

    // NaN or infinity becomes 0, which as a length means no render and as a gap or offset means no
    // shift.
    if (!std::isfinite (exact))
        return 0;

    // The limit comes before the cast because converting an out-of-range double to an integer is
    // undefined. It also leaves ample headroom for adding timeline positions.
    return (int64_t) std::round (juce::jlimit (-1.0e15, 1.0e15, exact));
}

// With the word at 100 and a body of 3, this reads samples 102, 101 and 100. The range must lie
// inside the take; renderSwell limits body for that.
std::vector<float> reversedBody (const juce::AudioBuffer<float>& take, int channel, int wordPosition, int body)
{
    std::vector<float> reversed ((size_t) body);
    const auto* samples = take.getReadPointer (channel);

    for (int j = 0; j < body; ++j)
        reversed[(size_t) j] = finiteSample (samples[wordPosition + body - 1 - j]);

    return reversed;
}

std::vector<float> impulseSamples (const juce::AudioBuffer<float>& impulse, int channel, int impulseLength)
{
    const auto* samples = impulse.getReadPointer (channel);
    return std::vector<float> (samples, samples + impulseLength);
}

bool holdsOnlyFiniteSamples (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite (samples[i]))
                return false;
    }

    return true;
}
} // namespace

void renderSwell (const juce::AudioBuffer<float>& take, int length, int wordPosition,
                  const juce::AudioBuffer<float>& impulse, int impulseLength, double sampleRate, int64_t startTL,
                  const RenderSettings& settings, int filterChannels, SwellRender& render)
{
    // Set first, so that each early return below reports no swell instead of the length of an
    // earlier render.
    render.renderLength = 0;
    auto& output = render.renderOutput;
    const int len = juce::jmax (0, juce::jmin (length, take.getNumSamples()));

    if (wordPosition < 0 || len <= 0 || !std::isfinite (sampleRate) || sampleRate <= 0.0)
        return;

    const int64_t want = roundedSamples (settings.swellLengthSec, sampleRate);
    const int usedImpulseLength = juce::jmin (impulseLength, impulse.getNumSamples());

    if (want <= 0 || len - wordPosition <= 0 || usedImpulseLength <= 0 || impulse.getNumChannels() <= 0)
        return;

    const int bodyEnd = findBodyEnd (take, len, wordPosition, sampleRate, settings.bodySec, settings.sensitivity);
    // Keeps the body between one sample and what is left of the take, whatever end the detection
    // returns.
    const int body = juce::jmax (1, juce::jmin (bodyEnd - wordPosition, len - wordPosition));
    const int convolutionLength = body + usedImpulseLength - 1;
    const int channels = juce::jmin (output.getNumChannels(), take.getNumChannels());
    const int capacity = output.getNumSamples();

    // The swell ends Gap before the word on the timeline and cannot start before timeline 0.
    const int64_t endTL = startTL + wordPosition - roundedSamples (settings.gapSec, sampleRate);
    // A word that ends up at timeline sample 300 after the gap leaves room for 300 samples at
    // most; an end at or before 0 leaves none.
    const int64_t room = juce::jlimit ((int64_t) 0, (int64_t) capacity, endTL);

    // In the reversed convolution, sample impulseLength - 1 lines up with the word itself;
    // the swell is the stretch that ends just before it.
    const auto swellLength = (int) std::min ({ want, (int64_t) usedImpulseLength - 1, (int64_t) capacity, room });

    if (swellLength <= 0)
        return;

    // With an impulse of 1000 and a swell of 300 this is 699, so samples 699 to 998 of the
    // reversed convolution are kept and 999 is the word.
    const int firstKept = usedImpulseLength - 1 - swellLength;
    // Both peaks are taken over all rendered channels, so that one common gain keeps the balance
    // between them.
    float bodyPeak = 0.0f;
    float tailPeak = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto reversed = reversedBody (take, channel, wordPosition, body);

        for (auto sample : reversed)
            bodyPeak = juce::jmax (bodyPeak, std::abs (sample));

        // An impulse with fewer channels than the take repeats its last one, so a mono impulse
        // serves both sides of a stereo take.
        const int impulseChannel = juce::jmin (channel, impulse.getNumChannels() - 1);
        const auto convolved = convolve (reversed, impulseSamples (impulse, impulseChannel, usedImpulseLength));
        auto* out = output.getWritePointer (channel);

        // Reading the convolution backwards turns it around again.
        for (int i = 0; i < swellLength; ++i)
        {
            // For a body of 500 in the example above, convolutionLength is 1499 and the read runs
            // down from index 799 to 500.
            out[i] = convolved[(size_t) (convolutionLength - 1 - (firstKept + i))];
            tailPeak = juce::jmax (tailPeak, std::abs (out[i]));
        }
    }

    // The kept part peaks at the body's peak level; the user's Level is applied at playback.
    const auto gain = (tailPeak > silentTailLevel && bodyPeak > 0.0f) ? (float) ((double) bodyPeak / tailPeak) : 1.0f;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* out = output.getWritePointer (channel);

        for (int i = 0; i < swellLength; ++i)
            out[i] = gain * out[i] * fadeCurveAt (settings.fadeShape, i, swellLength);
    }

    // The take has no such channels, and the reused buffer may still hold samples of an earlier
    // render there.
    for (int channel = channels; channel < output.getNumChannels(); ++channel)
        output.clear (channel, 0, swellLength);

    // Tone and cut filters run after the level match, so they may move the peak away from the
    // body's.
    applyToneTilt (output, channels, swellLength, settings.tone);
    applyCutFilters (output, juce::jmin (filterChannels, output.getNumChannels()), swellLength, sampleRate, settings);

    // Even one NaN or infinity discards the whole swell, because it would otherwise be mixed into
    // the host's audio.
    if (!holdsOnlyFiniteSamples (output, swellLength))
    {
        output.clear (0, swellLength);
        return;
    }

    render.renderLength = swellLength;
}

void renderTake (const juce::AudioBuffer<float>& take, int length, const juce::AudioBuffer<float>& impulse,
                 int impulseLength, double sampleRate, int64_t startTL, const RenderSettings& settings,
                 int filterChannels, SwellRender& render)
{
    const int len = juce::jmax (0, juce::jmin (length, take.getNumSamples()));
    const int onset = detectOnset (take, len, sampleRate, settings.sensitivity);
    int word = onset;

    // The sum is made in 64 bits because the rounded offset can exceed an int. An onset at 1000
    // with an offset of -2205 samples gives -1205, which is clamped to 0.
    if (onset >= 0)
        word = (int) juce::jlimit ((int64_t) 0, (int64_t) juce::jmax (0, len - 1),
                                   (int64_t) onset + roundedSamples (settings.offsetSec, sampleRate));

    // Stored before rendering, so the onset and word are reported even when no swell comes out.
    // Without an onset both are -1, and renderSwell returns at once.
    render.renderOnset = onset;
    render.renderWordPosition = word;
    renderSwell (take, len, word, impulse, impulseLength, sampleRate, startTL, settings, filterChannels, render);
}
