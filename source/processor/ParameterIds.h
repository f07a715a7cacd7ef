/*
 * Gives each parameter's ID one named constant, which the rows of parameterTable join to its name,
 * range and default. The text is the lasting key: changing it cuts existing states and automation
 * off from the parameter, while renaming the constant does not.
 */
#pragma once

// Parameter IDs as hosts, saved states and presets know them.
namespace ParameterIds
{
    inline constexpr auto sensitivity = "sensitivity";
    inline constexpr auto swellMs = "swellMs";
    inline constexpr auto swellSync = "swellSync";
    inline constexpr auto swellNote = "swellNote";
    inline constexpr auto reverbType = "reverbType";
    inline constexpr auto preDelayMs = "preDelayMs";
    inline constexpr auto decaySec = "decaySec";
    inline constexpr auto reverbTone = "reverbTone";
    // Some IDs differ from the name shown to users: this one is listed as "Body", offsetMs as
    // "Start".
    inline constexpr auto srcMs = "srcMs";
    inline constexpr auto lowCutOn = "lowCutOn";
    inline constexpr auto lowCutHz = "lowCutHz";
    inline constexpr auto lowCutSlope = "lowCutSlope";
    inline constexpr auto highCutOn = "highCutOn";
    inline constexpr auto highCutHz = "highCutHz";
    inline constexpr auto highCutSlope = "highCutSlope";
    inline constexpr auto gapMs = "gapMs";
    inline constexpr auto fadeShape = "fadeShape";
    inline constexpr auto offsetMs = "offsetMs";
    inline constexpr auto mode = "mode";
    inline constexpr auto swellGainDb = "swellGainDb";
} // namespace ParameterIds
