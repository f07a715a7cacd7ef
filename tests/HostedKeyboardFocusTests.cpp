// The built VST3's window embedded in a host's window under a window manager, as a desktop host shows
// it: clicks in the plug-in's window do what they do, and the keyboard stays with the host, so the
// host's own keys (the space bar for its transport) keep working.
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
        load (createWindow, "XCreateSimpleWindow");
        load (selectInput, "XSelectInput");
        load (mapWindow, "XMapWindow");
        load (destroyWindow, "XDestroyWindow");
        load (pending, "XPending");
        load (nextEvent, "XNextEvent");
        load (keysymToKeycode, "XKeysymToKeycode");
        load (setErrorHandler, "XSetErrorHandler");
        if (auto* xtest = dlopen ("libXtst.so.6", RTLD_NOW))
            fakeKey = reinterpret_cast<decltype (fakeKey)> (dlsym (xtest, "XTestFakeKeyEvent"));
        if (openDisplay && closeDisplay && getInputFocus && setInputFocus && queryPointer && queryTree && freeData
            && sync && defaultRoot && createWindow && selectInput && mapWindow && destroyWindow && pending
            && nextEvent && keysymToKeycode && fakeKey && setErrorHandler)
            display = openDisplay (nullptr);
    }

    ~FocusProbe()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    // A 1 x 1 window inside the host's window that holds the host's keyboard, as toolkits of desktop
    // hosts keep one: key presses while it has the focus are the host's.
    XWindow makeHostKeyWindow (XWindow hostWindow)
    {
        const auto window = createWindow (display, hostWindow, 0, 0, 1, 1, 0, 0, 0);
        selectInput (display, window, 1L << 0 /* KeyPressMask */);
        mapWindow (display, window);
        sync (display, 0);
        return window;
    }

    void destroy (XWindow window)
    {
        destroyWindow (display, window);
        sync (display, 0);
    }

    // Presses and releases keys through the X server's test extension, as a user would.
    void type (std::initializer_list<unsigned long> keysyms)
    {
        for (const auto keysym : keysyms)
        {
            const auto keycode = keysymToKeycode (display, keysym);
            fakeKey (display, keycode, 1, 0);
            fakeKey (display, keycode, 0, 0);
            sync (display, 0);
            pumpMessages (50);
        }
    }

    void pressSpace() { type ({ 0x20 /* XK_space */ }); }

    // Counts the key presses that reached `window`, waiting up to a second for the first one.
    int keyPressesAt (XWindow window)
    {
        int count = 0;
        for (int waited = 0; waited < 1000 && count == 0; waited += 10)
        {
            while (pending (display) > 0)
            {
                long event[24] = {};
                nextEvent (display, event);
                const int type = *reinterpret_cast<int*> (event);
                const auto eventWindow = static_cast<XWindow> (event[4]); // XKeyEvent: type, serial, send_event, display, window
                if (type == 2 /* KeyPress */ && eventWindow == window)
                    ++count;
            }
            juce::Thread::sleep (10);
        }
        return count;
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    // From here on every X error of the process is counted, as a host whose toolkit ends on any X
    // error would see it, until the handler before is put back.
    void countXErrors()
    {
        xErrors = 0;
        handlerBefore = setErrorHandler ([] (void*, void*) -> int
                                         {
                                             ++xErrors;
                                             return 0;
                                         });
    }
    void stopCountingXErrors() { setErrorHandler (handlerBefore); }
    static int xErrorsSeen() { return xErrors; }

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
    XWindow (*createWindow) (void*, XWindow, int, int, unsigned int, unsigned int, unsigned int, unsigned long,
                             unsigned long) = nullptr;
    int (*selectInput) (void*, XWindow, long) = nullptr;
    int (*mapWindow) (void*, XWindow) = nullptr;
    int (*destroyWindow) (void*, XWindow) = nullptr;
    int (*pending) (void*) = nullptr;
    int (*nextEvent) (void*, long*) = nullptr;
    unsigned char (*keysymToKeycode) (void*, unsigned long) = nullptr;
    int (*fakeKey) (void*, unsigned int, int, unsigned long) = nullptr;
    using ErrorHandler = int (*) (void*, void*);
    ErrorHandler (*setErrorHandler) (ErrorHandler) = nullptr;
    ErrorHandler handlerBefore = nullptr;
    static inline int xErrors = 0;
    void* display = nullptr;
};

// Openbox on the test's display while the test runs. A click leaves the focus alone here: a desktop
// host's toolkit keeps it on its key window when the window manager focuses the host's window on a
// click, so the net effect is the same, and what moves it can only be the plug-in.
class WindowManager
{
public:
    bool start()
    {
        if (! juce::File ("/usr/bin/openbox").existsAsFile() || ! config.replaceWithText (configText))
            return false;
        if (! process.start ("/usr/bin/openbox --sm-disable --config-file " + config.getFullPathName(), 0))
            return false;
        pumpMessages (1000);
        return process.isRunning();
    }

    ~WindowManager()
    {
        if (process.isRunning())
            process.kill();
        config.deleteFile();
    }

private:
    static constexpr const char* configText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
        "  <focus><focusNew>no</focusNew><followMouse>no</followMouse></focus>\n"
        "  <mouse></mouse>\n"
        "</openbox_config>\n";
    juce::ChildProcess process;
    juce::File config = juce::File::createTempFile ("openbox-rc.xml");
};

juce::String describe (XWindow window) { return "0x" + juce::String::toHexString ((juce::int64) window); }

