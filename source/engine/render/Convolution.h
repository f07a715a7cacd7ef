#pragma once

#include "RealFft.h"

#include <cstdint>
#include <memory>
#include <vector>

// Linear convolution of two sequences through one real FFT of the smallest power-of-two
// size that holds the result. Returns a.size() + b.size() - 1 values (none when
// either input is empty).
std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b);

// Convolves signals with the channels of one impulse and keeps only the values that follow
// the signal: out[j] = (signal * impulse)[signalLength + j], j = 0..count-1. Only the first
// signalLength + count impulse samples reach those values, and the transform needs to hold
// just max (signalLength + count, impulse samples used - 1) values, as the wrapped-around
// part of a shorter circular convolution lands before signalLength.
//
// Plans are kept for the last two sizes used (work buffers until releaseWorkBuffers), and the
// impulse's spectrum per channel while its key, the part of it that is used and the transform
// size are unchanged; key 0 is never reused. Render thread only.
class TailConvolver
{
public:
    void convolveTail (const float* signal, int signalLength, const float* impulse, int impulseLength,
                       uint64_t impulseKey, int impulseChannel, int count, float* out);

    // Gives back the work buffers, which only a convolution needs; the plans and the impulse's
    // spectra stay.
    void releaseWorkBuffers() noexcept;

    // Drops the kept spectra and the work buffers; the plans, which depend on sizes alone, stay.
    void reset();

    size_t bytesHeld() const noexcept;

    static int transformSizeFor (int signalLength, int impulseLength, int count) noexcept;

    // Plans the transform a convolution of these lengths takes, before the first one needs it.
    void planFor (int signalLength, int impulseLength, int count);

private:
    struct Transform
    {
        std::shared_ptr<const RealFft> fft;
        RealFft::RealBuffer time;     // size floats
        RealFft::RealBuffer spectrum; // 2 * bins floats
    };

    struct ImpulseSpectrum
    {
        uint64_t key = 0;
        int usedLength = 0;
        int fftSize = 0;
        RealFft::RealBuffer bins; // 2 * bins floats
    };

    Transform& transformOfSize (int fftSize);

    static constexpr size_t maxTransforms = 2;
    std::vector<Transform> transforms; // most recently used first
    std::vector<ImpulseSpectrum> spectra;
};
