// The window of the built VST3, opened by the test host the way a host opens it: on the (virtual)
// screen, resized, closed and reopened, and clicked with the X server's test extension.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Presses the left mouse button at a screen position through the XTEST extension, as a user would.
class ScreenClicker
{
public:
    ScreenClicker()
    {
        if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
            flush = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XFlush"));
        }
        if (auto* xtest = dlopen ("libXtst.so.6", RTLD_NOW))
        {
            fakeMotion = reinterpret_cast<FakeMotion> (dlsym (xtest, "XTestFakeMotionEvent"));
            fakeButton = reinterpret_cast<FakeButton> (dlsym (xtest, "XTestFakeButtonEvent"));
        }
        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && fakeMotion != nullptr
            && fakeButton != nullptr)
            display = openDisplay (nullptr);
    }

    ~ScreenClicker()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    void click (juce::Point<int> position)
    {
        fakeMotion (display, -1, position.x, position.y, 0);
        flush (display);
        pumpMessages (100);
        fakeButton (display, 1, 1, 0);
        flush (display);
        pumpMessages (100);
        fakeButton (display, 1, 0, 0);
        flush (display);
    }

private:
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr, flush = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    void* display = nullptr;
};

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CTest may run these in parallel processes on one virtual screen: one window at a time.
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
    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        vesperine::host::ignoreXErrors();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setTopLeftPosition (0, 0);
            editor->setVisible (true);
            pumpMessages (100);
        }
        return editor;
    }

    void close (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
    }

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

    // "Capture" sits at (350, 404, 330, 32) in the 900 x 480 window.
    clicker.click (editor->getScreenPosition() + juce::Point<int> (515, 420));
    pumpMessages (300);

    auto take = EngineHarness::makeTake (48000.0, 4.0, 1.0);
    vesperine::host::processInBlocks (*plugin, playHead, take, 512);
    playHead.isPlaying = false;
    for (int i = 0; i < 300; ++i)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        vesperine::host::processInBlocks (*plugin, playHead, silence, 512);
        pumpMessages (5);
    }

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto state = vesperine::host::unwrapVst3State (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* capture = xml->getChildByName ("CAPTURE");
    ASSERT_NE (capture, nullptr) << "the click on \"Capture\" recorded nothing";

    close (editor);
    plugin->setPlayHead (nullptr);
}

#endif
