/*
 * Fills a buffer with a reverb impulse, either synthesised or copied from the user's own. For a
 * synthesised one, planImpulse turns the settings into lengths and decay, networkLayoutFor turns
 * those into line lengths and gains, a feedback network per channel writes the tail behind the
 * pre-delay, and the early reflections are added on top last. Both entry points, generateImpulse
 * and copyUserImpulse, clear the whole buffer first and return how many of its samples make up the
 * impulse, so their early returns leave silence.
 */
#include "ImpulseGenerator.h"

#include "ImpulseNetworkPair.h"
#include "ImpulseNetworkParts.h"
#include "ImpulseNetworkWide.h"
#include "engine/BothCores.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr std::array<ReverbType, numReverbTypes> reverbTypes { {
    { "Plate", 0.72, 0.95, 0.14, 1.5, 1.1, 0.72, 0, 0.0, 3.5 },
    { "Room", 0.58, 0.5, 0.58, 2.0, 0.9, 0.52, 8, 0.018, 3.0 },
    { "Hall", 1.3, 1.6, 0.38, 4.5, 0.55, 0.62, 4, 0.03, 10.0 },
    { "Chamber", 0.88, 0.95, 0.5, 3.0, 0.8, 0.6, 6, 0.022, 6.5 },
    { "Space", 1.7, 2.3, 0.3, 6.0, 0.42, 0.66, 3, 0.045, 11.5 },
    { "Cathedral", 2.2, 3.2, 0.55, 7.0, 0.34, 0.7, 4, 0.06, 12.0 },
} };

// Line and allpass lengths in samples at 44.1 kHz.
constexpr double networkBaseRate = 44100.0;
constexpr std::array<int, numNetworkLines> baseLineLengths { 1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116,
                                                             1063, 997, 937, 887, 823, 773, 719, 673 };
constexpr std::array<int, numDiffusers> baseAllpassLengths { 142, 107, 379, 277, 213, 167 };

// Extra room in each line so the modulated read never catches up with the write.
constexpr int lineHeadroom = 32;

constexpr uint64_t impulseBaseSeed = 0x5EED1234;
constexpr double maxImpulseSeconds = 15.0;
constexpr double userFadeSeconds = 0.01;

// Replaces NaN and both infinities, which would otherwise pass into the clamps and the casts to
// int below.
double finiteOr (double value, double fallback)
{
    return std::isfinite (value) ? value : fallback;
}

bool isUsableRate (double sampleRate)
{
    return std::isfinite (sampleRate) && sampleRate > 0.0;
}

// Impulse capacity bounded by what the buffer really holds.
int usableCapacity (const juce::AudioBuffer<float>& impulse, int impulseCapacity)
{
    return std::max (0, std::min (impulseCapacity, impulse.getNumSamples()));
}

// Rounds to whole samples, so 0.02 s at 48 kHz gives 960; negative and non-finite times give 0.
// The clamp runs in double before the cast, so a huge time cannot overflow the int.
int preDelaySamplesFor (double preDelaySec, double sampleRate, int capacity)
{
    const auto samples = std::round (finiteOr (preDelaySec, 0.0) * sampleRate);
    // Beyond the capacity the impulse is silent anyway, so clamping there changes nothing.
    return (int) juce::jlimit (0.0, (double) capacity, finiteOr (samples, 0.0));
}

double clampedDecay (double decaySec)
{
    // NaN fails every comparison and would slip through jlimit; the infinities are handled there
    // and end up at 0.1 or 10.
    if (std::isnan (decaySec))
        return 0.1;

    return juce::jlimit (0.1, 10.0, decaySec);
}

// One sample past the pre-delay, so a silent impulse still has a length of at least 1 for a
// capacity of 1 or more. The sum is 64-bit because the pre-delay may be as large as the capacity.
int silentLength (int preDelaySamples, int capacity)
{
    return (int) std::min ((int64_t) preDelaySamples + 1, (int64_t) capacity);
}

#if ! VESPERINE_NETWORK_PAIR
// The portable network, one channel at a time.

using namespace impulseNetwork;

// One channel's network: the lines' storage and diffuser the fast paths use too, and its state.
struct NetworkState
{
    NetworkState (const ImpulseNetworkLayout& layout, int channel) : storage (layout, lineHeadroom, 1), diffuser (layout)
    {
        for (size_t k = 0; k < lines; ++k)
        {
            phase[k] = lfoStartPhase (channel, (int) k);
            weight[k] = outputWeight (channel, (int) k);
        }
    }

