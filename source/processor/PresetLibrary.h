#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// Named snapshots of the parameters, one XML file each in Documents/HALVORN/Vesperine/Presets.
// Every operation takes the Documents folder it works in; the default is the user's own.
// Preset files come from disk and may be foreign or damaged: reading them never throws, never
// touches the captured take and only ever sets known parameters to numbers inside their ranges.
namespace PresetLibrary
{
inline constexpr auto factoryMarkerName = ".factory_installed";
inline constexpr auto presetExtension = ".xml";
inline constexpr auto parameterTag = "PARAM";

// Files larger than this are no presets (a real one is a few kilobytes) and are never parsed.
inline constexpr juce::int64 maxPresetFileBytes = 64 * 1024;
// A listing stops after this many files, so a flooded folder cannot stall the window.
inline constexpr int maxListedPresets = 10000;

struct FactoryPreset
{
    const char* name;
    std::vector<std::pair<const char*, float>> values; // parameter ID and value in its own units
};

// The presets written on first run, in the order they are written.
const std::vector<FactoryPreset>& factoryPresets();

// The user's Documents folder, not created; an empty File when the system knows none.
juce::File documentsFolder();

// Empty Files when documents is empty.
juce::File presetFolder (const juce::File& documents = documentsFolder());
juce::File legacyPresetFolder (const juce::File& documents = documentsFolder());

// Runs in every processor constructor: copies older presets once and writes the factory set
// until the marker file exists.
void installFactoryPresets (juce::AudioProcessorValueTreeState& parameters,
                            const juce::File& documents = documentsFolder());

// Names of the "*.xml" files in the preset folder, in natural, case-insensitive order.
juce::StringArray listPresetNames (const juce::File& documents = documentsFolder());

// Writes the current parameter state to fileName + ".xml", replacing any such file.
bool savePreset (juce::AudioProcessorValueTreeState& parameters, const juce::String& fileName,
                 const juce::File& documents = documentsFolder());

bool deletePreset (const juce::String& name, const juce::File& documents = documentsFolder());

// Applies the named preset; false when its file is missing, oversized or not a preset.
bool loadPreset (juce::AudioProcessorValueTreeState& parameters, const juce::String& name,
                 const juce::File& documents = documentsFolder());

// Sets every known parameter the element lists to its value, clamped into the parameter's range,
// as host-visible changes. Unknown IDs, text that is not a number, NaN and every other child
// ("CAPTURE" included) are ignored. False when the root is not "PARAMETERS".
bool applyPreset (juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& preset);

// Reads the whole text as a number; false for empty text, trailing text and NaN.
bool parsePresetValue (const juce::String& text, double& value);
} // namespace PresetLibrary
