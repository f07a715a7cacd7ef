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

// A text field inside root that is open for typing (a knob's value box being edited), or nothing.
juce::TextEditor* openTextField (juce::Component& root);

enum class After
{
    click,
    popupClosed
};

// If the keyboard focus is in the plug-in window that holds `component` (or, after one of the
// plug-in's own menus or dialogs has closed, has fallen back to the screen's root), it goes back to
// the host's window that held it before.
void returnToHost (juce::Component& component, After after = After::click);

// Keeps the keyboard with the host for one plug-in window: after every mouse press in it (a text
// field excepted), and on every tick of the window's timer, which also gives the keyboard to a text
// field while the user types into it.
class Keeper : private juce::MouseListener
{
public:
    explicit Keeper (juce::Component& window);
    ~Keeper() override;

    void tick();

private:
    void mouseDown (const juce::MouseEvent& event) override;

    juce::Component& window;
};
} // namespace hostKeyboardFocus
