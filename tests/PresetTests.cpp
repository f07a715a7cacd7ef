/*
 * Exercises installing, copying, listing, saving, loading and deleting presets with the real
 * processor on a throwaway folder tree. Constructing a processor installs the presets under the
 * Documents folder found through HOME, so the fixture redirects HOME before a test body runs, and
 * files meant to influence the installation have to be written before the processor exists. A
 * PresetBarRig then ties real controls to a PresetBar and must be built after the processor it
 * works on. Choosing an item takes effect at once, whereas the answer of a dialog arrives only
 * when the test steps the message queue. Results are read back as parameter values by ID, files on
 * disk, and texts and item IDs of the box.
 */
#include "editor/PresetBar.h"
#include "processor/PresetLibrary.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace juce
{
// The framework's own step of its message loop: lets a test deliver the answers of dialogs.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Dialogs are desktop windows. Without a window manager (as under Xvfb) some of their window properties
// name atoms nobody created, and Xlib's default error handler would end the test run.
void tolerateXErrors()
{
    using Handler = int (*) (void*, void*);
    // Xlib is looked up at run time, so the tests neither link to it nor need its headers; void*
    // stands in for its pointer types. If the library or the symbol is absent, nothing happens.
    // The handler applies to the whole process and stays installed after the test.
    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

// Runs what is already queued without waiting for more. Needed after exitModalState, whose
// callbacks come through the message queue and not from the call itself.
void deliverPendingMessages()
{
    // Passing true makes the call return false once the queue is empty, which ends the loop early.
    // The limit of 200 stops messages that keep posting new ones from hanging the test.
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        continue;
}

// A fresh, empty home with its own Documents folder for every test.
class PresetTest : public ::testing::Test
{
protected:
    // The order matters: HOME has to point at the new folder before the Documents folder is looked
    // up, or the tests would work on the real presets of whoever runs them.
    void SetUp() override
    {
        // Copied into a String at once, because the buffer returned by getenv may change when
        // setenv replaces the variable.
        previousHome = std::getenv ("HOME");
        // This only picks an unused name in the temp directory; the folder itself comes from
        // createDirectory.
        home = juce::File::createTempFile ("vesperine-presets");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // With no user directory settings in the fresh home, JUCE falls back to Documents below
        // HOME. The folder need not exist yet; writeFile or the processor creates what it needs.
        documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        presets = documents.getChildFile ("HALVORN/Vesperine/Presets");
        legacy = documents.getChildFile ("Ostrel/Presets");
    }

    void TearDown() override
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        // Write permission comes back first, for the whole tree, since a test that stopped halfway
        // may have left a read-only folder that could not be emptied.
        home.setReadOnly (false, true);
        home.deleteRecursively();
    }

    // Creates missing parent folders, so a name such as "sub/Deep.xml" works. A failed ASSERT in
    // here marks the test as failed but returns only from this helper, not from the test.
    static void writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        // The null line feed argument keeps the line ends of the text as given and no byte order
        // mark is added, so tests can compare the file with the same string afterwards.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    // Put back by TearDown, so later tests in the same process do not inherit a deleted home.
    juce::String previousHome;
    juce::File home, documents, presets, legacy;
};

using ValueMap = std::map<juce::String, double>;

// The real value of every parameter of the processor by ID: the current ones or the defaults.
ValueMap parameterValues (VesperineAudioProcessor& processor, bool defaults = false)
{
    // Parameters keep their value normalised to 0..1; convertFrom0to1 turns it into real units
    // such as 2500 for swellMs. A parameter that is not a RangedAudioParameter has no such range
    // and is left out of the map.
    ValueMap values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] =
                ranged->convertFrom0to1 (defaults ? ranged->getDefaultValue() : ranged->getValue());
    return values;
}

// Works on its own copy, so the caller's map of defaults can be reused for the next preset. An ID
// that is not in the map is added, which then makes a lookup by at() in the actual values throw.
ValueMap withChanges (ValueMap values, const ValueMap& changes)
{
    for (const auto& [id, value] : changes)
        values[id] = value;
    return values;
}

// The params text goes in as raw XML without escaping, which lets tests pass broken entries,
// comments or foreign elements. Another root name makes a file that is well-formed but not a
// preset.
juce::String presetWith (const juce::String& params, const juce::String& root = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + params + "</" + root + ">\n";
}

