// The About box: its texts and buttons, the logo click, where the bundle's text files are looked
// for, and the fall-back to the web site.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "TestPaths.h"
#include "ViewTestSupport.h"
#include "editor/AboutBox.h"
#include "editor/VesperineAudioProcessorEditor.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

namespace juce
{
// Declared here because the JUCE headers included above do not offer it. With true as its argument
// it returns false as soon as the queue is empty, which is what ends the inner loop of
// pumpUntil().
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Records what the box would open, in place of the browser and the text viewer.
struct OpenedThings
{
    // Both lambdas write into this object through the captured this pointer, so an OpenedThings
    // has to stay in place and outlive the SystemCalls made from it. The tests pass calls() as a
    // temporary and read the two lists afterwards.
    aboutBox::SystemCalls calls()
    {
        aboutBox::SystemCalls observed;
        // The address is stored without its query parameters, in the form that the expected
        // website constant has.
        observed.openWebsite = [this] (const juce::URL& url) { websites.add (url.toString (false)); };
        observed.openFile = [this] (const juce::File& file) { files.add (file); };
        return observed;
    }

    juce::StringArray websites;
    juce::Array<juce::File> files;
};

juce::File uniqueTemporaryFolder (const juce::String& name)
{
    // The random 64-bit suffix keeps test runs on one machine out of each other's folders. Nothing
    // removes the folder automatically; the test that asked for it deletes it.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (name + "-" + juce::String::toHexString (juce::Random().nextInt64()));
    folder.createDirectory();
    return folder;
}

// A separate copy of the address, not taken from aboutBox, so a change of the product's address
// has to be repeated here before the tests pass.
const juce::String website = "https://halvorn.invalid/plugins/vesperine";
} // namespace

TEST (AboutBox, TitleMessageAndButtons)
{
    EXPECT_EQ (aboutBox::title(), "About Vesperine");
    // Adjacent string literals are joined at compile time, so VESPERINE_VERSION has to expand to a
    // quoted string. The two spaces before the "v" are part of the expected text.
    EXPECT_EQ (aboutBox::message(), "Vesperine  v" VESPERINE_VERSION "\nby HALVORN\nLicensed under the GNU GPL v3 or later");
    EXPECT_EQ (aboutBox::websiteUrl().toString (false), website);

    vesperine::host::ignoreXErrors(); // the box opens a window of its own
    // Declared before the box that is given its address, so it is destroyed after it.
    juce::Component editor;
    auto box = aboutBox::create (&editor);
    EXPECT_EQ (box->getName(), "About Vesperine");
    EXPECT_EQ (box->getNumButtons(), 4);

    // Each button becomes one string such as "Close=0 Esc", made of caption, command ID and an
    // Escape mark. One comparison then checks the captions, the IDs, the child order and that
    // Escape belongs to "Close" alone.
    juce::StringArray buttons;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (
                button->getButtonText() + "=" + juce::String (button->getCommandID())
                + (button->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)) ? " Esc" : ""));

    EXPECT_EQ (buttons, juce::StringArray ({ "Website=1", "Quick Start=2", "Manual=3", "Close=0 Esc" }));
}

TEST (AboutBox, OnlyClicksInsideThePaintedLogoCount)
{
    // Right and bottom edges are exclusive: 686 + 176 = 862 and 442 + 26 = 468, so the last pixel
    // that counts is (861, 467).
    const juce::Rectangle<int> logo (686, 442, 176, 26);

    struct Click
    {
        int x, y;
        bool opens;
    };
    // The first two clicks are the opposite corner pixels inside the logo. The false ones each
    // step one pixel over a single edge, except the last, which is far away.
    const Click clicks[] = {
        { 686, 442, true },  { 861, 467, true },  { 700, 450, true },  { 862, 450, false },
        { 700, 468, false }, { 685, 450, false }, { 700, 441, false }, { 10, 10, false },
    };

    for (const auto& click : clicks)
        EXPECT_EQ (aboutBox::isLogoClick (logo, { click.x, click.y }), click.opens) << click.x << ", " << click.y;

    // Before the first paint the logo has no bounds.
    EXPECT_FALSE (aboutBox::isLogoClick ({}, { 0, 0 }));
    // A default rectangle has no width or height, so it contains no point at all, not even its own
    // corner at the origin tested above.
    EXPECT_FALSE (aboutBox::isLogoClick ({}, { 700, 450 }));
}

