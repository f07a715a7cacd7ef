#pragma once

#include <juce_core/juce_core.h>

// A fresh folder in the temporary directory, removed with its contents afterwards.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix = "vesperine-tests-")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

// Drops the last `bytes` of a file, as an interrupted copy or recording leaves it.
inline void cutShort (const juce::File& file, juce::int64 bytes)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    file.replaceWithData (data.getData(), data.getSize() - (size_t) bytes);
}