    LineStorage storage;
    Diffuser diffuser;
    std::array<int, numNetworkLines> lineWrite {};
    std::array<double, numNetworkLines> lowpass {};
    std::array<double, numNetworkLines> phase {};
    std::array<double, numNetworkLines> weight {};
    double smoother = 0.0;
};

using LineValues = std::array<double, numNetworkLines>;

// In-place butterflies with strides 1, 2, 4 and 8, which combine every line with every other; this
// needs a power of two as the line count. The result is not normalised: over sixteen lines the
// overall magnitude grows by sqrt (16) = 4, which the caller's factor of 0.25 takes back.
void walshHadamard (LineValues& h) noexcept
{
    for (int stride = 1; stride < numNetworkLines; stride *= 2)
        for (int block = 0; block < numNetworkLines; block += 2 * stride)
            for (int i = block; i < block + stride; ++i)
            {
                const double a = h[(size_t) i];
                const double b = h[(size_t) (i + stride)];
                h[(size_t) i] = a + b;
                h[(size_t) (i + stride)] = a - b;
            }
}

// One channel of the network driven by a unit impulse; writes `numSamples` samples to `out`.
// The per-line steps run as loops over all sixteen lines, which the compiler vectorises.
void renderNetworkChannel (float* out, int numSamples, int channel, const ImpulseNetworkLayout& layout,
                           const ReverbType& type, double damping)
{
    NetworkState state (layout, channel);
    LineValues sine {}, cosine {}, turnSine {}, turnCosine {}, position {}, lineOut {}, mixed {};
    LineValues delay {}, size {};

    for (size_t k = 0; k < lines; ++k)
    {
        // Sine and cosine of one sample's phase step, used below to rotate the oscillators without
        // a call to std::sin for each sample.
        turnSine[k] = std::sin (layout.lfoIncrement[k]);
        turnCosine[k] = std::cos (layout.lfoIncrement[k]);
        delay[k] = (double) layout.lineLength[k];
        size[k] = (double) state.storage.size[k];
    }

    const double depth = layout.modulationDepth;
    // keep and damping add up to 1, so the lowpass in each loop passes a constant level unchanged
    // and only shortens the higher frequencies' decay.
    const double keep = 1.0 - damping;
    float* const store = state.storage.samples.data();

    for (int m = 0; m < numSamples; ++m)
    {
        const double u = state.diffuser.process (m == 0 ? 1.0 : 0.0, type.diffusion);

        // The phase is advanced on the rotated samples too, so that the next resync starts from
        // the right angle.
        for (size_t k = 0; k < lines; ++k)
            state.phase[k] += layout.lfoIncrement[k];

        // Rotation gathers rounding errors, so the values are taken afresh from the phase at
        // regular intervals. Sample 0 is one of these, which gives the first rotation its starting
        // values.
        if (m % resyncInterval == 0)
        {
            for (size_t k = 0; k < lines; ++k)
            {
                sine[k] = std::sin (state.phase[k]);
                cosine[k] = std::cos (state.phase[k]);
            }
        }
        else
        {
            for (size_t k = 0; k < lines; ++k)
            {
                // Both results are worked out before either is stored, as each needs the old sine
                // and the old cosine.
                const double s = sine[k] * turnCosine[k] + cosine[k] * turnSine[k];
                const double c = cosine[k] * turnCosine[k] - sine[k] * turnSine[k];
                sine[k] = s;
                cosine[k] = c;
            }
        }

        // The modulation stays far inside the headroom, so one wrap either way is enough.
        for (size_t k = 0; k < lines; ++k)
        {
            // With write at 100, a delay of 1557, no modulation and a size of 1600, p is -1457 and
            // wraps to 143. The upper test has to follow the lower one: adding size to a tiny
            // negative p can round to size itself, which must become 0.
            double p = ((double) state.lineWrite[k] - delay[k]) + sine[k] * depth;
            p += p < 0.0 ? size[k] : 0.0;
            p -= p >= size[k] ? size[k] : 0.0;
            position[k] = p;
        }

        for (size_t k = 0; k < lines; ++k)
        {
            // p is not negative here, so the cast rounds down and the fraction lies in 0..1 for
            // the linear interpolation.
            const int i = (int) position[k];
            const double fraction = position[k] - i;
            const float* line = store + state.storage.start[k];
            const float a = line[i];
            const float difference = line[i + 1] - a;
            const double v = (double) a + (double) difference * fraction;
            state.lowpass[k] = v * keep + damping * state.lowpass[k];
            lineOut[k] = state.lowpass[k];
        }

        // The mix works on a copy because the channel's output below is summed from the unmixed
        // lines.
        mixed = lineOut;
        walshHadamard (mixed);

        for (size_t k = 0; k < lines; ++k)
        {
            float* line = store + state.storage.start[k];
            auto& write = state.lineWrite[k];
            // Every line gets its share of the mixed feedback plus the same diffused input u. The
            // feedback gain is applied once per trip round the line, which is what sets the decay
            // time.
            const auto value = (float) (0.25 * mixed[k] * layout.feedbackGain[k] + u);
            line[write] = value;

            // The slot behind the last one mirrors slot 0, so interpolating from index size - 1
            // can read line[i + 1] without a wrap.
            if (write == 0)
                line[state.storage.size[k]] = value;

            write = write + 1 == state.storage.size[k] ? 0 : write + 1;
        }

        double total = 0.0;

        for (size_t k = 0; k < lines; ++k)
            total += state.weight[k] * lineOut[k];

        // A light one-pole smoothing whose factors add up to 1, so the level of the output is set
        // by the 0.45 alone.
        state.smoother = 0.82 * total + 0.18 * state.smoother;
        out[m] = (float) (0.45 * state.smoother);
    }
}
#endif
} // namespace