TEST (AboutBox, TextsAreLookedForInResourcesBesideTheModulesFolder)
{
    // The module sits in an architecture folder, so Resources is found one level above it, next to
    // x86_64-linux.
    const juce::File vst3Module ("/plugins/Vesperine.vst3/Contents/x86_64-linux/Vesperine.so");
    EXPECT_EQ (aboutBox::resourceFolderFor (vst3Module), juce::File ("/plugins/Vesperine.vst3/Contents/Resources"));

    // An LV2 module lies directly in its bundle, so here Resources is a sibling of the module
    // itself and not of the folder that holds it.
    const juce::File lv2Module ("/plugins/Vesperine.lv2/Vesperine.so");
    EXPECT_EQ (aboutBox::resourceFolderFor (lv2Module), juce::File ("/plugins/Vesperine.lv2/Resources"));

    const juce::File standalone ("/opt/vesperine/bin/Vesperine");
    EXPECT_EQ (aboutBox::resourceFolderFor (standalone), juce::File ("/opt/vesperine/Resources"));

    // An unknown module gives an empty File, which decideOpening() answers with the web site.
    EXPECT_EQ (aboutBox::resourceFolderFor ({}), juce::File());

    EXPECT_EQ (aboutBox::resourceFileNameFor (aboutBox::quickStart), "QuickStart.txt");
    EXPECT_EQ (aboutBox::resourceFileNameFor (aboutBox::manual), "Readme.txt");
    // These two results have no text file of their own, and an empty name says so.
    EXPECT_EQ (aboutBox::resourceFileNameFor (aboutBox::website), "");
    EXPECT_EQ (aboutBox::resourceFileNameFor (aboutBox::close), "");
}

TEST (AboutBox, MissingFilesAndFoldersFallBackToTheWebsite)
{
    const auto folder = uniqueTemporaryFolder ("vesperine-about");
    // Only Readme.txt is created. QuickStart.txt stays absent on purpose and serves as the missing
    // file below.
    const auto text = folder.getChildFile ("Readme.txt");
    text.replaceWithText ("manual");

    EXPECT_EQ (aboutBox::decideOpening (text), aboutBox::Opening::file);
    EXPECT_EQ (aboutBox::decideOpening ({}), aboutBox::Opening::website);
    // The folder does exist, so a bare existence check would choose it. Only a regular file may be
    // opened as a text.
    EXPECT_EQ (aboutBox::decideOpening (folder), aboutBox::Opening::website);
    EXPECT_EQ (aboutBox::decideOpening (folder.getChildFile ("QuickStart.txt")), aboutBox::Opening::website);

    OpenedThings opened;
    aboutBox::openFileOrWebsite (text, opened.calls());
    aboutBox::openFileOrWebsite (folder.getChildFile ("QuickStart.txt"), opened.calls());
    // Comparing whole lists also proves that each call opened one thing: the present file did not
    // open the web site as well, and the missing one was not handed to the viewer.
    EXPECT_EQ (opened.files, juce::Array<juce::File> ({ text }));
    EXPECT_EQ (opened.websites, juce::StringArray (website));

    // The checks above are EXPECTs, which let the test go on after a failure, so this clean-up is
    // still reached.
    folder.deleteRecursively();
}

TEST (AboutBox, EachResultOpensItsTarget)
{
    const auto resources = uniqueTemporaryFolder ("vesperine-resources");
    resources.getChildFile ("QuickStart.txt").replaceWithText ("quick");
    resources.getChildFile ("Readme.txt").replaceWithText ("manual");

    OpenedThings opened;
    // All four results go into the same record. "Close" has to leave no trace in it, and the two
    // files have to appear in the order in which they were asked for.
    aboutBox::handleResult (aboutBox::website, resources, opened.calls());
    aboutBox::handleResult (aboutBox::quickStart, resources, opened.calls());
    aboutBox::handleResult (aboutBox::manual, resources, opened.calls());
    aboutBox::handleResult (aboutBox::close, resources, opened.calls());

    EXPECT_EQ (opened.websites, juce::StringArray (website));
    EXPECT_EQ (opened.files, juce::Array<juce::File> (
                                 { resources.getChildFile ("QuickStart.txt"), resources.getChildFile ("Readme.txt") }));
    resources.deleteRecursively();
}