// The editor's preset bar, without the rest of the window.
struct PresetBarRig
{
    // The bar is tied to the controls below and to the processor, so a rig has to be destroyed
    // before its processor. In the tests the rig is declared second, which ensures that.
    explicit PresetBarRig (VesperineAudioProcessor& processor)
        : bar (processor, presetBox, savePresetButton, deletePresetButton, presetDialog, suppressPresetLoad, window)
    {
        bar.attach();
    }

    juce::StringArray items() const
    {
        juce::StringArray texts;
        for (int i = 0; i < presetBox.getNumItems(); ++i)
            texts.add (presetBox.getItemText (i));
        return texts;
    }

    // Returns 0, the ComboBox value for no selection, if no item has this text. The first match
    // wins, so the text of the "no preset" item gives ID 1 even if a saved preset has the same
    // name.
    int idOf (const juce::String& text) const
    {
        for (int i = 0; i < presetBox.getNumItems(); ++i)
            if (presetBox.getItemText (i) == text)
                return presetBox.getItemId (i);
        return 0;
    }

    // The synchronous notification runs the bar's reaction before this returns, so a test can
    // check parameters on the next line without stepping the message queue.
    void choose (const juce::String& text) { presetBox.setSelectedId (idOf (text), juce::sendNotificationSync); }

    juce::Component window;
    juce::ComboBox presetBox;
    juce::TextButton savePresetButton, deletePresetButton;
    std::unique_ptr<juce::AlertWindow> presetDialog;
    bool suppressPresetLoad = false;
    // Declared last so that it is constructed after the controls it is given and destroyed before
    // them.
    PresetBar bar;
};

// What the VST3 wrapper listens to when it tells the host about parameter edits.
struct HostListener : juce::AudioProcessorListener
{
    // Keeps the index only. As a set it counts a parameter once, however many times its value is
    // reported.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { --gestures; }

    std::set<int> changed;
    // Gestures open at the moment: one up at each begin, one down at each end. Zero after a load
    // means they balance.
    int gestures = 0;
};

// Looks at direct children only and keeps their order, so comparing with a list also checks the
// order of the buttons.
juce::StringArray buttonTexts (const juce::AlertWindow& window)
{
    juce::StringArray texts;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// The dashes are not ASCII, so the bytes have to be marked as UTF-8; a plain char pointer given to
// juce::String is meant for ASCII text.
const juce::String noPreset = juce::CharPointer_UTF8 ("\xe2\x80\x94 Preset \xe2\x80\x94");
} // namespace