// The test host's own window code would move the keyboard to a key window of its own whenever its
// window gains the focus; here the host's keyboard is the test's key window alone.
void leaveKeyboardToTheTest (juce::Component& hostWindowContent)
{
    std::function<void (juce::Component&)> leaveKeyboardAlone = [&] (juce::Component& component)
    {
        component.setWantsKeyboardFocus (false);
        for (auto* child : component.getChildren())
            leaveKeyboardAlone (*child);
    };
    leaveKeyboardAlone (hostWindowContent);
    juce::Component::unfocusAllComponents();
}

// The built VST3 loaded and prepared, with the test's screen, window manager and X probe.
class HostedKeyboardFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! clicker.isAvailable() || ! x11.isAvailable())
            GTEST_SKIP() << "no X display with the XTEST extension";
        ASSERT_TRUE (windowManager.start()) << "openbox could not start on this display";

        juce::String error;
        plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 512);
    }

    struct HostWindows
    {
        XWindow window = 0;    // the host's window around the plug-in's
        XWindow keyWindow = 0; // the host's window that holds its keyboard
    };

    // The plug-in's window opened in the host's, with the keyboard in the host's key window, as when
    // the user has been working in the host; the window's timer has noted that window.
    HostWindows openWithTheKeyboardInTheHost (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        editor = openOnScreen (*plugin);
        if (editor == nullptr)
            return {};
        pumpMessages (500);
        leaveKeyboardToTheTest (*editor);
        HostWindows host;
        host.window = (XWindow) editor->getPeer()->getNativeHandle();
        host.keyWindow = x11.makeHostKeyWindow (host.window);
        x11.giveFocusTo (host.keyWindow);
        pumpMessages (200);
        return host;
    }

    ScreenClicker clicker;
    FocusProbe x11;
    WindowManager windowManager;
    vesperine::host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedKeyboardFocus, ClicksInTheWindowLeaveTheKeyboardWithTheHost)
{
    vesperine::host::ScriptedPlayHead playHead;
    playHead.timeInSamples = 8 * 48000;
    plugin->setPlayHead (&playHead);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto [hostWindow, hostKeyWindow] = openWithTheKeyboardInTheHost (editor);
    ASSERT_NE (editor, nullptr);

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
    const auto capture = editorLayout::designBoundsOf (editorLayout::Control::captureButton);
    const Target targets[] = { { "Capture", { capture.getRight() - 15, capture.getCentreY() } }, { "Decay knob", { 69, 135 } },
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
        EXPECT_EQ (focus, hostKeyWindow) << "the focus is on " << describe (focus) << ", the plug-in's window is "
                                         << describe (pluginWindow);

        // With the mouse still over the plug-in, the space bar reaches the host.
        x11.pressSpace();
        EXPECT_EQ (x11.keyPressesAt (hostKeyWindow), 1);
    }

    EXPECT_EQ (plugin->getParameters()[decaySec]->getValue(), decayBefore);
    EXPECT_EQ (plugin->getParameters()[mode]->getValue(), modeBefore);

    // The Decay knob's value box holds the keyboard while the user types into it, then gives it back.
    clicker.click (editor->getScreenPosition() + juce::Point<int> (69, 174));
    pumpMessages (300);
    x11.type ({ 0x33 /* 3 */, 0xff0d /* Return */ });
    pumpMessages (300);
    auto* decay = plugin->getParameters()[decaySec];
    EXPECT_EQ (decay->getText (decay->getValue(), 64), "3.00");
    EXPECT_EQ (x11.focus(), hostKeyWindow) << "the focus is on " << describe (x11.focus());
    x11.pressSpace();
    EXPECT_EQ (x11.keyPressesAt (hostKeyWindow), 1);

    // The click on "Capture" armed a capture: a word played in is recorded and saved.
    EXPECT_TRUE (playsAWordAndSavesTheTake (*plugin, playHead, 100)) << "the click on \"Capture\" recorded nothing";

    close (*plugin, editor);
    x11.destroy (hostKeyWindow);
    plugin->setPlayHead (nullptr);
    plugin->releaseResources();
}

// The host may destroy a window of its own between the keyboard code's X calls, such as the window
// that held the keyboard last. No X error may reach the host for it, since a host whose toolkit
// treats X errors as fatal would end. (The framework's own window code is not counted: closing the
// window below makes it ask about its window after the host destroyed it.)
TEST_F (HostedKeyboardFocus, WindowsTheHostDestroyedRaiseNoXError)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("window opened " + std::to_string (round + 1) + " times");
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        const auto [hostWindow, hostKeyWindow] = openWithTheKeyboardInTheHost (editor);
        ASSERT_NE (editor, nullptr);

        // The pointer over a blank part of the plug-in's window (its title bar), to find that window
        // once it is there.
        clicker.click (editor->getScreenPosition() + juce::Point<int> (450, 22));
        auto pluginWindow = x11.windowUnderPointer();
        for (int waited = 0; waited < 2000 && (pluginWindow == hostWindow || ! x11.isInside (pluginWindow, hostWindow));
             waited += 100)
        {
            pumpMessages (100);
            pluginWindow = x11.windowUnderPointer();
        }
        ASSERT_TRUE (pluginWindow != hostWindow && x11.isInside (pluginWindow, hostWindow));

        x11.countXErrors();
        x11.destroy (hostKeyWindow);
        x11.giveFocusTo (pluginWindow); // the window's timer gives the keyboard back to a window that is gone
        pumpMessages (300);
        x11.stopCountingXErrors();
        EXPECT_EQ (FocusProbe::xErrorsSeen(), 0);
        EXPECT_FALSE (x11.isInside (x11.focus(), pluginWindow)) << "the keyboard stayed in the plug-in's window";
        close (*plugin, editor);
        pumpMessages (200);
    }
    plugin->releaseResources();
}

#endif