#if defined(VESPERINE_VST3_BUNDLE) && defined(VESPERINE_LV2_BUNDLE)
TEST (AboutBox, TheBuiltBundlesCarryBothTexts)
{
    // The two formats nest differently: the VST3 module is two folders below the bundle, the LV2
    // module directly in it. resourceFolderFor() has to find the texts from either.
    const juce::File modules[] = {
        juce::File (VESPERINE_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Vesperine.so"),
        juce::File (VESPERINE_LV2_BUNDLE).getChildFile ("libVesperine.so"),
    };

    for (const auto& module : modules)
    {
        // ASSERT ends the test at a bundle that was not built and prints its path, instead of
        // reporting each text as missing.
        ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();
        const auto resources = aboutBox::resourceFolderFor (module);

        for (const char* name : { "QuickStart.txt", "Readme.txt" })
        {
            const auto text = resources.getChildFile (name);
            // This check has to accompany the comparison below: loadFileAsString() gives an empty
            // string for a file it cannot read, so two missing files would compare as equal.
            EXPECT_EQ (aboutBox::decideOpening (text), aboutBox::Opening::file) << text.getFullPathName();
            EXPECT_EQ (
                text.loadFileAsString(),
                juce::File (VESPERINE_SOURCE_DIR).getChildFile ("resources").getChildFile (name).loadFileAsString());
        }
    }
}

// A copy of the VST3 bundle without its texts: "Quick Start" and "Manual" open the web site.
TEST (AboutBox, ABundleWithoutTextsOpensTheWebsite)
{
    const auto copy = uniqueTemporaryFolder ("vesperine-bundle").getChildFile ("Vesperine.vst3");
    // The texts are deleted from a copy, so the built bundle stays whole for the tests that need
    // them.
    ASSERT_TRUE (juce::File (VESPERINE_VST3_BUNDLE).copyDirectoryTo (copy));
    const auto module = copy.getChildFile ("Contents/x86_64-linux/Vesperine.so");
    const auto resources = aboutBox::resourceFolderFor (module);

    // Only the quick start goes at first. It falls back to the web site while the manual, still
    // present, opens as a file, which shows that the choice is made for each text separately.
    resources.getChildFile ("QuickStart.txt").deleteFile();
    OpenedThings opened;
    aboutBox::handleResult (aboutBox::quickStart, resources, opened.calls());
    aboutBox::handleResult (aboutBox::manual, resources, opened.calls());
    EXPECT_EQ (opened.websites, juce::StringArray (website));
    EXPECT_EQ (opened.files, juce::Array<juce::File> ({ resources.getChildFile ("Readme.txt") }));

    // With the whole folder gone the manual falls back too: the web site count rises from one to
    // two and the file count stays at one.
    resources.deleteRecursively();
    aboutBox::handleResult (aboutBox::manual, resources, opened.calls());
    EXPECT_EQ (opened.websites, juce::StringArray (website, website));
    EXPECT_EQ (opened.files.size(), 1);

    // The copy lies one level inside the unique folder, so deleting its parent removes both.
    copy.getParentDirectory().deleteRecursively();
}
#endif

//==============================================================================
namespace
{

// Delivers queued messages until the condition holds (or a generous while has passed).
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // The limit of five seconds makes a condition that does not come true fail its test instead of
    // hanging the run.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        // Drains everything queued before the condition is looked at again; the short sleep then
        // gives other threads time to post more.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    }
    // Asked once more, so a condition that came true just as the time ran out still counts.
    return condition();
}

// A prepared processor with its editor but no host window. The processor is declared first, so it
// outlives the editor that refers to it.
class AboutWindowFixture : public ::testing::Test
{
protected:
    AboutWindowFixture()
    {
        vesperine::host::ignoreXErrors();
        processor.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        // The caller owns the editor that createEditorIfNeeded() returns, hence the unique_ptr. An
        // editor of another class would turn into null in the cast.
        editor.reset (dynamic_cast<VesperineAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    }

    ~AboutWindowFixture() override
    {
        // JUCE expects this call before an editor is deleted, so that the processor drops its
        // pointer to it. Swapping the two lines would leave that pointer dangling for a moment and
        // trip a JUCE assertion in debug builds.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    VesperineAudioProcessor processor;
    std::unique_ptr<VesperineAudioProcessorEditor> editor;
};
} // namespace

TEST_F (AboutWindowFixture, TheLogoOpensTheBoxOnlyOnceItHasBeenPainted)
{
    const juce::Point<int> logoCentre (774, 455); // the middle of the logo's design rectangle at 900 x 480

    // The click lands where the logo will be, but nothing has been painted yet, so the logo bounds
    // are still empty and no window may open.
    editor->mouseDown (mouseEventAt (*editor, logoCentre.toFloat()));
    EXPECT_EQ (editor->getAboutWindow(), nullptr);

    // Taking a snapshot runs the paint code without a visible window, and painting is what fills
    // in the logo bounds.
    editor->createComponentSnapshot (editor->getLocalBounds());
    const auto logo = editor->getLogoBounds();
    ASSERT_FALSE (logo.isEmpty());

    // One pixel left of the logo's first column, the nearest miss; the next click is well away
    // from it.
    editor->mouseDown (mouseEventAt (*editor, logo.getTopLeft().translated (-1, 0).toFloat()));
    editor->mouseDown (mouseEventAt (*editor, juce::Point<float> (400.0f, 200.0f)));
    EXPECT_EQ (editor->getAboutWindow(), nullptr);

    editor->mouseDown (mouseEventAt (*editor, logo.getCentre().toFloat()));
    // ASSERT, because the lines below dereference the window.
    ASSERT_NE (editor->getAboutWindow(), nullptr);
    EXPECT_EQ (editor->getAboutWindow()->getName(), "About Vesperine");
    EXPECT_TRUE (editor->getAboutWindow()->isCurrentlyModal());

    // A second click replaces the box rather than stacking another.
    editor->mouseDown (mouseEventAt (*editor, logo.getTopLeft().toFloat()));
    ASSERT_NE (editor->getAboutWindow(), nullptr);

    // Escape works like "Close": the box goes and nothing is opened.
    static_cast<juce::Component*> (editor->getAboutWindow())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // Closing is finished by queued messages, so the window may still exist when keyPressed()
    // returns. Without pumping, nothing would deliver them in this test.
    EXPECT_TRUE (pumpUntil ([this] { return editor->getAboutWindow() == nullptr; }));
}