const ReverbType& reverbTypeAt (int index)
{
    return reverbTypes[(size_t) juce::jlimit (0, numReverbTypes - 1, index)];
}

int impulseCapacityFor (double sampleRate)
{
    if (! isUsableRate (sampleRate))
        return 1;

    const auto samples = std::ceil (maxImpulseSeconds * sampleRate);
    // At 48 kHz this is 720000 samples. The limit is applied in double, since an extreme rate
    // would not fit an int.
    return (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), samples);
}

uint64_t impulseSeedFor (int reverbType)
{
    // The seed depends on nothing but the type, so the same type draws the same reflections on
    // every render. The cast through int64_t keeps a negative index well defined.
    return impulseBaseSeed + (uint64_t) (int64_t) reverbType;
}

ImpulsePlan planImpulse (const RenderSettings& settings, double sampleRate, int impulseCapacity)
{
    ImpulsePlan plan;
    const int capacity = std::max (1, impulseCapacity);
    plan.reverbType = juce::jlimit (0, numReverbTypes - 1, settings.reverbType);
    const auto& type = reverbTypeAt (plan.reverbType);

    if (! isUsableRate (sampleRate))
    {
        // The remaining fields keep their defaults; generateImpulse then returns this length with
        // a silent buffer.
        plan.impulseLength = 1;
        return plan;
    }

    plan.preDelaySamples = preDelaySamplesFor (settings.preDelaySec, sampleRate, capacity);
    plan.decay = clampedDecay (settings.decaySec);
    // A tone of 0.5 adds 0.2 to the type's own damping. The ceiling of 0.95 leaves at least 0.05
    // of each new value passing through the loop's lowpass.
    plan.damping = juce::jlimit (0.0, 0.95, finiteOr (settings.tone, 0.0) * 0.4 + type.damping);
    plan.tailCap = std::min (type.maxTail, finiteOr (settings.swellLengthSec, 0.0));
    // The swell's length, held to the type's maxTail, can lengthen the tail but not shorten it
    // below the scaled decay: a 6 s swell with a maxTail of 10 s and a scaled decay of 2.6 s gives
    // 6 s.
    plan.rt60 = std::max (plan.tailCap, plan.decay * type.decayScale);

    const auto tailSamples = std::max (1.0, std::round (plan.rt60 * sampleRate));
    plan.impulseLength = (int) std::min (tailSamples + plan.preDelaySamples, (double) capacity);

    // A pre-delay that fills the whole capacity leaves a silent impulse.
    if (plan.impulseLength <= plan.preDelaySamples)
        plan.impulseLength = silentLength (plan.preDelaySamples, capacity);

    return plan;
}

