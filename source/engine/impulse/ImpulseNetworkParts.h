#pragma once

// What the network's fast paths share: the same constants, weights, LFO phases and diffuser, so
// that each path computes every channel with the same double-precision arithmetic.
#include "ImpulseGenerator.h"

#include <array>
#include <vector>

namespace impulseNetwork
{
inline constexpr size_t lines = (size_t) numNetworkLines;
// Samples between LFO phases taken afresh from the sine; in between, each line's sine and cosine
// turn by its phase increment, which keeps the read positions within 1e-12 samples of sin (phase).
inline constexpr int resyncInterval = 1024;

// Channel 0 favours the long lines, every other channel the short ones; odd lines count negative.
inline double outputWeight (int channel, int line)
{
    const bool longLine = line < 8;
    return ((line % 2 == 0) ? 1.0 : -1.0) * ((channel == 0) == longLine ? 0.85 : 0.3);
}

inline double lfoStartPhase (int channel, int line)
{
    return 0.37 * line + (channel != 0 ? 1.7 : 0.0);
}

// The six diffusing allpasses in series; the same for every channel.
struct Diffuser
{
    explicit Diffuser (const ImpulseNetworkLayout& layout)
    {
        for (size_t j = 0; j < (size_t) numDiffusers; ++j)
            buffers[j].assign ((size_t) (layout.allpassLength[j] + 1), 0.0f);
    }

    double process (double x, double diffusion) noexcept
    {
        for (size_t j = 0; j < (size_t) numDiffusers; ++j)
        {
            auto& buffer = buffers[j];
            auto& index = indices[j];
            const double y = (double) buffer[(size_t) index] - diffusion * x;
            buffer[(size_t) index] = (float) (y * diffusion + x);

            if (++index == (int) buffer.size())
                index = 0;

            x = y;
        }

        return x;
    }

    // Silent for good: with no input, zero buffers only ever give zeros.
    bool isSilent() const noexcept
    {
        for (const auto& buffer : buffers)
            for (auto sample : buffer)
                if (sample != 0.0f)
                    return false;

        return true;
    }

    std::array<std::vector<float>, numDiffusers> buffers;
    std::array<int, numDiffusers> indices {};
};

// The lines' storage: all lines in one block of floats, each line followed by a copy of its first
// position so an interpolated read never wraps. A position holds one float per channel the path
// runs at once.
struct LineStorage
{
    LineStorage (const ImpulseNetworkLayout& layout, int lineHeadroom, int channelsAtOnce)
    {
        int total = 0;
        for (size_t k = 0; k < lines; ++k)
        {
            start[k] = total;
            delay[k] = layout.lineLength[k];
            size[k] = layout.lineLength[k] + lineHeadroom;
            total += size[k] + 1;
        }
        samples.assign ((size_t) channelsAtOnce * (size_t) total, 0.0f);
    }

    alignas (32) int start[lines], size[lines], delay[lines];
    std::vector<float> samples;
};

} // namespace impulseNetwork
