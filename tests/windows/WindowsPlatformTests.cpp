// The folders and files a Windows user sees: JUCE's portable calls must land where the shell's own
// calls point, and the plug-in's files must appear there with Windows' conventions.
#include "editor/AboutBox.h"
#include "engine/impulse/UserImpulses.h"
#include "processor/PresetLibrary.h"
#include "processor/VesperineAudioProcessor.h"
#include "TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

namespace
{
// FALSE asks the shell not to create the folder; a failed lookup gives an empty File, which the
// first test rejects before comparing.
juce::File shellDocumentsFolder()
{
    WCHAR path[MAX_PATH] = {};
    if (! SHGetSpecialFolderPathW (nullptr, path, CSIDL_PERSONAL, FALSE))
        return {};
    return juce::File (juce::String (path));
}

// GetTempPathW returns 0 on failure and otherwise a path ending in a backslash, which juce::File
// drops, so the comparison is between plain folder paths.
juce::File shellTempFolder()
{
    WCHAR path[MAX_PATH + 1] = {};
    if (GetTempPathW (MAX_PATH + 1, path) == 0)
        return {};
    return juce::File (juce::String (path));
}
} // namespace

TEST (WindowsFolders, DocumentsAndTempAreTheShellsOwn)
{
    const auto documents = shellDocumentsFolder();
    ASSERT_NE (documents, juce::File());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), documents);
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), shellTempFolder());

    EXPECT_EQ (PresetLibrary::presetFolder().getFullPathName(),
               documents.getFullPathName() + "\\HALVORN\\Vesperine\\Presets");
    EXPECT_EQ (userImpulseFolder().getFullPathName(), documents.getFullPathName() + "\\Ostrel\\IRs");
}

TEST (WindowsFolders, FactoryPresetsAreWrittenToDocumentsWithCrLfLineEnds)
{
    // Not used again: constructing it is what has to put the presets on disk before the checks
    // below.
    VesperineAudioProcessor processor;

    // Built from the shell's path, not from presetFolder(), so a wrong folder in the library
    // cannot hide itself.
    const auto presets = shellDocumentsFolder().getChildFile ("HALVORN").getChildFile ("Vesperine").getChildFile ("Presets");
    EXPECT_TRUE (presets.getChildFile (PresetLibrary::factoryMarkerName).existsAsFile());

    const auto names = PresetLibrary::listPresetNames();
    for (const auto& preset : PresetLibrary::factoryPresets())
        EXPECT_TRUE (names.contains (preset.name)) << preset.name;
    // Goes through the listed names, so a preset in the folder that is not a factory one must meet
    // the same format.
    for (const auto& name : names)
    {
        const auto text = presets.getChildFile (name + PresetLibrary::presetExtension).loadFileAsString();
        SCOPED_TRACE (name);
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        EXPECT_TRUE (text.contains ("<PARAMETERS"));
        // With the CR LF pairs removed, a line feed still found had no carriage return: "a\r\nb\n"
        // becomes "ab\n" and gives 2, not -1.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "a bare LF line end";
    }
}

TEST (WindowsFolders, AUserImpulseInDocumentsReplacesTheGeneratedOne)
{
    const auto folder = userImpulseFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Hall.wav");
    // Stops before writing, so a file that was already there is neither overwritten nor deleted at
    // the end.
    ASSERT_FALSE (file.exists()) << "the test prefix already holds a user impulse";

    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> impulse (2, 4800);
    impulse.clear();
    impulse.setSample (0, 10, 1.0f);
    impulse.setSample (1, 20, 0.5f);
    {
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // On success the writer owns the stream, so the pointer lets go here to avoid a double
        // delete; had no writer been made, the pointer would still free it. Leaving the scope
        // completes the file before it is loaded.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples()));
    }

    // The slot that takes Hall.wav. Slot 0 gets no file from this test and must stay unloaded.
    constexpr int hall = 2;
    EXPECT_EQ (findUserImpulseFile (folder, hall), file);
    UserImpulses users;
    loadUserImpulses (folder, rate, (int) (15 * rate), users);
    EXPECT_TRUE (users.userImpulseLoaded[hall].load());
    EXPECT_FALSE (users.userImpulseLoaded[0].load());
    EXPECT_EQ (users.userImpulseLength[hall], impulse.getNumSamples());

    file.deleteFile();
}

TEST (WindowsBundle, TheAboutBoxFindsTheTextsBesideTheModule)
{
    const juce::File bundle (VESPERINE_VST3_BUNDLE);
    const auto module = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile ("Vesperine.vst3");
    ASSERT_TRUE (module.existsAsFile());

    const auto resources = aboutBox::resourceFolderFor (module);
    // Resources is a sibling of the x86_64-win folder, so the lookup has to climb from the module
    // file to Contents and go down again.
    EXPECT_EQ (resources, bundle.getChildFile ("Contents").getChildFile ("Resources"));
    for (const auto* name : { "QuickStart.txt", "Readme.txt" })
        EXPECT_TRUE (resources.getChildFile (name).existsAsFile()) << name;
}
