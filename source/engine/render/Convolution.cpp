/*
 * Convolves by multiplying real-FFT spectra, either two whole sequences in one call or just the
 * samples that follow a signal. The one-shot function takes buffers for the call alone, while
 * TailConvolver looks up a plan by size, transforms the impulse if its kept spectrum no longer
 * matches, then transforms the signal, multiplies and inverts. Its plans, work buffers and impulse
 * spectra stay in the object between calls, so one object must not serve two threads at once.
 * Planning ahead is optional, since a convolution makes what it lacks.
 */
#include "Convolution.h"

#include <algorithm>
#include <cstring>

namespace
{
int nextPowerOfTwo (int64_t atLeast) noexcept
{
    // Counts in 64 bits so that doubling past a large request does not overflow an int inside the
    // loop; the result must still fit one. Two is the smallest size given, even for 0 or 1.
    int64_t size = 2;

    while (size < atLeast)
        size *= 2;

    return (int) size;
}

// The smallest size of 2^a, 5 * 2^a or 25 * 2^a that holds atLeast: the planner's transforms of
// these sizes take about the time of a power of two, and the sizes lie at most 1.28 times apart
// where powers of two lie twice apart.
int smoothSizeFor (int64_t atLeast) noexcept
{
    int64_t best = nextPowerOfTwo (atLeast);
    for (int64_t factor : { 5, 25 })
    {
        // Starting at twice the factor keeps the size even. For 130 the candidates are 256, 160
        // and 200, so 160 wins.
        int64_t size = 2 * factor;
        while (size < atLeast)
            size *= 2;
        best = std::min (best, size);
    }
    return (int) best;
}

// Complex products of interleaved float pairs, formed as the complex product of two floats;
// written out so the compiler vectorises it.
void multiplyInto (float* product, const float* other, int bins) noexcept
{
    for (int bin = 0; bin < bins; ++bin)
    {
        // Both parts are read before either is written, as product is also the first factor: (1 +
        // 2i)(3 + 4i) leaves -5 + 10i.
        const float pr = product[2 * bin], pi = product[2 * bin + 1];
        const float qr = other[2 * bin], qi = other[2 * bin + 1];
        product[2 * bin] = pr * qr - pi * qi;
        product[2 * bin + 1] = pr * qi + pi * qr;
    }
}

// Copies length samples and zeroes the rest of a transform of fftSize.
void loadPadded (float* destination, int fftSize, const float* source, int length) noexcept
{
    std::memcpy (destination, source, sizeof (float) * (size_t) length);
    std::fill (destination + length, destination + fftSize, 0.0f);
}

size_t floatsFor (int fftSize) noexcept
{
    return 2 * (size_t) (fftSize / 2 + 1);
}
} // namespace

std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.empty() || b.empty())
        return {};

    const size_t resultLength = a.size() + b.size() - 1;
    // Room for the full linear result keeps the circular product from wrapping: 3 and 4 values
    // give 6, in a transform of 8.
    const int fftSize = nextPowerOfTwo ((int64_t) resultLength);
    const auto shared = RealFft::shared (fftSize);
    const auto& fft = *shared;
    auto time = RealFft::allocateReal ((size_t) fftSize);
    auto first = RealFft::allocateReal (floatsFor (fftSize));
    auto second = RealFft::allocateReal (floatsFor (fftSize));

    loadPadded (time.get(), fftSize, a.data(), (int) a.size());
    fft.forward (time.get(), first.get());
    loadPadded (time.get(), fftSize, b.data(), (int) b.size());
    fft.forward (time.get(), second.get());
    multiplyInto (first.get(), second.get(), fft.bins());
    fft.inverse (first.get(), time.get());

    const float scale = 1.0f / (float) fftSize;
    std::vector<float> result (resultLength);

    for (size_t i = 0; i < resultLength; ++i)
        result[i] = time[i] * scale;

    return result;
}

int TailConvolver::transformSizeFor (int signalLength, int impulseLength, int count) noexcept
{
    // With a signal of 4, an impulse of 10 and a count of 3, wanted and used are both 7 and the
    // size is 8. The full product of 4 and 7 samples has 10 values, so values 8 and 9 wrap to 0
    // and 1, clear of the kept 4 to 6.
    const int64_t wanted = (int64_t) signalLength + count;
    const int64_t used = std::min ((int64_t) impulseLength, wanted);
    return smoothSizeFor (std::max (wanted, used - 1));
}