ImpulseNetworkLayout networkLayoutFor (const ReverbType& type, double sampleRate, const ImpulsePlan& plan)
{
    ImpulseNetworkLayout layout;
    const double g = sampleRate / networkBaseRate;
    // The time in which a loop must fall by 60 dB, kept at 1 or more as it is a divisor below. For
    // 88200 samples and a line of 4410, the exponent is -0.15 and the gain about 0.708; the 20
    // trips that fit in multiply to 0.001.
    const double loopDecaySamples = std::max (plan.rt60 * sampleRate, 1.0);

    for (size_t k = 0; k < (size_t) numNetworkLines; ++k)
    {
        // At 88.2 kHz with a sizeScale of 1.5, the first line becomes 1557 * 2 * 1.5 = 4671
        // samples, so the delay times stay the same at every rate.
        const int length = std::max (4, (int) std::round (baseLineLengths[k] * g * type.sizeScale));
        layout.lineLength[k] = length;
        // Every loop falls by 60 dB in rt60 seconds.
        layout.feedbackGain[k] = std::pow (10.0, -3.0 * length / loopDecaySamples);
        // Radians per sample. The lines run at 0.8 to 1.25 times modRate, each slightly faster
        // than the one before, so their wobbles drift apart.
        layout.lfoIncrement[k] = (0.8 + 0.03 * (double) k) * type.modRate * juce::MathConstants<double>::twoPi
                                 / sampleRate;
    }

    for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        layout.allpassLength[j] = std::max (1, (int) std::round (g * baseAllpassLengths[j]));

    // Long swells and tails stretched beyond the Decay setting get less pitch wobble.
    const double scaledDecay = std::max (plan.decay * type.decayScale, 0.1);
    // The strictest of the limits counts, they are not multiplied: a tailCap of 5 s gives 0.5, an
    // rt60 of 5 s over a scaled decay of 2 s gives 0.4, so 0.4 of modDepth remains.
    layout.modulationDepth = type.modDepth
                             * std::min ({ 1.0,
                                           2.5 / std::max (plan.tailCap, 2.5),
                                           1.0 / std::max (1.0, plan.rt60 / scaledDecay) });
    return layout;
}

// Takes exactly two random numbers per reflection, place first and amplitude second. Changing that
// number or order shifts every later reflection, including those of the following channels, which
// share the generator.
std::vector<EarlyReflection> drawEarlyReflections (const ReverbType& type, ImpulseRandom& random,
                                                   double sampleRate, int preDelaySamples)
{
    std::vector<EarlyReflection> taps;
    const int count = type.earlyCount;
    taps.reserve ((size_t) std::max (0, count));

    for (int e = 0; e < count; ++e)
    {
        const double r1 = random.next();
        // Each reflection has its own slot of earlySpacing, and r1 moves it within the slot's
        // first half: e = 2, r1 = 0.5 and a spacing of 0.03 s give 2.25 * 0.03 + 0.004 = 0.0715 s
        // after the pre-delay.
        const double offsetSec = (0.5 * r1 + e) * type.earlySpacing + 0.004;
        const int position = preDelaySamples + (int) std::round (offsetSec * sampleRate);
        const double r2 = random.next();
        // r2 sets sign and size, and the exponential lowers the ceiling from one reflection to the
        // next: of four, the last has at most 0.6 * exp (-0.9), about 0.24.
        const double amplitude = (2.0 * r2 - 1.0) * 0.6 * std::exp (-1.2 * e / std::max (1, count));
        taps.push_back ({ position, amplitude });
    }

    return taps;
}

int generateImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                     const RenderSettings& settings)
{
    const int capacity = usableCapacity (impulse, impulseCapacity);
    impulse.clear();

    if (capacity <= 0)
        return 0;

    const auto plan = planImpulse (settings, sampleRate, capacity);
    const int preDelay = plan.preDelaySamples;

    if (! isUsableRate (sampleRate) || plan.impulseLength <= preDelay)
        return plan.impulseLength;

    const int numSamples = plan.impulseLength - preDelay;
    const auto& type = reverbTypeAt (plan.reverbType);
    const auto layout = networkLayoutFor (type, sampleRate, plan);
    const int channels = impulse.getNumChannels();
    // The diffusers' ringing falls below the smallest normal float within a few seconds; those
    // values count for nothing in the impulse and only slow the arithmetic down.
    const juce::ScopedNoDenormals noDenormals;

#if VESPERINE_NETWORK_WIDE
    if (wideNetworkAvailable())
    {
        // Every channel is a network of its own: the odd ones on a helper thread, on the second core.
        std::vector<float*> outs;
        // The pointers are fetched before the work is split, so the helper thread writes through
        // them without touching the AudioBuffer object itself.
        for (int channel = 0; channel < channels; ++channel)
            outs.push_back (impulse.getWritePointer (channel) + preDelay);
        const auto renderEvery = [&] (int first)
        {
            // The denormal mode belongs to a thread, so the setting made outside does not reach
            // the helper.
            const juce::ScopedNoDenormals noDenormalsHere;
            for (int channel = first; channel < channels; channel += 2)
                renderNetworkWide (outs[(size_t) channel], numSamples, channel, layout, type, plan.damping, lineHeadroom);
        };
        // A single channel leaves no odd ones for a helper to render.
        if (channels < 2)
            renderEvery (0);
        else
            onBothCores ([&] { renderEvery (0); }, [&] { renderEvery (1); });
    }
    else
#endif
#if VESPERINE_NETWORK_PAIR
    for (int first = 0; first < channels; first += 2)
        renderNetworkPair (impulse.getWritePointer (first) + preDelay,
                           first + 1 < channels ? impulse.getWritePointer (first + 1) + preDelay : nullptr, numSamples,
                           first, layout, type, plan.damping, lineHeadroom);
#else
    for (int channel = 0; channel < channels; ++channel)
        renderNetworkChannel (impulse.getWritePointer (channel) + preDelay, numSamples, channel, layout, type,
                              plan.damping);
#endif

    // The random generator runs on through the channels in order; the taps do not depend on the network.
    ImpulseRandom random (impulseSeedFor (plan.reverbType));

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = impulse.getWritePointer (channel);

        // Reflections beyond the end are dropped only after being drawn, so the impulse's length
        // does not alter the random sequence. They are added to what is there, so the network,
        // which overwrites its samples, has to run first.
        for (const auto& tap : drawEarlyReflections (type, random, sampleRate, preDelay))
            if (tap.position < plan.impulseLength)
                samples[tap.position] = (float) ((double) samples[tap.position] + tap.amplitude);
    }

    return plan.impulseLength;
}

int copyUserImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                     const RenderSettings& settings, const juce::AudioBuffer<float>& userImpulse,
                     int userImpulseLength)
{
    const int capacity = usableCapacity (impulse, impulseCapacity);
    impulse.clear();

    if (capacity <= 0)
        return 0;

    if (! isUsableRate (sampleRate))
        return 1;

    const int preDelay = preDelaySamplesFor (settings.preDelaySec, sampleRate, capacity);
    const double decay = clampedDecay (settings.decaySec);
    // The longer of swell and decay is wanted, but the copy cannot exceed what the user's impulse
    // holds.
    const double wantSec = std::max (finiteOr (settings.swellLengthSec, 0.0), decay);
    const double want = std::max (1.0, std::round (wantSec * sampleRate));

    const int available = userImpulse.getNumChannels() > 0
                              ? juce::jlimit (0, userImpulse.getNumSamples(), userImpulseLength)
                              : 0;
    const int length = (int) std::min ((double) available, want);

    // A length of 1000, a pre-delay of 200 and a capacity of 1100 give an impulse of 1100 samples,
    // 900 of them copied.
    const int impulseLength = (int) std::min ((int64_t) length + preDelay, (int64_t) capacity);
    const int copyLength = std::max (0, std::min (impulseLength - preDelay, length));

    if (copyLength == 0)
        return silentLength (preDelay, capacity);

    // The fade is measured on the samples really copied, so a cut by the capacity is faded as
    // well. At 48 kHz it spans 480 samples; a shorter copy fades over its whole length.
    const int fade = std::min (std::max (1, (int) (userFadeSeconds * sampleRate)), copyLength);
    const int lastSourceChannel = userImpulse.getNumChannels() - 1;

    for (int channel = 0; channel < impulse.getNumChannels(); ++channel)
    {
        // Channels beyond the source's last one repeat it, so a mono impulse feeds every output
        // channel.
        const auto* source = userImpulse.getReadPointer (std::min (channel, lastSourceChannel));
        auto* destination = impulse.getWritePointer (channel, preDelay);

        for (int j = 0; j < copyLength; ++j)
        {
            // k counts the samples still to come, so the last one gets a gain of exactly 0. With
            // 900 copied and a fade of 480, j = 419 still has gain 1 and j = 420 has 479/480.
            const int k = copyLength - j - 1;
            const double gain = k < fade ? (double) k / (double) fade : 1.0;
            destination[j] = (float) (source[j] * gain);
        }
    }

    return impulseLength;
}
