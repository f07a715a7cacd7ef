/*
 * Keeps parameter presets as XML files in one folder and installs, lists, saves, deletes and loads
 * them. Names become paths through fileInFolder, where an empty File stands for a refused name or
 * an unknown Documents folder, and the operations built on it fail when they get one. Loading runs
 * from size-limited bytes through the parser to applyPreset, which hands each accepted number to
 * setAsHostChange for clamping. Nothing is cached between calls but the factory table; a marker
 * file on disk records that installation is done.
 */
#include "PresetLibrary.h"

#include "ParameterLayout.h"
#include "UntrustedXml.h"

#include <cmath>
#include <cstdlib>

namespace PresetLibrary
{
namespace
{
    juce::File fileInFolder (const juce::File& folder, const juce::String& fileName)
    {
        if (folder == juce::File() || fileName.isEmpty())
            return {};

        // A name is one file directly in the folder, never a path that leads out of it.
        const auto file = folder.getChildFile (fileName);
        // getChildFile resolves ".." and takes an absolute path as it is, so the result is
        // checked, not the text: "../x.xml" lands in the parent folder and "sub/x.xml" in a
        // subfolder, and both come back as an empty File.
        return file.getParentDirectory() == folder ? file : juce::File();
    }

    juce::File presetFile (const juce::File& documents, const juce::String& name)
    {
        return fileInFolder (presetFolder (documents), name + presetExtension);
    }

    bool writeState (const juce::ValueTree& state, const juce::File& file)
    {
        if (file == juce::File())
            return false;
        const auto xml = state.createXml();
        return xml != nullptr && xml->writeTo (file);
    }

    // Copies and never moves, so the old folder stays as it was. A target that already exists is
    // kept, which lets this run again without undoing newer edits.
    void migrateLegacyPresets (const juce::File& folder, const juce::File& legacyFolder)
    {
        if (! legacyFolder.isDirectory())
            return;

        folder.createDirectory();
        for (const auto& entry : juce::RangedDirectoryIterator (legacyFolder, false, "*.xml", juce::File::findFiles))
        {
            const auto target = fileInFolder (folder, entry.getFile().getFileName());
            if (target != juce::File() && ! target.exists())
                entry.getFile().copyFileTo (target);
        }
    }

    // Each preset is the current state with the listed values put in, so a parameter the preset
    // does not list is saved at the value it has now.
    void writeFactoryPresets (juce::AudioProcessorValueTreeState& parameters, const juce::File& folder)
    {
        folder.createDirectory();
        for (const auto& preset : factoryPresets())
        {
            // A deep copy, taken afresh for each preset: the live parameters do not move and no
            // value carries over from one preset to the next.
            auto state = parameters.copyState();
            for (const auto& [id, value] : preset.values)
            {
                auto child = state.getChildWithProperty ("id", juce::String (id));
                if (child.isValid())
                    child.setProperty ("value", (double) value, nullptr);
            }
            writeState (state, fileInFolder (folder, juce::String (preset.name) + presetExtension));
        }
        // Created after the presets, so a run that is cut short before this point is repeated by
        // the next installFactoryPresets.
        folder.getChildFile (factoryMarkerName).create();
    }