//==============================================================================
TEST_F (PresetTest, FirstRunWritesTheFactoryPresetsAndTheMarker)
{
    VesperineAudioProcessor processor;
    // The table below lists only what a preset sets itself. For everything else the file must hold
    // the default, which is why the defaults are the base of each comparison.
    const auto defaults = parameterValues (processor, true);

    // clang-format off
    const std::map<juce::String, ValueMap> factory {
        { "Vocal Swell", { { "reverbType", 0 }, { "swellMs", 800 }, { "decaySec", 1.2f }, { "fadeShape", 2 },
                           { "sensitivity", 55 }, { "gapMs", 20 }, { "lowCutOn", 1 }, { "lowCutHz", 120 },
                           { "highCutOn", 1 }, { "highCutHz", 12000 } } },
        { "Big Hall Sweep", { { "reverbType", 2 }, { "swellMs", 2500 }, { "decaySec", 3.5f }, { "preDelayMs", 20 },
                              { "fadeShape", 1 }, { "gapMs", 0 }, { "lowCutOn", 1 }, { "lowCutHz", 80 } } },
        { "Tight Plate", { { "reverbType", 0 }, { "swellMs", 400 }, { "decaySec", 0.8f }, { "fadeShape", 0 },
                           { "sensitivity", 60 }, { "gapMs", -30 }, { "highCutOn", 1 }, { "highCutHz", 9000 } } },
        { "Ambient Pad", { { "reverbType", 4 }, { "swellMs", 4000 }, { "decaySec", 4.5f }, { "preDelayMs", 40 },
                           { "fadeShape", 2 }, { "gapMs", 50 }, { "lowCutOn", 1 }, { "lowCutHz", 100 },
                           { "highCutOn", 1 }, { "highCutHz", 8000 } } },
        { "Rhythmic (Quarter)", { { "swellSync", 1 }, { "swellNote", 2 }, { "reverbType", 1 }, { "decaySec", 1.0f },
                                  { "fadeShape", 1 }, { "sensitivity", 55 }, { "gapMs", 0 } } },
    };
    // clang-format on

    ASSERT_TRUE (presets.isDirectory());
    const auto marker = presets.getChildFile (".factory_installed");
    EXPECT_TRUE (marker.existsAsFile());
    // Only the existence of the marker counts; it has no content. Its name does not match "*.xml",
    // so it is not among the five files counted next.
    EXPECT_EQ (marker.getSize(), 0);
    EXPECT_EQ (presets.getNumberOfChildFiles (juce::File::findFiles, "*.xml"), 5);

    for (const auto& [name, listed] : factory)
    {
        SCOPED_TRACE (name);
        const auto file = presets.getChildFile (name + ".xml");
        const auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        // With all CR LF pairs removed, any CR or LF that remains was a lone one. For example
        // "a\r\nb\n" becomes "ab\n" and would be found at index 2.
        EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";
        EXPECT_FALSE (text.contains ("CAPTURE"));

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
        // Counts children of any tag, while the loop below visits only PARAM elements. Adding or
        // removing a stored parameter changes this number.
        EXPECT_EQ (xml->getNumChildElements(), 20);

        const auto expected = withChanges (defaults, listed);
        for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            // Has to come before at(), which throws on an unknown ID; the ASSERT names the ID
            // instead.
            ASSERT_EQ (expected.count (id), 1u) << id;
            // Stored as the double nearest the single-precision value (1.2 as 1.2000000476...), in the
            // framework's text for that double.
            const auto stored = (double) (float) expected.at (id);
            // Compares the exact text, so a change in number formatting shows up here even when
            // the line below still reads the same value.
            EXPECT_EQ (param->getStringAttribute ("value"), juce::var (stored).toString()) << id;
            EXPECT_EQ ((float) param->getDoubleAttribute ("value"), (float) stored) << id;
        }
    }
}

TEST_F (PresetTest, TheMarkerStopsRewritingUntilItIsDeleted)
{
    {
        // Each construction stands for one start of the plug-in. The braces end the first instance
        // before the folder is changed.
        VesperineAudioProcessor first;
    }
    presets.getChildFile ("Tight Plate.xml").deleteFile();
    {
        VesperineAudioProcessor second;
    }
    // The second start found the marker, so the deleted preset stays deleted. Without the marker,
    // as for the third start, the missing file and the marker are written again.
    EXPECT_FALSE (presets.getChildFile ("Tight Plate.xml").exists());

    presets.getChildFile (".factory_installed").deleteFile();
    VesperineAudioProcessor third;
    EXPECT_TRUE (presets.getChildFile ("Tight Plate.xml").existsAsFile());
    EXPECT_TRUE (presets.getChildFile (".factory_installed").existsAsFile());
}

