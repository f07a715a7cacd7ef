#pragma once

#include <complex>
#include <cstddef>
#include <memory>

// A real-to-complex transform pair of one power-of-two size on FFTW's single-precision
// planner. Plans are made once in the constructor (never on the audio thread); the
// transforms themselves may then run on any thread, on buffers from allocate().
class RealFft
{
public:
    explicit RealFft (int fftSize);
    ~RealFft();

    // The transform pair of fftSize, planned once and shared by every render context in the process
    // while any of them holds it: FFTW runs one plan on several threads at once, each with arrays of
    // its own. Planning a large size costs more than a render's convolution, so nothing plans twice.
    static std::shared_ptr<const RealFft> shared (int fftSize);

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const noexcept { return n; }
    int bins() const noexcept { return n / 2 + 1; }

    // Out of place (in-place transforms of these sizes take FFTW's slower transposing paths).
    // time: size() samples, used as scratch. spectrum: bins() interleaved complex values out.
    void forward (float* time, float* spectrum) const noexcept;

    // spectrum: bins() complex values in, used as scratch. time: size() samples out, not scaled by 1 / size().
    void inverse (float* spectrum, float* time) const noexcept;

    // FFTW-aligned storage for the transforms.
    struct Free
    {
        void operator() (void* p) const noexcept;
    };
    using RealBuffer = std::unique_ptr<float[], Free>;
    using ComplexBuffer = std::unique_ptr<std::complex<float>[], Free>;
    static RealBuffer allocateReal (size_t count);
    static ComplexBuffer allocateComplex (size_t count);

private:
    int n;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
