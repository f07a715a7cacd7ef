#include "Convolution.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

std::vector<float> convolve (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.empty() || b.empty())
        return {};

    const size_t resultLength = a.size() + b.size() - 1;
    int order = 1;

    while (((size_t) 1 << order) < resultLength)
        ++order;

    const size_t fftSize = (size_t) 1 << order;

    // The real-only transforms work in place on 2 * size floats: size complex bins.
    std::vector<float> first (2 * fftSize, 0.0f);
    std::vector<float> second (2 * fftSize, 0.0f);
    std::copy (a.begin(), a.end(), first.begin());
    std::copy (b.begin(), b.end(), second.begin());

    juce::dsp::FFT fft (order);
    fft.performRealOnlyForwardTransform (first.data(), false);
    fft.performRealOnlyForwardTransform (second.data(), false);

    for (size_t bin = 0; bin < fftSize; ++bin)
    {
        const float firstReal = first[2 * bin];
        const float firstImaginary = first[2 * bin + 1];
        const float secondReal = second[2 * bin];
        const float secondImaginary = second[2 * bin + 1];
        first[2 * bin] = firstReal * secondReal - firstImaginary * secondImaginary;
        first[2 * bin + 1] = firstReal * secondImaginary + firstImaginary * secondReal;
    }

    fft.performRealOnlyInverseTransform (first.data());
    first.resize (resultLength);
    return first;
}
