/*
 * Builds a forward and an inverse FFTW plan for one size and runs them on buffers the caller
 * passes in. Work that touches FFTW's planner, making and destroying plans, goes through one
 * process-wide mutex, while the transforms take no lock. shared() keeps weak references by size,
 * so a plan pair lives as long as some caller holds it and is planned again after that.
 */
#include "RealFft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>

namespace
{
// FFTW's planner is not thread-safe; several engine instances may plan at once.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

RealFft::RealFft (int fftSize)
    : n (fftSize)
{
    // These arrays serve planning only and are freed when the constructor returns. Later
    // transforms run on other arrays, which FFTW allows if they are aligned like these.
    auto time = allocateReal ((size_t) n);
    // Two floats per bin: a size of 8 has 5 bins and so takes 10 floats.
    auto bins = allocateReal (2 * (size_t) this->bins());
    auto* spectrum = reinterpret_cast<fftwf_complex*> (bins.get());

    const std::lock_guard<std::mutex> lock (plannerMutex());
    // Estimated plans: measuring would cost seconds, far more than it saves.
    forwardPlan = fftwf_plan_dft_r2c_1d (n, time.get(), spectrum, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    inversePlan = fftwf_plan_dft_c2r_1d (n, spectrum, time.get(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);

    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

std::shared_ptr<const RealFft> RealFft::shared (int fftSize)
{
    // Planning takes the planner's mutex inside; this one is only ever taken first.
    static std::mutex cacheMutex;
    static std::map<int, std::weak_ptr<const RealFft>> planned;

    const std::lock_guard<std::mutex> lock (cacheMutex);
    // A new size gets an empty slot here, and an expired one fails lock() the same way, so both
    // are planned below.
    auto& slot = planned[fftSize];
    if (auto kept = slot.lock())
        return kept;
    auto made = std::make_shared<const RealFft> (fftSize);
    slot = made;
    return made;
}

RealFft::~RealFft()
{
    // Destroying a plan changes planner state too, so it needs the same lock as planning.
    const std::lock_guard<std::mutex> lock (plannerMutex());

    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));

    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void RealFft::forward (float* time, float* spectrum) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), time, reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrum), time);
}

void RealFft::Free::operator() (void* p) const noexcept
{
    fftwf_free (p);
}

RealFft::RealBuffer RealFft::allocateReal (size_t count)
{
    auto* p = fftwf_alloc_real (count);

    if (p == nullptr)
        throw std::bad_alloc();

    return RealBuffer (p);
}

RealFft::ComplexBuffer RealFft::allocateComplex (size_t count)
{
    auto* p = fftwf_alloc_complex (count);

    if (p == nullptr)
        throw std::bad_alloc();

    return ComplexBuffer (reinterpret_cast<std::complex<float>*> (p));
}
