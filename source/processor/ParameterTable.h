/*
 * Holds one constant table that ties each parameter's ID, name, range and default to its field in
 * RawParameterValues. Code can loop over the rows and reach the fields through the member pointer,
 * without naming a parameter. A new parameter needs an ID, a field, a row and a larger array size;
 * a field without a row would stay uninitialised, because the constructor sets just the fields
 * that rows point to.
 */
#pragma once

#include "ParameterIds.h"

#include <array>

// Raw parameter values as the host's parameter objects hold them: real values for floats, the index
// for choices, 0 or 1 for switches. One made by default holds every parameter's default.
struct RawParameterValues
{
    float sensitivity, swellMs, swellSync, swellNote, reverbType, preDelayMs, decaySec, reverbTone, srcMs, lowCutOn,
        lowCutHz, lowCutSlope, highCutOn, highCutHz, highCutSlope, gapMs, fadeShape, offsetMs, mode, swellGainDb;

    // Defined below the table, because it reads the defaults from the rows, while the rows need
    // this struct complete to point at its fields.
    RawParameterValues() noexcept;
};

enum class ParameterKind
{
    real,
    choice,
    toggle
};

// Everything the plug-in declares about one parameter. The host's parameters, the raw values the
// audio callback reads, the tools' --set and --help and the state's and presets' reading all come
// from these rows.
struct ParameterRow
{
    const char* id;
    const char* name;
    // Decides which later members count: makeParameter reads the range and label for real rows and
    // the texts for choice rows.
    ParameterKind kind;
    float defaultValue; // the real value, a choice's index, or 0 / 1
    // The field this row fills, used as values.*raw, so the order of the fields need not match the
    // order of the rows.
    float RawParameterValues::*raw;
    // A skew below 1 gives the low end more of the control's travel. For "Length" (50 to 12000,
    // skew 0.5) the middle position is 50 + 11950 × 0.25, near 3038 ms, instead of 6025.
    float start = 0.0f, end = 1.0f, step = 1.0f, skew = 1.0f; // a real value's range
    const char* label = "";
    // Texts by index, with null in the unused places; a longer list needs a larger array here and
    // in the choice helper.
    std::array<const char*, 6> choices {};
};

namespace parameterRows
{
constexpr ParameterRow real (const char* id, const char* name, float start, float end, float step, float skew,
                             float defaultValue, const char* label, float RawParameterValues::*raw)
{
    return { id, name, ParameterKind::real, defaultValue, raw, start, end, step, skew, label, {} };
}

// A choice's value is its index, so putting a new text before existing ones changes what an
// already stored value selects.
constexpr ParameterRow choice (const char* id, const char* name, std::array<const char*, 6> choices, int defaultIndex,
                               float RawParameterValues::*raw)
{
    return { id, name, ParameterKind::choice, (float) defaultIndex, raw, 0.0f, 1.0f, 1.0f, 1.0f, "", choices };
}

// Stores the switch as 0 or 1, which makeParameter turns back into a bool by comparing with 0.5.
constexpr ParameterRow toggle (const char* id, const char* name, bool defaultValue, float RawParameterValues::*raw)
{
    return { id, name, ParameterKind::toggle, defaultValue ? 1.0f : 0.0f, raw, 0.0f, 1.0f, 1.0f, 1.0f, "", {} };
}

// Shared by both cut filters, whose default index 1 selects "12 dB/Oct".
constexpr std::array<const char*, 6> slopes { "6 dB/Oct", "12 dB/Oct", "18 dB/Oct" };
} // namespace parameterRows

// In the order hosts list them.
inline constexpr std::array<ParameterRow, 20> parameterTable { {
    // clang-format off
    parameterRows::real (ParameterIds::sensitivity, "Sensitivity", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%", &RawParameterValues::sensitivity),
    parameterRows::real (ParameterIds::swellMs, "Length", 50.0f, 12000.0f, 1.0f, 0.5f, 1500.0f, "ms", &RawParameterValues::swellMs),
    parameterRows::choice (ParameterIds::swellSync, "Swell Sync", { "ms", "Beat" }, 0, &RawParameterValues::swellSync),
    parameterRows::choice (ParameterIds::swellNote, "Swell Note", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 2, &RawParameterValues::swellNote),
    parameterRows::choice (ParameterIds::reverbType, "Reverb Type", { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" }, 0, &RawParameterValues::reverbType),
    parameterRows::real (ParameterIds::preDelayMs, "Pre-Delay", 0.0f, 200.0f, 1.0f, 1.0f, 0.0f, "ms", &RawParameterValues::preDelayMs),
    parameterRows::real (ParameterIds::decaySec, "Decay", 0.1f, 10.0f, 0.01f, 0.5f, 2.0f, "s", &RawParameterValues::decaySec),
    parameterRows::real (ParameterIds::reverbTone, "Tone", -100.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%", &RawParameterValues::reverbTone),
    parameterRows::real (ParameterIds::srcMs, "Body", 50.0f, 4000.0f, 1.0f, 0.5f, 1200.0f, "ms", &RawParameterValues::srcMs),
    parameterRows::toggle (ParameterIds::lowCutOn, "Low Cut", false, &RawParameterValues::lowCutOn),
    parameterRows::real (ParameterIds::lowCutHz, "Low Cut Freq.", 20.0f, 500.0f, 1.0f, 0.4f, 100.0f, "Hz", &RawParameterValues::lowCutHz),
    parameterRows::choice (ParameterIds::lowCutSlope, "Low Cut Slope", parameterRows::slopes, 1, &RawParameterValues::lowCutSlope),
    parameterRows::toggle (ParameterIds::highCutOn, "High Cut", false, &RawParameterValues::highCutOn),
    parameterRows::real (ParameterIds::highCutHz, "High Cut Freq.", 2000.0f, 20000.0f, 1.0f, 0.4f, 10000.0f, "Hz", &RawParameterValues::highCutHz),
    parameterRows::choice (ParameterIds::highCutSlope, "High Cut Slope", parameterRows::slopes, 1, &RawParameterValues::highCutSlope),
    parameterRows::real (ParameterIds::gapMs, "Gap", -500.0f, 200.0f, 1.0f, 1.0f, 0.0f, "ms", &RawParameterValues::gapMs),
    parameterRows::choice (ParameterIds::fadeShape, "Fade", { "Linear", "Exponential", "S-Curve" }, 0, &RawParameterValues::fadeShape),
    parameterRows::real (ParameterIds::offsetMs, "Start", -400.0f, 400.0f, 1.0f, 1.0f, 0.0f, "ms", &RawParameterValues::offsetMs),
    parameterRows::choice (ParameterIds::mode, "Mode", { "Swell + Word", "Swell Only" }, 0, &RawParameterValues::mode),
    parameterRows::real (ParameterIds::swellGainDb, "Level", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", &RawParameterValues::swellGainDb),
    // clang-format on
} };

inline RawParameterValues::RawParameterValues() noexcept
{
    for (const auto& row : parameterTable)
        this->*row.raw = row.defaultValue;
}
