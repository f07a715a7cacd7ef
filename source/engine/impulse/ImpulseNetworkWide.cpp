/*
 * Renders one channel of the feedback delay network with AVX2, holding the sixteen lines in four
 * vectors of four. Work goes in blocks of 64 samples: LineCursors first fills a BlockPlan with the
 * read and write positions, then the audio loop follows that plan through reading, damping,
 * mixing, writing back and summing the output. The lines lie four apart within a vector until the
 * mix turns them into line order, so gains and weights are held in different layouts.
 * wideNetworkAvailable has to return true before renderNetworkWide is called, since a processor
 * without AVX2 cannot run its instructions.
 */
#include "ImpulseNetworkWide.h"

#include "ImpulseNetworkParts.h"

#if VESPERINE_NETWORK_WIDE

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

bool wideNetworkAvailable() noexcept
{
    // The processor is asked on the first call and the answer is kept for later ones. This
    // function has no AVX2 target of its own, so it can run where the others cannot.
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
}

namespace
{
using namespace impulseNetwork;

// Vector r holds lines r, r + 4, r + 8 and r + 12.
constexpr int vectors = (int) lines / 4;
constexpr int lineOf (int vector, int lane) noexcept { return vector + 4 * lane; }

// The four lines of vector r from a value per line.
__attribute__ ((target ("avx2"))) inline __m256d fromLines (const double* perLine, int r) noexcept
{
    // The set intrinsics take the highest lane first, so lane 3 leads.
    return _mm256_set_pd (perLine[lineOf (r, 3)], perLine[lineOf (r, 2)], perLine[lineOf (r, 1)], perLine[lineOf (r, 0)]);
}

__attribute__ ((target ("avx2"))) inline __m128i fromLines (const int* perLine, int r) noexcept
{
    return _mm_set_epi32 (perLine[lineOf (r, 3)], perLine[lineOf (r, 2)], perLine[lineOf (r, 1)], perLine[lineOf (r, 0)]);
}

// Each pair of vectors (i, i + stride) becomes (x + y, x - y), over blocks of 2 * stride vectors.
__attribute__ ((target ("avx2"))) inline void butterflies (__m256d* v, int stride) noexcept
{
    // Stride 1 pairs vectors (0, 1) and (2, 3); stride 2 pairs (0, 2) and (1, 3).
    for (int block = 0; block < vectors; block += 2 * stride)
        for (int i = block; i < block + stride; ++i)
        {
            const __m256d x = v[i], y = v[i + stride];
            v[i] = _mm256_add_pd (x, y);
            v[i + stride] = _mm256_sub_pd (x, y);
        }
}

// The Walsh-Hadamard butterflies in the order the pair path takes them. Strides 1 and 2 pair whole
// vectors as the lines lie (vector r lines r, r + 4, r + 8, r + 12); turned over, vector j holds
// lines 4j to 4j + 3, and strides 4 and 8 pair whole vectors too. Gives the result by line.
__attribute__ ((target ("avx2"))) inline void walshHadamard (__m256d* v, __m256d* byLine) noexcept
{
    butterflies (v, 1);
    butterflies (v, 2);

    const __m256d low01 = _mm256_unpacklo_pd (v[0], v[1]), high01 = _mm256_unpackhi_pd (v[0], v[1]);
    const __m256d low23 = _mm256_unpacklo_pd (v[2], v[3]), high23 = _mm256_unpackhi_pd (v[2], v[3]);
    byLine[0] = _mm256_permute2f128_pd (low01, low23, 0x20);
    byLine[1] = _mm256_permute2f128_pd (high01, high23, 0x20);
    byLine[2] = _mm256_permute2f128_pd (low01, low23, 0x31);
    byLine[3] = _mm256_permute2f128_pd (high01, high23, 0x31);

    // Neighbouring vectors are now four lines apart, so vector strides 1 and 2 are line strides 4
    // and 8.
    butterflies (byLine, 1);
    butterflies (byLine, 2);
}

// Where each line is read and written for a block of samples.
constexpr int planBlock = 64;
struct BlockPlan
{
    // Indexed by sample, vector and lane. Read and write positions already include the line's
    // start, so they index the sample store directly.
    alignas (32) int readAt[planBlock][vectors][4];
    // Four doubles fill 32 bytes, so every row keeps the alignment that the aligned loads and
    // stores require.
    alignas (32) double readFraction[planBlock][vectors][4];
    alignas (32) int writeAt[planBlock][vectors][4];
    // Set when at least one of the vector's four lines writes its first position; which one is
    // left for the writer to find out.
    bool wrapsAt[planBlock][vectors];
};

// The lines' LFOs and write counters. They follow nothing but themselves, never the audio, so the
// positions of a whole block are worked out ahead of it and no sample's loads wait for them.
class LineCursors
{
public:
    __attribute__ ((target ("avx2"))) LineCursors (const ImpulseNetworkLayout& layout, const LineStorage& storage,
                                                  int channel)
    {
        double startPhase[lines], turnSineOf[lines], turnCosineOf[lines], lineSizeOf[lines];
        for (size_t k = 0; k < lines; ++k)
        {
            startPhase[k] = lfoStartPhase (channel, (int) k);
            turnSineOf[k] = std::sin (layout.lfoIncrement[k]);
            turnCosineOf[k] = std::cos (layout.lfoIncrement[k]);
            lineSizeOf[k] = (double) storage.size[k];
        }
        for (int r = 0; r < vectors; ++r)
        {
            phase[r] = fromLines (startPhase, r);
            increment[r] = fromLines (layout.lfoIncrement.data(), r);
            turnSine[r] = fromLines (turnSineOf, r);
            turnCosine[r] = fromLines (turnCosineOf, r);
            lineSize[r] = fromLines (lineSizeOf, r);
            lineStart[r] = fromLines (storage.start, r);
            lineSizeInt[r] = fromLines (storage.size, r);
            lineDelay[r] = fromLines (storage.delay, r);
            write[r] = _mm_setzero_si128();
            // Placeholders until the first resync, so the first planned sample has to be a
            // multiple of resyncInterval.
            sine[r] = cosine[r] = _mm256_setzero_pd();
        }
        depth = _mm256_set1_pd (layout.modulationDepth);
    }

