#pragma once

#include "SwellSettings.h"

#include <cstdint>

// Notices when the settings a render depends on have changed and then rested for 110 ms.
class SettingsWatch
{
public:
    static constexpr uint32_t restMs = 110;

    // Audio thread, once per block while not recording. True when a render should be requested.
    bool update (const SwellSettings& settings, uint32_t nowMs, bool hasTake) noexcept;

    // Takes the current reverb values as applied (the impulse was just built from them).
    void applyReverbGroup (const SwellSettings& settings) noexcept;

    // Takes every current value as applied (a render was just made from them).
    void markApplied (const SwellSettings& settings) noexcept;

    // Restarts the rest period at nowMs (after the clock changed its time base).
    void restartRestAt (uint32_t nowMs) noexcept { signatureTimeMs = nowMs; }

    static double signatureOf (const SwellSettings& settings) noexcept;

private:
    struct Reverb
    {
        int reverbType = -1;
        double preDelaySec = -1.0, decaySec = -1.0, tone = -999.0;
        bool operator== (const Reverb& other) const noexcept;
    };
    struct Shape
    {
        double swellLengthSec = 1.0, sensitivity = 0.5, gapSec = -1.0;
        int fadeShape = 0;
        double offsetSec = 0.0, bodySec = -1.0;
        bool operator== (const Shape& other) const noexcept;
    };
    struct Filters
    {
        bool lowCutOn = false;
        double lowCutHz = -1.0;
        int lowCutSlope = -1;
        bool highCutOn = false;
        double highCutHz = -1.0;
        int highCutSlope = -1;
        bool operator== (const Filters& other) const noexcept;
    };

    static Reverb reverbOf (const SwellSettings& s) noexcept;
    static Shape shapeOf (const SwellSettings& s) noexcept;
    static Filters filtersOf (const SwellSettings& s) noexcept;

    Reverb reverb;
    Shape shape;
    Filters filters;
    double settingsSignature = -1e30;
    uint32_t signatureTimeMs = 0;
};
