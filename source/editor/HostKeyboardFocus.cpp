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

juce::TextEditor* openTextField (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isShowing())
            return field;
        if (auto* field = openTextField (*child))
            return field;
    }
    return nullptr;
}

#if VESPERINE_X11_FOCUS
namespace
{
// Kept on the plug-in window's top-level component: the host window that held the keyboard last,
// and whether the native window is embedded in a host's and managed by a window manager (both
// checked once per native window).
const juce::Identifier hostFocusProperty { "vesperineHostFocusWindow" };
const juce::Identifier checkedProperty { "vesperineCheckedWindow" };
const juce::Identifier embeddedProperty { "vesperineEmbedded" };
const juce::Identifier managedProperty { "vesperineManaged" };

// The framework's X11 window code asks for the input focus on every mouse press, with the window's
// _NET_WM_USER_TIME as the request's time. A time before the server's last focus change makes the
// server ignore the request, so a window embedded in a host's carries the time 1.
constexpr long timeBeforeAnyFocusChange = 1;

// Keeps the X errors of our own calls to ourselves. A window of the host's can be gone by the time we
// ask about it (the host closes the plug-in window, or moves the focus, between two of our calls),
// and hosts whose toolkit treats any X error as fatal would end on it. Used under the X lock.
class ScopedXErrorTrap
{
public:
    explicit ScopedXErrorTrap (::Display* d) : display (d), calls (*juce::X11Symbols::getInstance())
    {
        calls.xSync (display, False); // errors of earlier requests still go to the handler they belong to
        previous = calls.xSetErrorHandler (keepError);
    }

    ~ScopedXErrorTrap()
    {
        calls.xSync (display, False);
        calls.xSetErrorHandler (previous);
    }

private:
    static int keepError (::Display*, XErrorEvent*) { return 0; }

    ::Display* display;
    juce::X11Symbols& calls;
    XErrorHandler previous = nullptr;
};

class X11
{
public:
    X11 (::Display* d) : display (d), calls (*juce::X11Symbols::getInstance()) {}

    ::Window focus() const
    {
        ::Window window = 0;
        int revertTo = 0;
        calls.xGetInputFocus (display, &window, &revertTo);
        return window;
    }

    bool exists (::Window window) const
    {
        XWindowAttributes attributes;
        return calls.xGetWindowAttributes (display, window, &attributes) != 0;
    }

    void giveFocusTo (::Window window) const
    {
        calls.xSetInputFocus (display, window, RevertToParent, CurrentTime);
        calls.xSync (display, False);
    }

