// The window of the built VST3, opened by the test host the way a host opens it: on the (virtual)
// screen, resized, closed and reopened, and clicked with the X server's test extension.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "HostedCapture.h"
#include "HostedWindow.h"
#include "TestPaths.h"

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

#endif
