// The window of the built VST3, opened by the test host the way a host opens it: on the (virtual)
// screen, resized, closed and reopened, and clicked with the X server's test extension.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "HostedCapture.h"
#include "HostedWindow.h"
#include "TestPaths.h"
#include "editor/EditorLayout.h"
#include "processor/VesperineAudioProcessor.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using namespace hostedWindow;

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One window at a time on the shared screen: CTest's "display" lock orders the Linux runs, this
        // lock the Windows shards under Wine.
        ASSERT_TRUE (screenLock.enter (60000));
        juce::String error;
        plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Opens the window on the screen at its top-left corner, as a host shows it.
    std::unique_ptr<juce::AudioProcessorEditor> open() { return openOnScreen (*plugin); }
    void close (std::unique_ptr<juce::AudioProcessorEditor>& editor) { hostedWindow::close (*plugin, editor); }

    juce::InterProcessLock screenLock { "vesperine-tests-screen" };
    vesperine::host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedEditor, OpensAtTheDesignSizeAndResizesInItsShape)
{
    ASSERT_TRUE (plugin->hasEditor());
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 480);

    struct Request
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Request requests[] = {
        { 1200, 640, 1200, 640 }, { 675, 360, 675, 360 }, { 1800, 960, 1800, 960 },
        { 1000, 480, 900, 480 },  { 300, 160, 675, 360 }, { 2400, 1280, 1800, 960 },
    };
    for (const auto& request : requests)
    {
        SCOPED_TRACE (juce::String (request.width) + "x" + juce::String (request.height));
        editor->setSize (request.width, request.height);
        pumpMessages (50);
        EXPECT_EQ (editor->getWidth(), request.expectedWidth);
        EXPECT_EQ (editor->getHeight(), request.expectedHeight);
    }
    close (editor);
}

TEST_F (HostedEditor, ClosesAndReopensTwentyTimesWhileAudioRuns)
{
    vesperine::host::ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 4096);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        auto editor = open();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 480);
        editor->setSize (1200, 640);
        audio.clear();
        vesperine::host::processInBlocks (*plugin, playHead, audio, 512);
        pumpMessages (30);
        close (editor);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    plugin->setPlayHead (nullptr);
}

TEST_F (HostedEditor, ACaptureStartedFromTheWindowsButtonEndsWithASavedTake)
{
    ScreenClicker clicker;
    if (! clicker.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";

    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = 8 * 48000;
    plugin->setPlayHead (&playHead);
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    pumpMessages (300);

    clicker.click (captureButtonCentre (*editor));
    pumpMessages (300);

    EXPECT_TRUE (playsAWordAndSavesTheTake (*plugin, playHead, 300)) << "the click on \"Capture\" recorded nothing";

    close (editor);
    plugin->setPlayHead (nullptr);
}

#if defined(VESPERINE_LV2_BUNDLE) && ! JUCE_WINDOWS
namespace
{
// Stopped blocks for a while, so the render worker's swells install; then the pass played again from
// timeline 0 with silence in, in "Swell Only".
juce::AudioBuffer<float> swellsOfThePass (juce::AudioProcessor& processor, vesperine::host::ScriptedPlayHead& playHead)
{
    playHead.isPlaying = false;
    for (int i = 0; i < 200; ++i)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        vesperine::host::processInBlocks (processor, playHead, silence, 512);
        pumpMessages (10);
    }
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (16) == "Mode")
            parameter->setValueNotifyingHost (1.0f);
    playHead.isPlaying = true;
    playHead.timeInSamples = 0;
    juce::AudioBuffer<float> played (2, 9 * 48000);
    played.clear();
    vesperine::host::processInBlocks (processor, playHead, played, 512);
    return played;
}
} // namespace

// The LV2 bundle loaded through the framework's LV2 hosting, its window to be opened and clicked on
// the shared screen.
class HostedLv2Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! clicker.isAvailable())
            GTEST_SKIP() << "no X display with the XTEST extension";
        ASSERT_TRUE (screenLock.enter (60000));
        juce::String error;
        lv2 = host.load (juce::File (VESPERINE_LV2_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (lv2, nullptr) << error;
        lv2->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (lv2 != nullptr)
        {
            lv2->setPlayHead (nullptr);
            lv2->releaseResources();
        }
    }

    ScreenClicker clicker;
    juce::InterProcessLock screenLock { "vesperine-tests-screen" };
    vesperine::host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> lv2;
};