    bool isRootOrNone (::Window window) const
    {
        return window == None || window == PointerRoot || window == calls.xDefaultRootWindow (display);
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

    // The host's top-level window around ours: the client window the window manager manages, or
    // without a window manager the window just below the root. 0 when ours is a top-level itself.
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

    // Whether window is, or lies inside, a program's window that the window manager manages. The
    // manager's own windows (frames, the window it parks the keyboard on) are not.
    bool isInsideManagedWindow (::Window window) const
    {
        ::Window root = 0;
        for (int depth = 0; window != 0 && depth < 64; ++depth)
        {
            if (isManagedTopLevel (window))
                return true;
            window = parentOf (window, root);
            if (window == root)
                return false;
        }
        return false;
    }

    void defuseFocusRequestsOf (::Window window) const
    {
        const auto userTime = calls.xInternAtom (display, "_NET_WM_USER_TIME", False);
        long time = timeBeforeAnyFocusChange;
        calls.xChangeProperty (display, window, userTime, XA_CARDINAL, 32, PropModeReplace,
                               reinterpret_cast<unsigned char*> (&time), 1);
    }

private:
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

    bool isManagedTopLevel (::Window window) const
    {
        const auto wmState = calls.xInternAtom (display, "WM_STATE", True);
        if (wmState == None)
            return false;
        ::Atom type = None;
        int format = 0;
        unsigned long items = 0, bytesAfter = 0;
        unsigned char* data = nullptr;
        calls.xGetWindowProperty (display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items,
                                  &bytesAfter, &data);
        if (data != nullptr)
            calls.xFree (data);
        return type != None;
    }

    ::Display* display;
    juce::X11Symbols& calls;
};

// A window of this plug-in's own (a menu, a dialog) is never the host's window to go back to.
bool isOurs (::Window window)
{
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if ((::Window) juce::ComponentPeer::getPeer (i)->getNativeHandle() == window)
            return true;
    return false;
}

struct PluginWindow
{
    juce::Component* top = nullptr;
    ::Window native = 0;
    ::Display* display = nullptr;
};

PluginWindow pluginWindowOf (juce::Component& component)
{
    auto* top = component.getTopLevelComponent();
    auto* peer = top->getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return {};
    return { top, (::Window) peer->getNativeHandle(), windowSystem->getDisplay() };
}

void giveBack (const X11& x11, const PluginWindow& plugin)
{
    auto target = (::Window) (juce::int64) plugin.top->getProperties()[hostFocusProperty];
    if (target == 0 || ! x11.exists (target)) // the host may have closed that window since
        target = x11.hostWindowOf (plugin.native);
    if (target != 0)
        x11.giveFocusTo (target);
}

// Whether the plug-in window sits inside a host's window; a window of its own (the Standalone
// program's) keeps the keyboard as any program does. Found once per native window.
bool isEmbedded (const X11& x11, const PluginWindow& plugin)
{
    auto& properties = plugin.top->getProperties();
    if ((juce::int64) properties[checkedProperty] != (juce::int64) plugin.native)
    {
        const bool embedded = x11.hostWindowOf (plugin.native) != 0;
        if (embedded)
            x11.defuseFocusRequestsOf (plugin.native);
        properties.set (checkedProperty, (juce::int64) plugin.native);
        properties.set (embeddedProperty, embedded);
        properties.set (managedProperty, x11.isInsideManagedWindow (plugin.native));
    }
    return properties[embeddedProperty];
}

// A window the keyboard may go back to: under a window manager, one inside a program's window (the
// manager moves the keyboard to windows of its own at times, which are no host's); without one, any.
bool isAHostsWindow (const X11& x11, const PluginWindow& plugin, ::Window window)
{
    return ! (bool) plugin.top->getProperties()[managedProperty] || x11.isInsideManagedWindow (window);
}

// Runs action (x11, plugin) when the plug-in window that holds component is embedded in a host's.
template <typename Action>
void withEmbeddedWindow (juce::Component& component, Action&& action)
{
    const auto plugin = pluginWindowOf (component);
    if (plugin.native == 0)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const ScopedXErrorTrap trap (plugin.display);
    const X11 x11 (plugin.display);
    if (isEmbedded (x11, plugin))
        action (x11, plugin);
}
} // namespace

void returnToHost (juce::Component& component, After after)
{
    withEmbeddedWindow (component, [after] (const X11& x11, const PluginWindow& plugin)
    {
        const auto focus = x11.focus();
        const bool fellBackToRoot = x11.isRootOrNone (focus);
        if ((! fellBackToRoot && x11.isInside (focus, plugin.native)) || (after == After::popupClosed && fellBackToRoot))
            giveBack (x11, plugin);
    });
}

void Keeper::tick()
{
    withEmbeddedWindow (window, [] (const X11& x11, const PluginWindow& plugin)
    {
        const auto focus = x11.focus();
        const bool focusIsOurs = ! x11.isRootOrNone (focus) && x11.isInside (focus, plugin.native);
        auto& properties = plugin.top->getProperties();
        const bool known = (juce::int64) properties[hostFocusProperty] == (juce::int64) focus;
        if (! focusIsOurs && ! known && ! x11.isRootOrNone (focus) && ! isOurs (focus)
            && isAHostsWindow (x11, plugin, focus))
            properties.set (hostFocusProperty, (juce::int64) focus);

        if (auto* field = openTextField (*plugin.top))
        {
            // The framework's own request was defused: the text field gets the keyboard here, and once
            // the window holds it the field can take the framework's focus.
            if (! focusIsOurs)
                x11.giveFocusTo (plugin.native);
            if (! field->hasKeyboardFocus (false))
                field->grabKeyboardFocus();
        }
        else if (focusIsOurs)
        {
            giveBack (x11, plugin);
        }
    });
}
#else
void returnToHost (juce::Component&, After) {}
void Keeper::tick() {}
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