    void setAsHostChange (juce::RangedAudioParameter& parameter, double value)
    {
        const auto& range = parameter.getNormalisableRange();
        // Clamping happens in the parameter's own units, before the conversion to 0..1. An
        // infinity ends at the nearer bound; NaN would pass through jlimit, which is why
        // parsePresetValue has to refuse it first.
        const auto clamped = juce::jlimit ((double) range.start, (double) range.end, value);
        const auto normalised = parameter.convertTo0to1 ((float) clamped);
        // A parameter already at its value sends no gesture, so the host sees only real changes.
        if (normalised == parameter.getValue())
            return;

        // A preset load is a deliberate edit, so hosts get it as a gesture like a knob move.
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    namespace id = ParameterIds;
    // Built once, on the first call, so the returned reference stays valid for later callers.
    // Values are in each parameter's own units, not 0..1.
    static const std::vector<FactoryPreset> presets {
        { "Vocal Swell",
          { { id::reverbType, 0.0f },
            { id::swellMs, 800.0f },
            { id::decaySec, 1.2f },
            { id::fadeShape, 2.0f },
            { id::sensitivity, 55.0f },
            { id::gapMs, 20.0f },
            { id::lowCutOn, 1.0f },
            { id::lowCutHz, 120.0f },
            { id::highCutOn, 1.0f },
            { id::highCutHz, 12000.0f } } },
        { "Big Hall Sweep",
          { { id::reverbType, 2.0f },
            { id::swellMs, 2500.0f },
            { id::decaySec, 3.5f },
            { id::preDelayMs, 20.0f },
            { id::fadeShape, 1.0f },
            { id::gapMs, 0.0f },
            { id::lowCutOn, 1.0f },
            { id::lowCutHz, 80.0f } } },
        { "Tight Plate",
          { { id::reverbType, 0.0f },
            { id::swellMs, 400.0f },
            { id::decaySec, 0.8f },
            { id::fadeShape, 0.0f },
            { id::sensitivity, 60.0f },
            { id::gapMs, -30.0f },
            { id::highCutOn, 1.0f },
            { id::highCutHz, 9000.0f } } },
        { "Ambient Pad",
          { { id::reverbType, 4.0f },
            { id::swellMs, 4000.0f },
            { id::decaySec, 4.5f },
            { id::preDelayMs, 40.0f },
            { id::fadeShape, 2.0f },
            { id::gapMs, 50.0f },
            { id::lowCutOn, 1.0f },
            { id::lowCutHz, 100.0f },
            { id::highCutOn, 1.0f },
            { id::highCutHz, 8000.0f } } },
        { "Rhythmic (Quarter)",
          { { id::swellSync, 1.0f },
            { id::swellNote, 2.0f },
            { id::reverbType, 1.0f },
            { id::decaySec, 1.0f },
            { id::fadeShape, 1.0f },
            { id::sensitivity, 55.0f },
            { id::gapMs, 0.0f } } },
    };
    return presets;
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File presetFolder (const juce::File& documents)
{
    if (documents == juce::File())
        return {};
    return documents.getChildFile ("HALVORN").getChildFile ("Vesperine").getChildFile ("Presets");
}

juce::File legacyPresetFolder (const juce::File& documents)
{
    if (documents == juce::File())
        return {};
    return documents.getChildFile ("Ostrel").getChildFile ("Presets");
}

void installFactoryPresets (juce::AudioProcessorValueTreeState& parameters, const juce::File& documents)
{
    // An empty Documents folder gives an empty preset folder, and then nothing is written
    // anywhere.
    const auto folder = presetFolder (documents);
    if (folder == juce::File())
        return;

    const auto marker = folder.getChildFile (factoryMarkerName);
    // Migration has to come before the factory set, because writing that set creates the marker
    // that ends both steps.
    if (! marker.existsAsFile())
        migrateLegacyPresets (folder, legacyPresetFolder (documents));
    // The marker is looked up again because another instance may have finished installing while
    // the old presets were being copied.
    if (! marker.existsAsFile())
        writeFactoryPresets (parameters, folder);
}

juce::StringArray listPresetNames (const juce::File& documents)
{
    juce::StringArray names;
    const auto folder = presetFolder (documents);
    if (! folder.isDirectory())
        return names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.xml", juce::File::findFiles))
    {
        // Everything before the last full stop, so ".xml" is a preset without a name.
        names.add (entry.getFile().getFileName().upToLastOccurrenceOf (".", false, false));
        // The limit applies before sorting, so in a larger folder the directory's own order
        // decides which names are listed.
        if (names.size() >= maxListedPresets)
            break;
    }
    names.sortNatural();
    return names;
}

bool savePreset (juce::AudioProcessorValueTreeState& parameters, const juce::String& fileName,
                 const juce::File& documents)
{
    const auto file = presetFile (documents, fileName);
    // An empty name needs its own test, since with the extension added it would be the valid file
    // name ".xml". Both tests come before the folder is created, so a refused name leaves nothing
    // on disk.
    if (fileName.isEmpty() || file == juce::File())
        return false;

    presetFolder (documents).createDirectory();
    return writeState (parameters.copyState(), file);
}

bool deletePreset (const juce::String& name, const juce::File& documents)
{
    const auto file = presetFile (documents, name);
    // deleteFile also reports success for a file that is not there; testing existsAsFile first
    // makes a missing preset return false.
    return file.existsAsFile() && file.deleteFile();
}

bool loadPreset (juce::AudioProcessorValueTreeState& parameters, const juce::String& name, const juce::File& documents)
{
    const auto file = presetFile (documents, name);
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return false;

    juce::MemoryBlock text;
    // The size is checked again on the bytes read, because the file can grow between the first
    // check and the load.
    if (! file.loadFileAsData (text) || (juce::int64) text.getSize() > maxPresetFileBytes)
        return false;
    const auto xml = untrustedXml::parse (static_cast<const char*> (text.getData()), text.getSize());
    return xml != nullptr && applyPreset (parameters, *xml);
}

bool applyPreset (juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& preset)
{
    // The expected root tag is the type of the live state tree. The test comes before any change,
    // so a foreign document alters no parameter.
    if (! preset.hasTagName (parameters.state.getType().toString()))
        return false;

    // Children are applied in document order, so the last of several entries for one ID wins.
    // Parameters without an entry keep their current value.
    for (const auto* child : preset.getChildWithTagNameIterator (parameterTag))
    {
        auto* parameter = parameters.getParameter (child->getStringAttribute ("id"));
        double value = 0.0;
        if (parameter != nullptr && parsePresetValue (child->getStringAttribute ("value"), value))
            setAsHostChange (*parameter, value);
    }
    // True means the root matched, even if no child could be applied.
    return true;
}

bool parsePresetValue (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    // strtod reads the C locale's numbers, as the framework writes them; infinities from overflowing
    // text are kept and clamped later, NaN is refused.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double parsed = std::strtod (utf8.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end must be the end of the text:
    // "12.5" passes, while "12.5 ms" stops after the 5 and is refused.
    if (end != utf8.c_str() + utf8.size() || std::isnan (parsed))
        return false;

    // Written only on success; after a false return the caller's value is unchanged.
    value = parsed;
    return true;
}
} // namespace PresetLibrary