// The LV2 bundle from its own window: "Every phrase", "Capture", a pass, and the swells the plug-in
// then plays are those the product's processor makes of the same pass.
TEST_F (HostedLv2Window, WholePassFromTheWindowPlaysTheProcessorsSwells)
{
    vesperine::host::ScriptedPlayHead playHead;
    playHead.isPlaying = false;
    lv2->setPlayHead (&playHead);
    auto editor = openOnScreen (*lv2);
    ASSERT_NE (editor, nullptr);
    pumpMessages (300);
    armAWholePass (clicker, *editor);

    auto stem = EngineHarness::makeThreeWords (48000.0);
    playHead.isPlaying = true;
    vesperine::host::processInBlocks (*lv2, playHead, stem, 512);
    const auto fromLv2 = swellsOfThePass (*lv2, playHead);

    VesperineAudioProcessor reference;
    reference.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reference.prepareToPlay (48000.0, 512);
    vesperine::host::ScriptedPlayHead referenceHead;
    reference.setPlayHead (&referenceHead);
    reference.engine.setCaptureScope (CaptureScope::everyPhrase);
    ASSERT_TRUE (reference.engine.startPassCapture());
    auto referenceStem = EngineHarness::makeThreeWords (48000.0);
    vesperine::host::processInBlocks (reference, referenceHead, referenceStem, 512);
    const auto expected = swellsOfThePass (reference, referenceHead);
    reference.setPlayHead (nullptr);

    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    float worst = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (fromLv2.getSample (channel, i) - expected.getSample (channel, i)));
    EXPECT_LE (worst, 1.0e-6f);

    hostedWindow::close (*lv2, editor);
}

// The host's window keeps the size of the plug-in's window: after the host resizes it to a shape the
// window does not take, and after the user drags the window's own resize corner.
TEST_F (HostedLv2Window, HostWindowFollowsTheWindowsSize)
{
    auto editor = openOnScreen (*lv2);
    ASSERT_NE (editor, nullptr);
    pumpMessages (300);
    EXPECT_EQ (editor->getBounds().getWidth(), 900);
    EXPECT_EQ (editor->getBounds().getHeight(), 480);
    EXPECT_TRUE (editor->isResizable()) << "the bundle describes a window the user may not resize";

    const auto corner = editor->getScreenPosition() + juce::Point<int> (897, 477);
    clicker.drag (corner, corner - juce::Point<int> (150, 80));
    pumpMessages (500);
    EXPECT_EQ (editor->getWidth(), 750);
    EXPECT_EQ (editor->getHeight(), 400);

    editor->setSize (1200, 400); // not the window's shape, which it keeps
    pumpMessages (500);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), editorLayout::heightForWidth (1200));

    hostedWindow::close (*lv2, editor);
}

// A choice made in the plug-in's window reaches the host's parameter, so its controls and automation
// show it.
TEST_F (HostedLv2Window, ChoiceMadeInTheWindowReachesTheHost)
{
    juce::AudioProcessorParameter* mode = nullptr;
    for (auto* parameter : lv2->getParameters())
        if (parameter->getName (16) == "Mode")
            mode = parameter;
    ASSERT_NE (mode, nullptr);
    ASSERT_EQ (mode->getValue(), 0.0f);

    auto editor = openOnScreen (*lv2);
    ASSERT_NE (editor, nullptr);
    pumpMessages (300);
    const auto selector = editorLayout::designBoundsOf (editorLayout::Control::modeSelector);
    clicker.click (editor->getScreenPosition() + selector.getCentre() + juce::Point<int> (selector.getWidth() / 4, 0));
    pumpMessages (200);

    vesperine::host::ScriptedPlayHead playHead;
    lv2->setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 4 * 512);
    audio.clear();
    vesperine::host::processInBlocks (*lv2, playHead, audio, 512);
    pumpMessages (100);
    EXPECT_EQ (mode->getValue(), 1.0f) << "\"Swell Only\" chosen in the window did not reach the host";

    hostedWindow::close (*lv2, editor);
}
#endif

#endif
