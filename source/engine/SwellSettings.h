#pragma once

#include <atomic>

// The clamped, unit-converted parameter values. The engine owns them and lets one writer in at a time:
// the audio callback at the start of each block, or the message thread between two blocks when it
// prepares or restores (SwellEngine::writeSettings). The render worker and the window read single
// fields, so a reader may see fields of two successive writes; a render copies them once
// (RenderSettings) and works from that copy.
// Every setting a render reads, once: its type, name and value before the host's first.
#define VESPERINE_RENDER_SETTINGS(SETTING) \
    SETTING (double, swellLengthSec, 1.0)  \
    SETTING (double, sensitivity, 0.5)     \
    SETTING (double, bodySec, 1.2)         \
    SETTING (int, reverbType, 0)           \
    SETTING (double, preDelaySec, 0.0)     \
    SETTING (double, decaySec, 1.5)        \
    SETTING (double, tone, 0.0)            \
    SETTING (bool, lowCutOn, false)        \
    SETTING (double, lowCutHz, 100.0)      \
    SETTING (int, lowCutSlope, 1)          \
    SETTING (bool, highCutOn, false)       \
    SETTING (double, highCutHz, 10000.0)   \
    SETTING (int, highCutSlope, 1)         \
    SETTING (double, gapSec, 0.0)          \
    SETTING (int, fadeShape, 0)            \
    SETTING (double, offsetSec, 0.0)

// The longest Body the settings hold: what a capture of one phrase may keep after its word depends on it.
inline constexpr double longestBodySeconds = 4.0;

struct SwellSettings
{
#define VESPERINE_ATOMIC_SETTING(type, name, initial) std::atomic<type> name { initial };
    VESPERINE_RENDER_SETTINGS (VESPERINE_ATOMIC_SETTING)
#undef VESPERINE_ATOMIC_SETTING

    // Mode and Level: playback and the exports read them, a render does not.
    std::atomic<int> mode { 0 };
    std::atomic<float> swellGain { 1.0f };
};

// A plain copy of the settings that one render works from, so every stage sees
// the values of one moment and can be tested without atomics.
struct RenderSettings
{
#define VESPERINE_PLAIN_SETTING(type, name, initial) type name = initial;
    VESPERINE_RENDER_SETTINGS (VESPERINE_PLAIN_SETTING)
#undef VESPERINE_PLAIN_SETTING

    static RenderSettings from (const SwellSettings& s)
    {
        RenderSettings r;
#define VESPERINE_LOAD_SETTING(type, name, initial) r.name = s.name.load();
        VESPERINE_RENDER_SETTINGS (VESPERINE_LOAD_SETTING)
#undef VESPERINE_LOAD_SETTING
        return r;
    }

    bool operator== (const RenderSettings& other) const noexcept
    {
#define VESPERINE_SAME_SETTING(type, name, initial) &&name == other.name
        return true VESPERINE_RENDER_SETTINGS (VESPERINE_SAME_SETTING);
#undef VESPERINE_SAME_SETTING
    }
    bool operator!= (const RenderSettings& other) const noexcept { return ! (*this == other); }
};