TEST_F (PresetTest, LegacyPresetsAreCopiedOnce)
{
    // Files are given by name and content; "factory" stands for the factory version of a preset.
    struct Case
    {
        const char* label;
        std::map<juce::String, juce::String> legacyFiles;
        std::map<juce::String, juce::String> presetFiles;
        std::map<juce::String, juce::String> expected; // empty content: the file must not exist
    };
    // Both texts hold only gapMs, with different values, so the checks can tell a kept file from a
    // copied one, and either from a factory file, which also has swellMs.
    const juce::String mine = "<PARAMETERS><PARAM id=\"gapMs\" value=\"7\"/></PARAMETERS>";
    const juce::String older = "<PARAMETERS><PARAM id=\"gapMs\" value=\"-9\"/></PARAMETERS>";
    const juce::String marker = ".factory_installed";

    // clang-format off
    const Case cases[] = {
        { "user preset and a factory name", { { "My Voice.xml", mine }, { "Vocal Swell.xml", older } }, {},
          { { "My Voice.xml", mine }, { "Vocal Swell.xml", "factory" } } },
        { "existing preset wins over the legacy copy", { { "My Voice.xml", older } }, { { "My Voice.xml", mine } },
          { { "My Voice.xml", mine } } },
        { "marker present: nothing copied, nothing written", { { "My Voice.xml", mine } }, { { marker, "" } },
          { { "My Voice.xml", "" }, { "Vocal Swell.xml", "" } } },
        { "only xml files directly inside", { { "notes.txt", mine }, { "sub/Deep.xml", mine }, { "Kept.xml", mine } }, {},
          { { "notes.txt", "" }, { "Deep.xml", "" }, { "Kept.xml", mine }, { "Ambient Pad.xml", "factory" } } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Removes both trees from their top folders, Ostrel and HALVORN, including the marker.
        // Otherwise the marker left by one case would turn off the installation in the next.
        legacy.getParentDirectory().deleteRecursively();
        presets.getParentDirectory().getParentDirectory().deleteRecursively();
        for (const auto& [name, text] : c.legacyFiles)
            writeFile (legacy.getChildFile (name), text);
        for (const auto& [name, text] : c.presetFiles)
            writeFile (presets.getChildFile (name), text);

        // Built only after both sets of files are in place, because the copying happens during
        // construction.
        VesperineAudioProcessor processor;

        for (const auto& [name, text] : c.expected)
        {
            const auto file = presets.getChildFile (name);
            // Empty text is tested first because it means absence, not an empty file. In the first
            // case "Vocal Swell.xml" must be the factory file: the factory version wins over a
            // legacy file of the same name, whereas an existing preset wins over its legacy copy.
            if (text.isEmpty())
                EXPECT_FALSE (file.exists()) << name;
            else if (text == "factory")
                EXPECT_TRUE (file.loadFileAsString().contains ("\"swellMs\"")) << name;
            else
                EXPECT_EQ (file.loadFileAsString(), text) << name;
        }
        EXPECT_TRUE (presets.getChildFile (marker).existsAsFile());
    }
}

TEST_F (PresetTest, ListIsNaturalAndCaseInsensitive)
{
    // No processor is created in this test, so neither the folder nor any factory preset exists at
    // this point.
    EXPECT_TRUE (PresetLibrary::listPresetNames().isEmpty()) << "an absent folder lists nothing";

    for (auto name : { "preset 10.xml", "Preset 2.xml", "beta.xml", "Alpha.xml", "a.b.xml", "notes.txt", "UPPER.xml" })
        writeFile (presets.getChildFile (name), presetWith (""));
    // A folder whose name ends in .xml must not be listed as a preset.
    presets.getChildFile ("folder.xml").createDirectory();

    // Digits compare as numbers and case is ignored, so "Preset 2" comes before "preset 10". Only
    // the last extension is cut off: "a.b.xml" becomes "a.b".
    const juce::StringArray expected { "a.b", "Alpha", "beta", "Preset 2", "preset 10", "UPPER" };
    EXPECT_EQ (PresetLibrary::listPresetNames(), expected);
    // The argument is the Documents folder, not the preset folder below it; passing the same
    // Documents folder must give the same list as the default.
    EXPECT_EQ (PresetLibrary::listPresetNames (documents), expected);
}

TEST_F (PresetTest, BoxListsTheFactoryPresetsAfterTheNoPresetItem)
{
    VesperineAudioProcessor processor;
    writeFile (presets.getChildFile (".xml"), presetWith ("")); // a preset without a name
    PresetBarRig rig (processor);

    EXPECT_EQ (rig.items(), juce::StringArray (noPreset, "Ambient Pad", "Big Hall Sweep", "Rhythmic (Quarter)",
                                               "Tight Plate", "Vocal Swell"));
    EXPECT_EQ (rig.presetBox.getSelectedId(), 1);
    EXPECT_EQ (rig.presetBox.getTextWhenNothingSelected(), noPreset);
    // Item IDs follow the position in the full list of names, starting at 2 after the first item.
    // The nameless file sorts first and uses up ID 2 without being shown, so the five visible
    // presets get 3 to 7.
    EXPECT_EQ (rig.idOf ("Ambient Pad"), 3) << "the nameless preset keeps ID 2";
    EXPECT_EQ (rig.idOf ("Vocal Swell"), 7);
    EXPECT_EQ (rig.savePresetButton.getButtonText(), "Save");
    EXPECT_EQ (rig.deletePresetButton.getButtonText(), "Delete");
}

TEST_F (PresetTest, SaveTrimsAndMakesALegalFileName)
{
    struct Case
    {
        juce::String typed;
        juce::String fileName; // empty: nothing is written
        juce::String boxText;
        // True if the box ends on a listed preset, an ID above 1. It is false when the typed text
        // differs from the name in the list, as "My: Preset" does from "My Preset", and also when
        // the text matches the first item.
        bool entrySelected;
    };
    const juce::String longName = juce::String::repeatedString ("x", 300);
    const Case cases[] = {
        { "  My: Preset \t", "My Preset.xml", "My: Preset", false },
        { "Plain", "Plain.xml", "Plain", true },
        { "a/b\\c?", "abc.xml", "a/b\\c?", false },
        { "...", "....xml", "...", true },
        { ".", "..xml", ".", true },
        { longName, juce::String::repeatedString ("x", 128) + ".xml", longName, false },
        { "   ", "", "", false },
        { "//\\", "", "", false },
        { "", "", "", false },
        { "Tight Plate", "Tight Plate.xml", "Tight Plate", true }, // replaced without asking
        { noPreset, noPreset + ".xml", noPreset, false },          // an ordinary entry after the first item
    };

    VesperineAudioProcessor processor;
    auto* gap = processor.parameters.getParameter ("gapMs");
    // An unusual value marks the files written here. It also proves that "Tight Plate" was really
    // replaced, as its factory version has a gapMs of -30. The setter takes a normalised value,
    // hence the conversion.
    gap->setValueNotifyingHost (gap->convertTo0to1 (-123.0f));
    PresetBarRig rig (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.quoted());
        // Each case starts from a freshly built list, so what the previous one typed or selected
        // cannot affect the checks.
        rig.bar.refreshPresetBox();
        const auto before = rig.items();

        EXPECT_EQ (rig.bar.saveAs (c.typed), c.fileName.isNotEmpty());
        if (c.fileName.isEmpty())
        {
            // A name with nothing usable left, such as only blanks or only slashes, must leave
            // both the list and the selection as they were.
            EXPECT_EQ (rig.items(), before);
            EXPECT_EQ (rig.presetBox.getSelectedId(), 1);
            continue;
        }
        EXPECT_TRUE (presets.getChildFile (c.fileName).loadFileAsString().contains ("value=\"-123.0\""));
        // Cutting four characters removes ".xml", so "....xml" is looked up as "...". The search
        // is case-sensitive and starts at index 1, so a preset named like the first item has to
        // appear as an entry of its own.
        EXPECT_NE (rig.items().indexOf (c.fileName.dropLastCharacters (4), false, 1), -1) << "listed";
        EXPECT_EQ (rig.presetBox.getText(), c.boxText);
        EXPECT_EQ (rig.presetBox.getSelectedId() > 1, c.entrySelected);
    }
}