    // Each call moves the phases and write positions on by count samples, so blocks must be
    // planned in order, without gaps or repeats.
    __attribute__ ((target ("avx2"))) void plan (int firstSample, int count, BlockPlan& plan) noexcept
    {
        const __m256d zero = _mm256_setzero_pd();
        const __m128i one = _mm_set1_epi32 (1);
        for (int i = 0; i < count; ++i)
        {
            // Counted from the start of the impulse rather than the block, so the LFO is refreshed
            // at the same samples as in the pair path. As 1024 is 16 blocks of 64, this falls on
            // the first sample of a block.
            const bool resync = (firstSample + i) % resyncInterval == 0;
            for (int r = 0; r < vectors; ++r)
            {
                turnLfo (r, resync);

                // The modulation stays far inside the headroom, so one wrap either way is enough.
                const __m128i behind = _mm_sub_epi32 (write[r], lineDelay[r]);
                // With write 10, delay 1000, size 1050 and a modulation of -0.5, p is -990.5 and
                // wraps to 59.5: index 59, fraction 0.5.
                __m256d p = _mm256_add_pd (_mm256_cvtepi32_pd (behind), _mm256_mul_pd (sine[r], depth));
                p = _mm256_add_pd (p, _mm256_and_pd (_mm256_cmp_pd (p, zero, _CMP_LT_OQ), lineSize[r]));
                p = _mm256_sub_pd (p, _mm256_and_pd (_mm256_cmp_pd (p, lineSize[r], _CMP_GE_OQ), lineSize[r]));
                // After the wraps p is not negative, so truncating it equals rounding down and the
                // fraction stays in [0, 1).
                const __m128i index = _mm256_cvttpd_epi32 (p);
                _mm256_store_pd (plan.readFraction[i][r], _mm256_sub_pd (p, _mm256_cvtepi32_pd (index)));
                _mm_store_si128 (reinterpret_cast<__m128i*> (plan.readAt[i][r]), _mm_add_epi32 (lineStart[r], index));
                _mm_store_si128 (reinterpret_cast<__m128i*> (plan.writeAt[i][r]), _mm_add_epi32 (lineStart[r], write[r]));
                plan.wrapsAt[i][r] = _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (write[r], _mm_setzero_si128()))) != 0;
                const __m128i next = _mm_add_epi32 (write[r], one);
                // The comparison gives all ones where next has reached the line size, and and-not
                // clears just those lanes to 0.
                write[r] = _mm_andnot_si128 (_mm_cmpeq_epi32 (next, lineSizeInt[r]), next);
            }
        }
    }

