#pragma once

// A plug-in's window as a host shows it, for the host tool and the tests: on the (virtual) X screen,
// with the message loop pumped by hand and clicks sent through the X server's test extension (on
// Windows, through SendInput).
#include "PluginHost.h"
#include "editor/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace vesperine::host
{
inline void pumpMessages (int milliseconds)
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

#if JUCE_WINDOWS
// Presses the left mouse button at a screen position through the system's input queue, as a user would.
class ScreenClicker
{
public:
    bool isAvailable() const noexcept { return true; }

    void click (juce::Point<int> position)
    {
        SetCursorPos (position.x, position.y);
        pumpMessages (100);
        send (MOUSEEVENTF_LEFTDOWN);
        pumpMessages (100);
        send (MOUSEEVENTF_LEFTUP);
    }

    // Presses at from, moves to to in a few steps and lets go there.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        SetCursorPos (from.x, from.y);
        pumpMessages (100);
        send (MOUSEEVENTF_LEFTDOWN);
        for (int step = 1; step <= 4; ++step)
        {
            pumpMessages (30);
            const auto at = from + (to - from) * step / 4;
            SetCursorPos (at.x, at.y);
        }
        pumpMessages (100);
        send (MOUSEEVENTF_LEFTUP);
    }

private:
    static void send (DWORD flags)
    {
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput (1, &input, sizeof (input));
    }
};
#else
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

    // Presses at from, moves to to in a few steps and lets go there.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        fakeMotion (display, -1, from.x, from.y, 0);
        flush (display);
        pumpMessages (100);
        fakeButton (display, 1, 1, 0);
        flush (display);
        for (int step = 1; step <= 4; ++step)
        {
            pumpMessages (30);
            const auto at = from + (to - from) * step / 4;
            fakeMotion (display, -1, at.x, at.y, 0);
            flush (display);
        }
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
#endif

// Opens a plug-in's window on the screen at its top-left corner, as a host shows it.
inline std::unique_ptr<juce::AudioProcessorEditor> openOnScreen (juce::AudioProcessor& plugin)
{
    vesperine::host::ignoreXErrors();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop (0);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        pumpMessages (100);
    }
    return editor;
}

// Takes the window off the screen and tells the plug-in, as a host does when it closes it.
inline void close (juce::AudioProcessor& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
}

// Where a control's centre is on the screen, the window at its design size of 900 x 480.
inline juce::Point<int> controlCentre (const juce::AudioProcessorEditor& editor, editorLayout::Control control)
{
    return editor.getScreenPosition() + editorLayout::designBoundsOf (control).getCentre();
}
inline juce::Point<int> captureButtonCentre (const juce::AudioProcessorEditor& editor)
{
    return controlCentre (editor, editorLayout::Control::captureButton);
}
// The capture scope: "One phrase", "Every phrase" and "Live" side by side; the centre of one of them.
inline juce::Point<int> scopeSegmentCentre (const juce::AudioProcessorEditor& editor, int segment)
{
    const auto bounds = editorLayout::designBoundsOf (editorLayout::Control::scopeSelector);
    return editor.getScreenPosition()
           + juce::Point<int> (bounds.getX() + (2 * segment + 1) * bounds.getWidth() / 6, bounds.getCentreY());
}
// Presses "Every phrase", then "Capture": a whole pass is armed and waits for the host to play.
inline void armAWholePass (ScreenClicker& clicker, const juce::AudioProcessorEditor& editor)
{
    clicker.click (scopeSegmentCentre (editor, 1));
    pumpMessages (100);
    clicker.click (captureButtonCentre (editor));
    pumpMessages (300);
}
inline juce::Point<int> dragButtonCentre (const juce::AudioProcessorEditor& editor)
{
    return controlCentre (editor, editorLayout::Control::dragButton);
}
} // namespace vesperine::host