TEST_F (PresetTest, SaveDialogWritesTheTypedName)
{
    tolerateXErrors();
    VesperineAudioProcessor processor;
    PresetBarRig rig (processor);
    rig.choose ("Big Hall Sweep");

    rig.savePresetButton.onClick();
    ASSERT_NE (rig.presetDialog, nullptr);
    EXPECT_EQ (rig.presetDialog->getName(), "Save preset");
    // The name field starts with the chosen preset, so saving again under the same name needs no
    // typing.
    EXPECT_EQ (rig.presetDialog->getTextEditorContents ("name"), "Big Hall Sweep");
    EXPECT_EQ (buttonTexts (*rig.presetDialog), juce::StringArray ("Save", "Cancel"));

    // A second click replaces the open dialog; the first one's late answer changes nothing.
    rig.savePresetButton.onClick();
    // Delivers whatever the replaced dialog still had pending. Its answer must not clear
    // presetDialog, which by now holds the second dialog.
    deliverPendingMessages();
    ASSERT_NE (rig.presetDialog, nullptr);

    rig.presetDialog->getTextEditor ("name")->setText (" Typed ");
    // Result 1 stands for Save and 0, used further down, for Cancel. The answer is handled only in
    // the step that follows.
    rig.presetDialog->exitModalState (1);
    deliverPendingMessages();
    EXPECT_EQ (rig.presetDialog, nullptr);
    EXPECT_TRUE (presets.getChildFile ("Typed.xml").existsAsFile());
    EXPECT_EQ (rig.presetBox.getText(), "Typed");

    rig.savePresetButton.onClick();
    rig.presetDialog->getTextEditor ("name")->setText ("Cancelled");
    rig.presetDialog->exitModalState (0);
    deliverPendingMessages();
    EXPECT_EQ (rig.presetDialog, nullptr);
    EXPECT_FALSE (presets.getChildFile ("Cancelled.xml").exists());
}

