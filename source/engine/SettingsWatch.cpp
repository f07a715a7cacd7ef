/*
 * Decides when changed settings call for a new render. Each update checks a single sum to see
 * whether the values moved since the last call, which restarts the rest, and compares three groups
 * with the values last taken as applied. Until the rest is over the groups stay as they were, so a
 * change stays noticed, and one undone in the meantime asks for nothing.
 */
#include "SettingsWatch.h"

// Floating-point fields compare unequal when they differ in any way, NaN included.
bool SettingsWatch::Reverb::operator== (const Reverb& o) const noexcept
{
    return reverbType == o.reverbType && preDelaySec == o.preDelaySec && decaySec == o.decaySec && tone == o.tone;
}

bool SettingsWatch::Shape::operator== (const Shape& o) const noexcept
{
    return swellLengthSec == o.swellLengthSec && sensitivity == o.sensitivity && gapSec == o.gapSec
           && fadeShape == o.fadeShape && offsetSec == o.offsetSec && bodySec == o.bodySec;
}

bool SettingsWatch::Filters::operator== (const Filters& o) const noexcept
{
    return lowCutOn == o.lowCutOn && lowCutHz == o.lowCutHz && lowCutSlope == o.lowCutSlope
           && highCutOn == o.highCutOn && highCutHz == o.highCutHz && highCutSlope == o.highCutSlope;
}

SettingsWatch::Reverb SettingsWatch::reverbOf (const SwellSettings& s) noexcept
{
    return { s.reverbType.load(), s.preDelaySec.load(), s.decaySec.load(), s.tone.load() };
}

// The values fill the struct by position, so their order must stay that of its fields: fadeShape
// comes between gapSec and offsetSec.
SettingsWatch::Shape SettingsWatch::shapeOf (const SwellSettings& s) noexcept
{
    return { s.swellLengthSec.load(), s.sensitivity.load(), s.gapSec.load(),
             s.fadeShape.load(),      s.offsetSec.load(),   s.bodySec.load() };
}

SettingsWatch::Filters SettingsWatch::filtersOf (const SwellSettings& s) noexcept
{
    return { s.lowCutOn.load(),  s.lowCutHz.load(),  s.lowCutSlope.load(),
             s.highCutOn.load(), s.highCutHz.load(), s.highCutSlope.load() };
}

// Serves only to be compared with an earlier sum; for instance, fadeShape going from 1 to 2 moves
// it by 101.
double SettingsWatch::signatureOf (const SwellSettings& s) noexcept
{
    double signature = s.preDelaySec.load() * 7.0;
    signature += s.reverbType.load();
    signature += s.decaySec.load() * 13.0;
    signature += s.tone.load() * 17.0;
    signature += s.swellLengthSec.load() * 0.001;
    signature += s.sensitivity.load() * 0.01;
    signature += s.gapSec.load() * 0.003;
    signature += s.fadeShape.load() * 101.0;
    signature += s.offsetSec.load() * 0.005;
    signature += s.bodySec.load() * 0.002;
    signature += s.lowCutOn.load() ? 311.0 : 0.0;
    signature += s.lowCutHz.load() * 0.0001;
    signature += s.lowCutSlope.load() * 223.0;
    signature += s.highCutOn.load() ? 317.0 : 0.0;
    signature += s.highCutHz.load() * 0.00001;
    signature += s.highCutSlope.load() * 229.0;
    return signature;
}

bool SettingsWatch::update (const SwellSettings& settings, uint32_t nowMs, bool hasTake) noexcept
{
    const auto currentReverb = reverbOf (settings);
    const auto currentShape = shapeOf (settings);
    const auto currentFilters = filtersOf (settings);
    const bool reverbChanged = ! (currentReverb == reverb);
    const bool shapeChanged = ! (currentShape == shape);
    const bool filtersChanged = ! (currentFilters == filters);

    const double signature = signatureOf (settings);
    if (signature != settingsSignature)
    {
        settingsSignature = signature;
        signatureTimeMs = nowMs;
    }

    // Unsigned subtraction survives the clock's wrap: from 4294967290 to 104 is 110 ms, which is
    // enough.
    if (uint32_t (nowMs - signatureTimeMs) < restMs)
        return false;

    if (reverbChanged)
        reverb = currentReverb;
    if (shapeChanged)
        shape = currentShape;
    if (filtersChanged)
        filters = currentFilters;

    // Without a take the groups above are updated all the same, so a take arriving later does not
    // bring up the old change.
    return (reverbChanged || shapeChanged || filtersChanged) && hasTake;
}

void SettingsWatch::applyReverbGroup (const SwellSettings& settings) noexcept
{
    reverb = reverbOf (settings);
}

// An offline render can run before the rest is over; taking its values here keeps update from
// asking for the same render afterwards. The rest period itself is left running.
void SettingsWatch::markApplied (const SwellSettings& settings) noexcept
{
    reverb = reverbOf (settings);
    shape = shapeOf (settings);
    filters = filtersOf (settings);
}