private:
    // Each sample turns the LFO by its increment; every resyncInterval samples it is computed afresh.
    __attribute__ ((target ("avx2"))) void turnLfo (int r, bool resync) noexcept
    {
        // The phase advances on every sample, even when the rotation supplies the sine, so that a
        // resync finds the right angle.
        phase[r] = _mm256_add_pd (phase[r], increment[r]);
        if (resync)
        {
            // The standard sine and cosine take one value at a time, so the lanes pass through
            // memory.
            alignas (32) double p[4];
            _mm256_store_pd (p, phase[r]);
            sine[r] = _mm256_set_pd (std::sin (p[3]), std::sin (p[2]), std::sin (p[1]), std::sin (p[0]));
            cosine[r] = _mm256_set_pd (std::cos (p[3]), std::cos (p[2]), std::cos (p[1]), std::cos (p[0]));
            return;
        }
        const __m256d s = _mm256_add_pd (_mm256_mul_pd (sine[r], turnCosine[r]), _mm256_mul_pd (cosine[r], turnSine[r]));
        const __m256d c = _mm256_sub_pd (_mm256_mul_pd (cosine[r], turnCosine[r]), _mm256_mul_pd (sine[r], turnSine[r]));
        sine[r] = s;
        cosine[r] = c;
    }

    __m256d phase[vectors], sine[vectors], cosine[vectors], turnSine[vectors], turnCosine[vectors];
    __m256d increment[vectors], lineSize[vectors], depth;
    __m128i lineStart[vectors], lineSizeInt[vectors], lineDelay[vectors], write[vectors];
};
} // namespace