TEST_F (PresetTest, DeleteAsksAndRemovesTheFile)
{
    tolerateXErrors();
    EXPECT_EQ (PresetBar::deleteQuestion ("Tight Plate"),
               juce::String (juce::CharPointer_UTF8 ("\xc2\xbbTight Plate\xc2\xab ?")));

    VesperineAudioProcessor processor;
    PresetBarRig rig (processor);

    auto& modal = *juce::ModalComponentManager::getInstance();
    // Compared with the count from before the click, not with zero, so a dialog left over from
    // elsewhere cannot distort the check.
    const int openBefore = modal.getNumModalComponents();
    rig.deletePresetButton.onClick();
    EXPECT_EQ (modal.getNumModalComponents(), openBefore) << "nothing to delete at the first item";

    rig.choose ("Tight Plate");
    rig.deletePresetButton.onClick();
    // The delete box is not held in presetDialog, so the test has to fetch it as the component
    // that is modal right now.
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Delete preset");
    EXPECT_EQ (buttonTexts (*box), juce::StringArray ("Delete", "Cancel"));

    box->exitModalState (1);
    deliverPendingMessages();
    EXPECT_FALSE (presets.getChildFile ("Tight Plate.xml").exists());
    EXPECT_EQ (rig.items().indexOf ("Tight Plate"), -1);
    // After a deletion the box returns to the "no preset" item and does not move on to a
    // neighbouring preset.
    EXPECT_EQ (rig.presetBox.getSelectedId(), 1);

    rig.choose ("Vocal Swell");
    rig.deletePresetButton.onClick();
    juce::Component::getCurrentlyModalComponent()->exitModalState (0);
    deliverPendingMessages();
    EXPECT_TRUE (presets.getChildFile ("Vocal Swell.xml").existsAsFile());
}

TEST_F (PresetTest, ClosingTheWindowWithADialogOpenIsSafe)
{
    tolerateXErrors();
    VesperineAudioProcessor processor;
    juce::AlertWindow* deleteBox = nullptr;
    {
        PresetBarRig rig (processor);
        rig.choose ("Ambient Pad");
        rig.deletePresetButton.onClick();
        // Fetched before the Save click, because that opens a second dialog, which would then be
        // the one found. The pointer is used after the rig is gone, so the delete box has to
        // outlive it.
        deleteBox = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        rig.savePresetButton.onClick();
    }
    deliverPendingMessages();

    ASSERT_NE (deleteBox, nullptr);
    // Confirms the deletion with bar and controls already destroyed. The callback must notice this
    // and do nothing, so the file stays.
    deleteBox->exitModalState (1);
    deliverPendingMessages();
    EXPECT_TRUE (presets.getChildFile ("Ambient Pad.xml").existsAsFile()) << "the window was gone when confirmed";
}

TEST_F (PresetTest, ChoosingAPresetChangesWhatTheHostSees)
{
    VesperineAudioProcessor processor;
    PresetBarRig rig (processor);
    HostListener host;
    processor.addListener (&host);

    rig.choose ("Big Hall Sweep");
    // The processor keeps a plain pointer and outlives the listener, so the listener has to be
    // removed before it goes out of scope.
    processor.removeListener (&host);

    const ValueMap listed { { "reverbType", 2 }, { "swellMs", 2500 }, { "decaySec", 3.5 }, { "preDelayMs", 20 },
                            { "fadeShape", 1 },  { "lowCutOn", 1 },   { "lowCutHz", 80 } };
    const auto expected = withChanges (parameterValues (processor, true), listed);
    // Also serves as the reference at the end of the test, where choosing a missing file must
    // leave exactly these values.
    const auto actual = parameterValues (processor);
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-4) << id;

    EXPECT_EQ (processor.parameters.getParameter ("reverbType")->getCurrentValueAsText(), "Hall");
    EXPECT_EQ (processor.parameters.getParameter ("swellMs")->getCurrentValueAsText(), "2500");
    // The preset sets eight values besides the defaults, but its gapMs of 0 equals the default.
    // Only the seven that really change may be reported to the host.
    EXPECT_EQ (host.changed.size(), 7u);
    EXPECT_EQ (host.changed.count (processor.parameters.getParameter ("lowCutHz")->getParameterIndex()), 1u);
    EXPECT_EQ (host.gestures, 0) << "every gesture that began also ended";
    EXPECT_EQ (rig.presetBox.getText(), "Big Hall Sweep");
    EXPECT_EQ (*processor.parameters.getRawParameterValue ("swellMs"), 2500.0f) << "the audio callback sees it";

    // A preset removed outside the plug-in changes nothing.
    presets.getChildFile ("Tight Plate.xml").deleteFile();
    // The list has not been refreshed, so the box still offers the deleted preset and choosing it
    // does attempt a load.
    rig.choose ("Tight Plate");
    EXPECT_EQ (parameterValues (processor), actual);
}

