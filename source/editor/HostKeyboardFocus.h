#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in window leaves the keyboard to the host, so keys such as the space bar keep starting
// and stopping the host's transport after a click in the window. Only a text field holds the
// keyboard, while the user types into it.
namespace hostKeyboardFocus
{
// No control below root takes the keyboard focus, on a click or otherwise. Text fields that the
// controls open for typing (a knob's value box) still do while they are open.
void neverTakeFocus (juce::Component& root);

// The framework's X11 window code moves the X input focus into the plug-in's window on every mouse
// press. If the focus is in the window of `window` now, it goes back to the host window that embeds
// it; after one of the plug-in's own menus or dialogs has closed, the focus has fallen back to the
// screen's root and goes back as well. Elsewhere the framework leaves the host's focus alone, and
// this does nothing.
enum class After
{
    click,
    popupClosed
};
void returnToHost (juce::Component& window, After after = After::click);

// True while a text field inside root is open for typing.
bool isTyping (const juce::Component& root);

// Hands the focus back after every mouse press inside the window, except in a text field.
class Keeper : private juce::MouseListener
{
public:
    explicit Keeper (juce::Component& window);
    ~Keeper() override;

private:
    void mouseDown (const juce::MouseEvent& event) override;

    juce::Component& window;
};
} // namespace hostKeyboardFocus
