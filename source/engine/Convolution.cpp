/*
 * Convolves by multiplying spectra, either for a whole result or for just the part that follows
 * the signal. Both routes pad their inputs with zeros to a power-of-two size, transform them,
 * multiply bin by bin, transform back and divide by the size. The tail route also keeps one
 * impulse spectrum per channel and one transform between calls, so repeated calls with the same
 * impulse and lengths transform only the signal.
 */
#include "Convolution.h"

#include <algorithm>
#include <cstring>

namespace
{
int nextPowerOfTwo (int64_t atLeast) noexcept
{
    // Starts at 2, so requests of 0 or 1 also give 2; 5 gives 8 and 8 stays 8.
    int64_t size = 2;

    while (size < atLeast)
        size *= 2;

    return (int) size;
}

void multiplyInto (std::complex<float>* product, const std::complex<float>* other, int bins) noexcept
{
    // Written out so the compiler vectorises it; the real and imaginary parts are formed
    // exactly as a complex product of two floats.
    auto* p = reinterpret_cast<float*> (product);
    const auto* q = reinterpret_cast<const float*> (other);

    for (int bin = 0; bin < bins; ++bin)
    {
        const float pr = p[2 * bin], pi = p[2 * bin + 1];
        const float qr = q[2 * bin], qi = q[2 * bin + 1];
        p[2 * bin] = pr * qr - pi * qi;
        p[2 * bin + 1] = pr * qi + pi * qr;
    }
}

// Needs length <= fftSize. Clearing the rest matters because the buffer is reused and still holds
// earlier values.
void loadPadded (float* destination, int fftSize, const float* source, int length) noexcept
{
    std::memcpy (destination, source, sizeof (float) * (size_t) length);
    std::fill (destination + length, destination + fftSize, 0.0f);
}
} // namespace

std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.empty() || b.empty())
        return {};

    const size_t resultLength = a.size() + b.size() - 1;
    // Room for the whole result keeps the cyclic product from wrapping: 3 and 4 samples give 6
    // values in a transform of 8.
    const int fftSize = nextPowerOfTwo ((int64_t) resultLength);
    RealFft fft (fftSize);
    auto time = RealFft::allocateReal ((size_t) fftSize);
    auto first = RealFft::allocateComplex ((size_t) fft.bins());
    auto second = RealFft::allocateComplex ((size_t) fft.bins());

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

// Wrapped values may land only below signalLength, where nothing is read. With signal 1000, count
// 3000 and impulse 10000, 4000 impulse samples are used and the size is 4096; the product's 4999
// values wrap onto 0 to 902, leaving 1000 to 3999 intact.
int TailConvolver::transformSizeFor (int signalLength, int impulseLength, int count) noexcept
{
    const int64_t wanted = (int64_t) signalLength + count;
    const int64_t used = std::min ((int64_t) impulseLength, wanted);
    return nextPowerOfTwo (std::max (wanted, used - 1));
}

const RealFft& TailConvolver::transformOfSize (int fftSize)
{
    if (fft == nullptr || fft->size() != fftSize)
    {
        // Freed first so that two transforms are never held at once.
        fft.reset();
        fft = std::make_unique<RealFft> (fftSize);
    }

    return *fft;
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

    // The last output is at index signalLength + count - 1, so later impulse samples cannot reach
    // it.
    const int usedLength = (int) std::min ((int64_t) impulseLength, (int64_t) signalLength + count);
    const int fftSize = transformSizeFor (signalLength, impulseLength, count);
    const auto& transform = transformOfSize (fftSize);
    const int bins = transform.bins();

    if ((int) spectra.size() <= impulseChannel)
        spectra.resize ((size_t) impulseChannel + 1);

    auto time = RealFft::allocateReal ((size_t) fftSize);
    auto& kept = spectra[(size_t) impulseChannel];

    // Key 0 is never matched, so such an impulse is transformed on each call. Any other key must
    // change when the impulse's samples do, since the samples themselves are not compared.
    if (impulseKey == 0 || kept.key != impulseKey || kept.usedLength != usedLength || kept.fftSize != fftSize)
    {
        // Stays 0 until the new spectrum is complete, so an allocation that throws cannot leave a
        // stale match.
        kept.key = 0;
        kept.bins = RealFft::allocateComplex ((size_t) bins);
        loadPadded (time.get(), fftSize, impulse, usedLength);
        transform.forward (time.get(), kept.bins.get());
        kept.key = impulseKey;
        kept.usedLength = usedLength;
        kept.fftSize = fftSize;
    }

    auto product = RealFft::allocateComplex ((size_t) bins);
    loadPadded (time.get(), fftSize, signal, signalLength);
    transform.forward (time.get(), product.get());
    multiplyInto (product.get(), kept.bins.get(), bins);
    transform.inverse (product.get(), time.get());

    const float scale = 1.0f / (float) fftSize;

    for (int j = 0; j < count; ++j)
        out[j] = time[(size_t) (signalLength + j)] * scale;
}

void TailConvolver::reset()
{
    spectra.clear();
    fft.reset();
}

size_t TailConvolver::bytesHeld() const noexcept
{
    size_t bytes = 0;

    for (const auto& spectrum : spectra)
        if (spectrum.bins != nullptr)
            bytes += sizeof (std::complex<float>) * (size_t) (spectrum.fftSize / 2 + 1);

    return bytes;
}