TEST_F (PresetTest, OddFilesNeverHarmTheParameters)
{
    struct Case
    {
        const char* label;
        juce::String content;
        // An empty map means that the file must leave all parameters at their defaults.
        ValueMap changes; // against the defaults
    };
    const auto param = [] (const juce::String& id, const juce::String& value)
    { return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>"; };

    // Unusable entries are skipped one by one and the rest still applies: "12abc" is not read as
    // 12, while " 30 " counts as 30. Values out of range go to the nearest limit, so a gapMs of
    // -1e300 becomes -500. An oversized file is refused as a whole: its gapMs of -40 is valid but
    // must not be applied.
    const Case cases[] = {
        { "not XML", "this is not a preset", {} },
        { "empty file", "", {} },
        { "binary", juce::String::charToString (0xfffd).paddedRight ('\x01', 400), {} },
        { "foreign root", presetWith (param ("swellMs", "900"), "FOO"), {} },
        { "huge values clamp",
          presetWith (param ("swellMs", "1e300") + param ("gapMs", "-1e300") + param ("sensitivity", "1e999")
                      + param ("reverbType", "99") + param ("fadeShape", "-3") + param ("lowCutOn", "5")),
          { { "swellMs", 12000 }, { "gapMs", -500 }, { "sensitivity", 100 }, { "reverbType", 5 }, { "lowCutOn", 1 } } },
        { "non-numeric and NaN are skipped",
          presetWith (param ("swellMs", "abc") + param ("gapMs", "12abc") + param ("decaySec", "nan")
                      + param ("srcMs", "") + param ("offsetMs", "NaN") + param ("preDelayMs", " 30 ")),
          { { "preDelayMs", 30 } } },
        { "unknown IDs are skipped",
          presetWith (param ("bogus", "1") + "<PARAM value=\"3\"/>" + param ("", "4") + param ("Bypass", "1")
                      + param ("swellNote", "4")),
          { { "swellNote", 4 } } },
        { "oversized file",
          presetWith (param ("gapMs", "-40") + "<!--" + juce::String::repeatedString ("x", 70000) + "-->"),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case gets a new processor with default parameters and a new folder. "Odd.xml" is
        // written before the rig is built, because the box reads the list then.
        presets.deleteRecursively();
        VesperineAudioProcessor processor;
        writeFile (presets.getChildFile ("Odd.xml"), c.content);
        PresetBarRig rig (processor);

        rig.choose ("Odd");
        const auto expected = withChanges (parameterValues (processor, true), c.changes);
        const auto actual = parameterValues (processor);
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (actual.at (id), value, 1.0e-4) << id;
    }
}

TEST_F (PresetTest, LoadingNeverTouchesTheTake)
{
    VesperineAudioProcessor processor;
    juce::AudioBuffer<float> take (1, 100);
    // A new AudioBuffer holds undefined samples until it is cleared.
    take.clear();
    processor.engine.handInRestoredTake (PassTakes::ofOneTake (std::move (take), 100, 48000.0, 777));

    // The CAPTURE element differs from the held take in length (2 against 100) and start (5
    // against 777), so any mix-up would show in the checks below.
    writeFile (
        presets.getChildFile ("With Take.xml"),
        presetWith ("<PARAM id=\"gapMs\" value=\"-40\"/>"
                    "<CAPTURE channels=\"1\" length=\"2\" sr=\"44100.0\" startTL=\"5\" data=\"8.AAAAAAAAAA\"/>"));
    PresetBarRig rig (processor);
    rig.choose ("With Take");

    // Shows that the file was really loaded; otherwise an untouched take would prove nothing.
    EXPECT_EQ (processor.parameters.getParameter ("gapMs")->getCurrentValueAsText(), "-40");
    EXPECT_TRUE (processor.engine.hasTakeToAdopt());
    const auto kept = processor.engine.copyTakeForSaving();
    ASSERT_TRUE (kept.has_value());
    EXPECT_EQ (kept->takeLength(), 100);
    EXPECT_EQ (kept->phrases[0].startTL, 777);
    // The element must not slip into the parameter tree either, where it would become part of the
    // processor's state.
    EXPECT_FALSE (processor.parameters.state.getChildWithName ("CAPTURE").isValid());
}

TEST_F (PresetTest, OddFoldersNeverHarmTheWindow)
{
    {
        SCOPED_TRACE ("legacy folder is a file");
        writeFile (legacy, "not a folder");
        VesperineAudioProcessor processor;
        EXPECT_EQ (PresetLibrary::listPresetNames().size(), 5);
        // Clears the way for the next block, which needs a plain file at this path.
        presets.deleteRecursively();
    }
    {
        SCOPED_TRACE ("preset folder is a file");
        writeFile (presets, "not a folder");
        VesperineAudioProcessor processor;
        PresetBarRig rig (processor);
        EXPECT_EQ (rig.items(), juce::StringArray (&noPreset, 1));
        // Saving has to report failure without changing the selection, since no file can be
        // created below something that is not a folder.
        EXPECT_FALSE (rig.bar.saveAs ("Mine"));
        EXPECT_EQ (rig.presetBox.getSelectedId(), 1);
        EXPECT_FALSE (PresetLibrary::loadPreset (processor.parameters, "Mine"));
        presets.deleteFile();
    }
    {
        SCOPED_TRACE ("unreadable preset folder");
        // Created while the folder is still accessible, so the installation succeeds and only the
        // bar meets the locked folder.
        VesperineAudioProcessor processor;
        presets.setReadOnly (true, true);
        ::chmod (presets.getFullPathName().toRawUTF8(), 0);
        PresetBarRig rig (processor);
        // The result is not checked because it depends on who runs the test: permission bits do
        // not hold back root.
        rig.bar.saveAs ("Mine");
        EXPECT_EQ (rig.items()[0], noPreset);
        ::chmod (presets.getFullPathName().toRawUTF8(), 0755);
        // Comes after the chmod, since the recursive call has to be able to enter the folder to
        // reach the files in it.
        presets.setReadOnly (false, true);
        presets.deleteRecursively();
    }
    {
        SCOPED_TRACE ("thousands of files");
        presets.createDirectory();
        juce::StringArray expected;
        for (int i = 1; i <= 3000; ++i)
        {
            presets.getChildFile ("p" + juce::String (i) + ".xml").create();
            expected.add ("p" + juce::String (i));
        }
        // Read before a processor exists, so only the numbered files are there. They must come in
        // numeric order, with p2 before p10.
        EXPECT_EQ (PresetLibrary::listPresetNames(), expected);

        VesperineAudioProcessor processor;
        PresetBarRig rig (processor);
        // 3000 numbered files, the five factory presets installed by the processor just created,
        // and the first item make 3006.
        EXPECT_EQ (rig.presetBox.getNumItems(), 3006);
        rig.choose ("p2999");
        EXPECT_EQ (parameterValues (processor), parameterValues (processor, true)) << "empty files load nothing";
    }
    {
        SCOPED_TRACE ("no Documents folder known");
        // A default-constructed File has no path. It must stay empty here and not turn into a
        // relative folder in which presets would end up.
        EXPECT_EQ (PresetLibrary::presetFolder (juce::File()), juce::File());
        EXPECT_TRUE (PresetLibrary::listPresetNames (juce::File()).isEmpty());
        VesperineAudioProcessor processor;
        // Has nothing to return, so the check is simply that it gets through without a folder;
        // saving reports the failure.
        PresetLibrary::installFactoryPresets (processor.parameters, juce::File());
        EXPECT_FALSE (PresetLibrary::savePreset (processor.parameters, "Mine", juce::File()));
    }
}