__attribute__ ((target ("avx2"))) void renderNetworkWide (float* out, int numSamples, int channel,
                                                         const ImpulseNetworkLayout& layout, const ReverbType& type,
                                                         double damping, int lineHeadroom)
{
    LineStorage storage (layout, lineHeadroom, 1);
    float* const store = storage.samples.data();
    LineCursors cursors (layout, storage, channel);
    BlockPlan plan;
    Diffuser diffuser (layout);

    double lineWeight[lines];
    for (size_t k = 0; k < lines; ++k)
        lineWeight[k] = outputWeight (channel, (int) k);
    __m256d lowpass[vectors], weight[vectors], gainByLine[vectors];
    for (int r = 0; r < vectors; ++r)
    {
        weight[r] = fromLines (lineWeight, r);
        // Gains are applied after the mix and so lie in line order, while the weights meet lineOut
        // in its four-apart order. The array has no promised 32-byte alignment, hence the
        // unaligned load.
        gainByLine[r] = _mm256_loadu_pd (layout.feedbackGain.data() + 4 * r);
        lowpass[r] = _mm256_setzero_pd();
    }

    const __m256d keep = _mm256_set1_pd (1.0 - damping);
    const __m256d damp = _mm256_set1_pd (damping);
    const __m256d quarter = _mm256_set1_pd (0.25);
    double smoother = 0.0;
    bool diffuserSilent = false;

    for (int blockStart = 0; blockStart < numSamples; blockStart += planBlock)
    {
        // The last block may be short: 100 samples give blocks of 64 and 36.
        const int count = std::min (planBlock, numSamples - blockStart);
        cursors.plan (blockStart, count, plan);

        for (int i = 0; i < count; ++i)
        {
            const int m = blockStart + i;
            // Sample 0 is left out because the diffuser is still empty then and would count as
            // silent before the impulse enters.
            if (m % resyncInterval == 0 && m > 0 && ! diffuserSilent)
                diffuserSilent = diffuser.isSilent();
            const double input = diffuserSilent ? 0.0 : diffuser.process (m == 0 ? 1.0 : 0.0, type.diffusion);
            const __m256d u = _mm256_set1_pd (input);

            __m256d lineOut[vectors], mixed[vectors];
            for (int r = 0; r < vectors; ++r)
            {
                const int* at = plan.readAt[i][r];
                const __m128 a = _mm_set_ps (store[at[3]], store[at[2]], store[at[1]], store[at[0]]);
                // The neighbour at + 1 needs no wrap, since past a line's last position lies the
                // copy of its first.
                const __m128 b = _mm_set_ps (store[at[3] + 1], store[at[2] + 1], store[at[1] + 1], store[at[0] + 1]);
                const __m256d fraction = _mm256_load_pd (plan.readFraction[i][r]);
                // The difference is taken in float before widening, as in the pair path; taking it
                // in double could round differently.
                const __m256d v = _mm256_add_pd (_mm256_cvtps_pd (a), _mm256_mul_pd (_mm256_cvtps_pd (_mm_sub_ps (b, a)), fraction));
                lowpass[r] = _mm256_add_pd (_mm256_mul_pd (v, keep), _mm256_mul_pd (damp, lowpass[r]));
                lineOut[r] = lowpass[r];
                mixed[r] = lowpass[r];
            }

            __m256d mixedByLine[vectors];
            walshHadamard (mixed, mixedByLine);

            alignas (32) float values[lines];
            alignas (32) double products[vectors][4];
            for (int j = 0; j < vectors; ++j)
                _mm_store_ps (values + 4 * j, _mm256_cvtpd_ps (_mm256_add_pd (
                                                  _mm256_mul_pd (_mm256_mul_pd (quarter, mixedByLine[j]), gainByLine[j]), u)));
            for (int r = 0; r < vectors; ++r)
            {
                _mm256_store_pd (products[r], _mm256_mul_pd (weight[r], lineOut[r]));
                const int* to = plan.writeAt[i][r];
                // AVX2 has no scatter store, so the four lanes are written one by one.
                for (int lane = 0; lane < 4; ++lane)
                    store[to[lane]] = values[lineOf (r, lane)];
                // A line whose write is at its start also fills the copy behind its end.
                if (plan.wrapsAt[i][r])
                    for (int lane = 0; lane < 4; ++lane)
                    {
                        const int line = lineOf (r, lane);
                        // The flag speaks for the whole vector, and lines of different sizes wrap
                        // at different samples, so each lane is tested.
                        if (to[lane] == storage.start[line])
                            store[storage.start[line] + storage.size[line]] = values[line];
                    }
            }

            // The output sums the lines in their order, as the pair path does.
            double sum = 0.0;
            for (int line = 0; line < (int) lines; ++line)
                sum += products[line % vectors][line / vectors];

            smoother = 0.82 * sum + 0.18 * smoother;
            out[m] = (float) (0.45 * smoother);
        }
    }
}

#else

bool wideNetworkAvailable() noexcept
{
    // Without the wide path built in, this branch defines no renderNetworkWide, and the answer
    // tells callers to use another path.
    return false;
}

#endif
