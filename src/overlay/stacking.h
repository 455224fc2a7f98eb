// The stacking order of the root window's children as the overlay follows it, kept free of X so
// that it can be checked without a display. It is fed the root's substructure events, each of
// which says enough on its own, so following a change costs no round trip to the server.
#pragma once

#include <cstdint>
#include <vector>

namespace rectoverlay {

// An X window id, without Xlib's headers.
using WindowId = unsigned long;

class StackingOrder {
  public:
    // own is the overlay's window; bottomToTop the root's children as the server lists them.
    // Until an event says otherwise, a child counts as mapped and as a managed window, so that
    // a window of unknown kind ends up below the overlay rather than above it. framing lists
    // those children that hold a managed client already.
    StackingOrder(WindowId own, const std::vector<WindowId>& bottomToTop,
                  const std::vector<WindowId>& framing = {});

    // A new child starts unmapped, above all its siblings.
    void created(WindowId window, bool overrideRedirect);
    void destroyed(WindowId window);
    void mapped(WindowId window, bool overrideRedirect);
    void unmapped(WindowId window);
    // The child now lies directly above `sibling`, or at the bottom when sibling is 0.
    void configured(WindowId window, WindowId sibling, bool overrideRedirect);
    void circulated(WindowId window, bool onTop);
    // A window moved under the root (it joins at the top) or away from it, into parent. A child
    // of the root that takes in another one is a window manager's frame: it holds a client.
    void reparented(WindowId window, WindowId parent, bool underRoot, bool overrideRedirect);

    // Whether a mapped managed window lies above the overlay: one that is not override-redirect,
    // or a frame that holds a client, whatever its flag says (i3 makes its frames
    // override-redirect). Menus, tooltips and other overlays are left above it: raising over
    // them would start a contest with every other program that keeps itself on top.
    bool covered() const;
    // Puts the overlay at the top, as a raise does before the server confirms it.
    void raiseOwn();

  private:
    struct Child {
        WindowId id;
        bool overrideRedirect;
        bool mapped;
        bool framing = false; // holds a managed client
    };
    std::vector<Child>::iterator find(WindowId window);
    // Takes the child out of the order, or makes a new record for one not seen yet.
    Child take(WindowId window, bool overrideRedirect);

    WindowId own;
    std::vector<Child> children; // bottom to top
};

} // namespace rectoverlay