// Finds or makes the entry for fftSize and moves it to the front. Use the reference only until the
// next call, which may shift or drop entries.
TailConvolver::Transform& TailConvolver::transformOfSize (int fftSize)
{
    for (size_t i = 0; i < transforms.size(); ++i)
    {
        if (transforms[i].fft->size() == fftSize)
        {
            std::rotate (transforms.begin(), transforms.begin() + (long) i, transforms.begin() + (long) i + 1);
            return transforms.front();
        }
    }

    Transform made;
    made.fft = RealFft::shared (fftSize);

    // The last entry is the least recently used; its work buffers go with it.
    if (transforms.size() >= maxTransforms)
        transforms.pop_back();

    transforms.insert (transforms.begin(), std::move (made));
    return transforms.front();
}

void TailConvolver::planFor (int signalLength, int impulseLength, int count)
{
    if (signalLength <= 0 || impulseLength <= 0 || count <= 0)
        return;
    const auto& fft = *transformOfSize (transformSizeFor (signalLength, impulseLength, count)).fft;
    // One run on silence, so that the first render does not page the transform's code and tables in.
    auto time = RealFft::allocateReal ((size_t) fft.size());
    // The trial run has buffers of its own, freed on return, so planning leaves the entry's work
    // buffers unallocated.
    auto spectrum = RealFft::allocateReal (floatsFor (fft.size()));
    std::fill (time.get(), time.get() + fft.size(), 0.0f);
    fft.forward (time.get(), spectrum.get());
    fft.inverse (spectrum.get(), time.get());
}

void TailConvolver::releaseWorkBuffers() noexcept
{
    for (auto& transform : transforms)
    {
        transform.time.reset();
        transform.spectrum.reset();
    }
}

void TailConvolver::convolveTail (const float* signal, int signalLength, const float* impulse, int impulseLength,
                                  uint64_t impulseKey, int impulseChannel, int count, float* out)
{
    if (count <= 0)
        return;

    if (signalLength <= 0 || impulseLength <= 0)
    {
        std::fill (out, out + count, 0.0f);
        return;
    }

    const int usedLength = (int) std::min ((int64_t) impulseLength, (int64_t) signalLength + count);
    const int fftSize = transformSizeFor (signalLength, impulseLength, count);
    auto& transform = transformOfSize (fftSize);
    const auto& fft = *transform.fft;

    if (transform.time == nullptr || transform.spectrum == nullptr)
    {
        transform.time = RealFft::allocateReal ((size_t) fftSize);
        transform.spectrum = RealFft::allocateReal (floatsFor (fftSize));
    }

    float* time = transform.time.get();
    float* spectrum = transform.spectrum.get();

    if ((int) spectra.size() <= impulseChannel)
        spectra.resize ((size_t) impulseChannel + 1);

    auto& kept = spectra[(size_t) impulseChannel];

    if (impulseKey == 0 || kept.key != impulseKey || kept.usedLength != usedLength || kept.fftSize != fftSize)
    {
        // Key 0 marks the entry as unfilled while it is rewritten: if an allocation throws, a
        // later call cannot take it for a match.
        kept.key = 0;

        if (kept.fftSize != fftSize || kept.bins == nullptr)
        {
            // Freed before the new buffer is allocated, so that the two are not held together.
            kept.bins.reset();
            kept.bins = RealFft::allocateReal (floatsFor (fftSize));
            kept.fftSize = fftSize;
        }

        loadPadded (time, fftSize, impulse, usedLength);
        fft.forward (time, kept.bins.get());
        kept.key = impulseKey;
        kept.usedLength = usedLength;
    }

    // The impulse step above also loads time, so the signal can go in only after it.
    loadPadded (time, fftSize, signal, signalLength);
    fft.forward (time, spectrum);
    multiplyInto (spectrum, kept.bins.get(), fft.bins());
    fft.inverse (spectrum, time);

    const float scale = 1.0f / (float) fftSize;

    for (int j = 0; j < count; ++j)
        out[j] = time[signalLength + j] * scale;
}

void TailConvolver::reset()
{
    spectra.clear();
    releaseWorkBuffers();
}

// Counts the float buffers alone; the memory of the FFTW plans is not included.
size_t TailConvolver::bytesHeld() const noexcept
{
    size_t bytes = 0;

    for (const auto& spectrum : spectra)
        if (spectrum.bins != nullptr)
            bytes += sizeof (float) * floatsFor (spectrum.fftSize);

    for (const auto& transform : transforms)
        if (transform.time != nullptr)
            bytes += sizeof (float) * ((size_t) transform.fft->size() + floatsFor (transform.fft->size()));

    return bytes;
}
