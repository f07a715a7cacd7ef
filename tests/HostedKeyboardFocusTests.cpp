// The built VST3's window embedded in a host's window under a window manager, as a desktop host shows
// it: clicks in the plug-in's window do what they do, and the keyboard stays with the host, so the
// host's own keys (the space bar for its transport) keep working.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "HostedWindow.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace
{
using namespace hostedWindow;
using XWindow = unsigned long;

// Reads the X server's input focus and window tree on a connection of the test's own.
class FocusProbe
{
public:
    FocusProbe()
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib == nullptr)
            return;
        const auto load = [xlib] (auto& function, const char* name)
        { function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (xlib, name)); };
        load (openDisplay, "XOpenDisplay");
        load (closeDisplay, "XCloseDisplay");
        load (getInputFocus, "XGetInputFocus");
        load (setInputFocus, "XSetInputFocus");
        load (queryPointer, "XQueryPointer");
        load (queryTree, "XQueryTree");
        load (freeData, "XFree");
        load (sync, "XSync");
        load (defaultRoot, "XDefaultRootWindow");
        if (openDisplay && closeDisplay && getInputFocus && setInputFocus && queryPointer && queryTree && freeData
            && sync && defaultRoot)
            display = openDisplay (nullptr);
    }

    ~FocusProbe()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    XWindow focus() const
    {
        XWindow window = 0;
        int revertTo = 0;
        sync (display, 0);
        getInputFocus (display, &window, &revertTo);
        return window;
    }

    void giveFocusTo (XWindow window) const
    {
        setInputFocus (display, window, 1 /* RevertToPointerRoot */, 0 /* CurrentTime */);
        sync (display, 0);
    }

    // The innermost window under the mouse pointer.
    XWindow windowUnderPointer() const
    {
        XWindow window = defaultRoot (display);
        for (int depth = 0; depth < 64; ++depth)
        {
            XWindow root = 0, child = 0;
            int rootX, rootY, x, y;
            unsigned int mask;
            if (! queryPointer (display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) || child == 0)
                return window;
            window = child;
        }
        return window;
    }

    bool isInside (XWindow window, XWindow ancestor) const
    {
        for (int depth = 0; window != 0 && depth < 64; ++depth)
        {
            if (window == ancestor)
                return true;
            XWindow root = 0, parent = 0;
            XWindow* children = nullptr;
            unsigned int count = 0;
            if (! queryTree (display, window, &root, &parent, &children, &count))
                return false;
            if (children != nullptr)
                freeData (children);
            if (parent == root)
                return false;
            window = parent;
        }
        return false;
    }

private:
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*getInputFocus) (void*, XWindow*, int*) = nullptr;
    int (*setInputFocus) (void*, XWindow, int, unsigned long) = nullptr;
    int (*queryPointer) (void*, XWindow, XWindow*, XWindow*, int*, int*, int*, int*, unsigned int*) = nullptr;
    int (*queryTree) (void*, XWindow, XWindow*, XWindow*, XWindow**, unsigned int*) = nullptr;
    int (*freeData) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    XWindow (*defaultRoot) (void*) = nullptr;
    void* display = nullptr;
};

// Openbox on the test's display while the test runs.
class WindowManager
{
public:
    bool start()
    {
        if (! juce::File ("/usr/bin/openbox").existsAsFile() || ! process.start ("/usr/bin/openbox --sm-disable", 0))
            return false;
        pumpMessages (1000);
        return process.isRunning();
    }

    ~WindowManager()
    {
        if (process.isRunning())
            process.kill();
    }

private:
    juce::ChildProcess process;
};

juce::String describe (XWindow window) { return "0x" + juce::String::toHexString ((juce::int64) window); }
} // namespace

TEST (HostedKeyboardFocus, ClicksInTheWindowLeaveTheKeyboardWithTheHost)
{
    juce::InterProcessLock screenLock ("vesperine-tests-screen");
    ASSERT_TRUE (screenLock.enter (60000));
    ScreenClicker clicker;
    FocusProbe x11;
    if (! clicker.isAvailable() || ! x11.isAvailable())
        GTEST_SKIP() << "no X display with the XTEST extension";
    WindowManager windowManager;
    ASSERT_TRUE (windowManager.start()) << "openbox could not start on this display";

    vesperine::host::PluginHost host;
    juce::String error;
    auto plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = 8 * 48000;
    plugin->setPlayHead (&playHead);

    auto editor = openOnScreen (*plugin);
    ASSERT_NE (editor, nullptr);
    pumpMessages (500);
    const auto hostWindow = (XWindow) editor->getPeer()->getNativeHandle();
    x11.giveFocusTo (hostWindow); // the user has been working in the host
    pumpMessages (200);

    enum Parameter
    {
        decaySec = 6,
        mode = 18
    };
    const float decayBefore = plugin->getParameters()[decaySec]->getValue();
    const float modeBefore = plugin->getParameters()[mode]->getValue();

    struct Target
    {
        const char* name;
        juce::Point<int> inWindow; // in the 900 x 480 window
    };
    const Target targets[] = { { "Capture", { 515, 420 } }, { "Decay knob", { 69, 135 } },
                               { "Mode selector", { 72, 411 } } };
    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.name);
        clicker.click (editor->getScreenPosition() + target.inWindow);
        pumpMessages (300);

        const auto pluginWindow = x11.windowUnderPointer();
        ASSERT_NE (pluginWindow, hostWindow);
        ASSERT_TRUE (x11.isInside (pluginWindow, hostWindow)) << "the plug-in's window is not embedded in the host's";
        const auto focus = x11.focus();
        EXPECT_FALSE (x11.isInside (focus, pluginWindow))
            << "the plug-in's window " << describe (pluginWindow) << " holds the keyboard";
        EXPECT_TRUE (x11.isInside (focus, hostWindow)) << "the focus is on " << describe (focus);
    }

    EXPECT_EQ (plugin->getParameters()[decaySec]->getValue(), decayBefore);
    EXPECT_EQ (plugin->getParameters()[mode]->getValue(), modeBefore);

    // The click on "Capture" armed a capture: a word played in is recorded and saved.
    auto take = EngineHarness::makeTake (48000.0, 4.0, 1.0);
    vesperine::host::processInBlocks (*plugin, playHead, take, 512);
    playHead.isPlaying = false;
    for (int i = 0; i < 100; ++i)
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
    EXPECT_NE (xml->getChildByName ("CAPTURE"), nullptr) << "the click on \"Capture\" recorded nothing";

    close (*plugin, editor);
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();
}

#endif
