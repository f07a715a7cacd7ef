/*
 * Renders the response of a sixteen-line feedback delay network to a unit impulse for two
 * neighbouring channels in one pass. For each sample the impulse goes through the diffuser, the
 * lines are read at LFO-modulated positions and damped, a Hadamard transform mixes them, and the
 * mix plus the diffused input is written back. The output is tapped from the damped values before
 * the mix, then smoothed. Every line is read before any line is written, so a sample's writes
 * reach only later samples.
 */
#include "ImpulseNetworkPair.h"

#include "ImpulseNetworkParts.h"

#if VESPERINE_NETWORK_PAIR

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace impulseNetwork;

inline double lane (__m128d v, int which) noexcept
{
    // The scalar conversion reads just the lower half, so the upper half is first copied down.
    return which == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
}
} // namespace

void renderNetworkPair (float* firstOut, float* secondOut, int numSamples, int firstChannel,
                        const ImpulseNetworkLayout& layout, const ReverbType& type, double damping, int lineHeadroom)
{
    // Each position a pair (first channel, second channel).
    LineStorage storage (layout, lineHeadroom, 2);
    const auto& start = storage.start;
    const auto& size = storage.size;
    const auto& delay = storage.delay;
    float* const store = storage.samples.data();
    std::array<int, lines> write {};
    Diffuser diffuser (layout);

    __m128d phase[lines], sine[lines], cosine[lines], turnSine[lines], turnCosine[lines], increment[lines];
    __m128d lowpass[lines], weight[lines], gain[lines], lineOut[lines], mixed[lines];

    for (size_t k = 0; k < lines; ++k)
    {
        const int line = (int) k;
        // _mm_set_pd takes the upper half first, hence the second channel comes before the first.
        phase[k] = _mm_set_pd (lfoStartPhase (firstChannel + 1, line), lfoStartPhase (firstChannel, line));
        weight[k] = _mm_set_pd (outputWeight (firstChannel + 1, line), outputWeight (firstChannel, line));
        increment[k] = _mm_set1_pd (layout.lfoIncrement[k]);
        turnSine[k] = _mm_set1_pd (std::sin (layout.lfoIncrement[k]));
        turnCosine[k] = _mm_set1_pd (std::cos (layout.lfoIncrement[k]));
        gain[k] = _mm_set1_pd (layout.feedbackGain[k]);
        // The zeros in sine and cosine are placeholders: sample 0 is a resync, which fills both
        // before they are used.
        lowpass[k] = sine[k] = cosine[k] = _mm_setzero_pd();
    }

    const __m128d depth = _mm_set1_pd (layout.modulationDepth);
    const __m128d keep = _mm_set1_pd (1.0 - damping);
    const __m128d damp = _mm_set1_pd (damping);
    const __m128d zero = _mm_setzero_pd();
    const __m128d quarter = _mm_set1_pd (0.25);
    const __m128d smoothNew = _mm_set1_pd (0.82), smoothOld = _mm_set1_pd (0.18), level = _mm_set1_pd (0.45);
    __m128d smoother = zero;
    bool diffuserSilent = false;

    for (int m = 0; m < numSamples; ++m)
    {
        const bool resync = m % resyncInterval == 0;

        // The scan walks whole buffers, so it runs only at resyncs. It must skip m = 0, where the
        // buffers are still zero and the impulse would be dropped.
        if (resync && m > 0 && ! diffuserSilent)
            diffuserSilent = diffuser.isSilent();

        const __m128d u = _mm_set1_pd (diffuserSilent ? 0.0 : diffuser.process (m == 0 ? 1.0 : 0.0, type.diffusion));

        for (size_t k = 0; k < lines; ++k)
        {
            phase[k] = _mm_add_pd (phase[k], increment[k]);

            if (resync)
            {
                const double p0 = lane (phase[k], 0), p1 = lane (phase[k], 1);
                sine[k] = _mm_set_pd (std::sin (p1), std::sin (p0));
                cosine[k] = _mm_set_pd (std::cos (p1), std::cos (p0));
            }
            else
            {
                // Angle addition: both results need the old sine and cosine, so neither is stored
                // until both are known.
                const __m128d s = _mm_add_pd (_mm_mul_pd (sine[k], turnCosine[k]), _mm_mul_pd (cosine[k], turnSine[k]));
                const __m128d c = _mm_sub_pd (_mm_mul_pd (cosine[k], turnCosine[k]), _mm_mul_pd (sine[k], turnSine[k]));
                sine[k] = s;
                cosine[k] = c;
            }

            // The modulation stays far inside the headroom, so one wrap either way is enough.
            const __m128d lineSize = _mm_set1_pd ((double) size[k]);
            // With write 0, delay 1000, size 1050 and a modulation of 2.25, p is -997.75, wraps to
            // 52.25 and gives index 52, fraction 0.25.
            __m128d p = _mm_add_pd (_mm_set1_pd ((double) (write[k] - delay[k])), _mm_mul_pd (sine[k], depth));
            p = _mm_add_pd (p, _mm_and_pd (_mm_cmplt_pd (p, zero), lineSize));
            // This test must follow the addition: a tiny negative p can round up to exactly
            // lineSize there, and is brought back to 0 here.
            p = _mm_sub_pd (p, _mm_and_pd (_mm_cmpge_pd (p, lineSize), lineSize));
            const __m128i index = _mm_cvttpd_epi32 (p);
            const __m128d fraction = _mm_sub_pd (p, _mm_cvtepi32_pd (index));
            const int i0 = _mm_cvtsi128_si32 (index);
            const int i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1));

            const float* line = store + 2 * start[k];
            // The channels alternate, so position i of the second channel is float 2i + 1 and its
            // neighbour 2i + 3. At i = size - 1 the neighbour is the copy of position 0.
            const __m128 a = _mm_set_ps (0.0f, 0.0f, line[2 * i1 + 1], line[2 * i0]);
            const __m128 b = _mm_set_ps (0.0f, 0.0f, line[2 * i1 + 3], line[2 * i0 + 2]);
            const __m128d v = _mm_add_pd (_mm_cvtps_pd (a), _mm_mul_pd (_mm_cvtps_pd (_mm_sub_ps (b, a)), fraction));
            lowpass[k] = _mm_add_pd (_mm_mul_pd (v, keep), _mm_mul_pd (damp, lowpass[k]));
            lineOut[k] = lowpass[k];
            mixed[k] = lowpass[k];
        }

        // Strides 1, 2, 4 and 8 leave each entry a signed sum of all sixteen lines. The mix is
        // done in place, which is why lineOut keeps the values from before it.
        for (size_t stride = 1; stride < lines; stride *= 2)
            for (size_t block = 0; block < lines; block += 2 * stride)
                for (size_t i = block; i < block + stride; ++i)
                {
                    const __m128d x = mixed[i], y = mixed[i + stride];
                    mixed[i] = _mm_add_pd (x, y);
                    mixed[i + stride] = _mm_sub_pd (x, y);
                }

        __m128d sum = zero;

        for (size_t k = 0; k < lines; ++k)
        {
            // A quarter is 1 / sqrt (16), which makes the mix preserve energy; the loss comes from
            // the line gains and the damping.
            const __m128 value = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (quarter, mixed[k]), gain[k]), u));
            float* line = store + 2 * start[k];
            _mm_storel_pi (reinterpret_cast<__m64*> (line + 2 * write[k]), value);

            if (write[k] == 0)
                _mm_storel_pi (reinterpret_cast<__m64*> (line + 2 * size[k]), value);

            write[k] = write[k] + 1 == size[k] ? 0 : write[k] + 1;
            sum = _mm_add_pd (sum, _mm_mul_pd (weight[k], lineOut[k]));
        }

        // The two weights add up to 1, so the smoothing softens fast changes without altering a
        // steady level.
        smoother = _mm_add_pd (_mm_mul_pd (smoothNew, sum), _mm_mul_pd (smoothOld, smoother));
        const __m128d out = _mm_mul_pd (level, smoother);
        firstOut[m] = (float) lane (out, 0);

        if (secondOut != nullptr)
            secondOut[m] = (float) lane (out, 1);
    }
}

#endif
