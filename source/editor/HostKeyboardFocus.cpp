#if defined(__linux__) || defined(__FreeBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #define VESPERINE_X11_FOCUS 1
#endif

#include "HostKeyboardFocus.h"

namespace hostKeyboardFocus
{
void neverTakeFocus (juce::Component& root)
{
    root.setWantsKeyboardFocus (false);
    root.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : root.getChildren())
        neverTakeFocus (*child);
}

bool isTyping (const juce::Component& root)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && root.isParentOf (focused);
}

#if VESPERINE_X11_FOCUS
namespace
{
struct X11
{
    ::Display* display;
    juce::X11Symbols& calls;

    ::Window parentOf (::Window window, ::Window& root) const
    {
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (calls.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            calls.xFree (children);
        return parent;
    }

    bool isInside (::Window window, ::Window ancestor) const
    {
        ::Window root = 0;
        for (int depth = 0; window != 0 && depth < 64; ++depth)
        {
            if (window == ancestor)
                return true;
            window = parentOf (window, root);
            if (window == root)
                return false;
        }
        return false;
    }

    bool isManagedTopLevel (::Window window) const
    {
        const auto wmState = calls.xInternAtom (display, "WM_STATE", True);
        if (wmState == 0)
            return false;
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, bytesAfter = 0;
        unsigned char* data = nullptr;
        calls.xGetWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                  &bytesAfter, &data);
        if (data != nullptr)
            calls.xFree (data);
        return type != 0;
    }

    // The host's top-level window that embeds ours: the client window the window manager manages, or
    // without a window manager the window just below the root. Nothing when ours is a top-level itself.
    ::Window hostWindowOf (::Window ours) const
    {
        if (isManagedTopLevel (ours))
            return 0;
        ::Window window = ours, managed = 0, root = 0;
        for (int depth = 0; depth < 64; ++depth)
        {
            const auto parent = parentOf (window, root);
            if (parent == 0)
                return 0;
            if (parent == root)
                return managed != 0 ? managed : (window != ours ? window : 0);
            if (isManagedTopLevel (parent))
                managed = parent;
            window = parent;
        }
        return 0;
    }
};
} // namespace

void returnToHost (juce::Component& window, After after)
{
    auto* peer = window.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    const X11 x11 { windowSystem->getDisplay(), *juce::X11Symbols::getInstance() };
    const auto ours = (::Window) peer->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    ::Window focus = 0;
    int revertTo = 0;
    x11.calls.xGetInputFocus (x11.display, &focus, &revertTo);
    const auto root = x11.calls.xDefaultRootWindow (x11.display);
    const bool fellBackToRoot = focus == PointerRoot || focus == None || focus == root;
    const bool focusIsOurs = ! fellBackToRoot && x11.isInside (focus, ours);
    if (! focusIsOurs && ! (after == After::popupClosed && fellBackToRoot))
        return;

    // Requested on the framework's own connection, so it follows the framework's request of this press.
    if (const auto host = x11.hostWindowOf (ours); host != 0)
        x11.calls.xSetInputFocus (x11.display, host, RevertToParent, CurrentTime);
}
#else
void returnToHost (juce::Component&, After) {}
#endif

Keeper::Keeper (juce::Component& w) : window (w)
{
    window.addMouseListener (this, true);
}

Keeper::~Keeper()
{
    window.removeMouseListener (this);
}

void Keeper::mouseDown (const juce::MouseEvent& event)
{
    auto* pressed = event.eventComponent;
    const bool inTextField = dynamic_cast<juce::TextEditor*> (pressed) != nullptr
                             || (pressed != nullptr && pressed->findParentComponentOfClass<juce::TextEditor>() != nullptr);
    if (! inTextField)
        returnToHost (window);
}
} // namespace hostKeyboardFocus
