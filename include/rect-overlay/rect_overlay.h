// RectOverlay: a dark frame drawn on a transparent, click-through window that covers the monitor
// holding the centre of a region of the screen.
#pragma once

#include "export.h"
#include "rect.h"

#include <functional>
#include <memory>

namespace rectoverlay {
class OverlayCore;
}

// The first word of every diagnostic the overlay prints. It starts as the process's own short
// name; a program may point it at a name of its own before it creates an overlay (the name is not
// copied). A program may also define a global `const char* programName` of its own: that
// definition then takes the library's place, with the shared library (the dynamic linker binds
// the library's uses to the program's definition) and with the static one (the library's member
// that defines it is then not linked in), so the diagnostics carry the program's value, or the
// process's short name while that value is null. It must have this type.
extern RECT_OVERLAY_EXPORT const char* programName;

// The overlay owns the default GLib main context of the process, and on X11 GDK: it runs the
// default main context on a display thread of its own, and every display call and callback happens
// there. Under a Wayland compositor with a layer shell it speaks Wayland itself, on a connection
// of its own, and GDK is not started; elsewhere it initialises GDK for X11 (through XWayland under
// a Wayland compositor without one). The shared library links no GDK, X11 or XCB: it loads its
// X11 side, a module in rect-overlay-1/ beside the library, the first time an overlay takes X11,
// and keeps it loaded (the static library holds that side itself). A program that uses RectOverlay
// must not use GDK, GTK or the default main context itself, and shows one overlay at a time. The
// overlay also takes over Xlib's process-wide I/O error handler, and hands on to GDK's the errors
// of displays other than its own; and it sets libwayland's log handler for the process, so that
// libwayland's messages come out one line each with programName first. Display-side failures (no
// display, the X11 module not loadable, no monitor under the region's centre, no alpha channel, no
// compositing manager, and the loss of the display later on) are reported on standard error and
// leave the overlay running with nothing on screen; the overlay never ends the process. An X server
// that takes the connection and does not answer within five seconds counts as none (it is asked
// before GDK connects to it). A Wayland compositor that does so is waited for: the constructor
// returns after the five seconds, having said "display does not answer; waiting for it", and the
// outline shows once the compositor answers; XWayland is never taken instead.
class RECT_OVERLAY_EXPORT RectOverlay {
  public:
    // Starts the display thread and returns once the window is shown, or once a display-side
    // failure has been reported. rect is in device pixels of the whole screen; width is the line
    // width in pixels (its integer part, at least 1). If the connection to the display is lost,
    // the overlay reports it, makes no further calls on the display, and calls lost once, on
    // the display thread; lost must not destroy the overlay. From then on setRect,
    // resetRect and the destructor do nothing that waits for the display. An overlay made after
    // the loss opens the display anew, and shows on a live server. An X server lost while
    // GDK is still opening it leaves the display thread asleep inside GDK for good, since Xlib
    // would end the process were it to return; the destructor leaves that thread behind.
    // The environment: before it starts the display thread, the constructor sets GDK_GL=disable
    // whatever it was, for GDK on the X11 path (the overlay never draws with GL), and before it
    // returns it puts back what it was (and likewise unsets a GDK_SCALE that GDK cannot use, one
    // that is not a whole number from 1 to 32, and puts it back); the display thread only reads the
    // environment, and the overlay writes it at no other time. The host's other threads must not
    // read or write the environment while the constructor runs: glibc's setenv may move it under a
    // getenv on another thread.
    RectOverlay(const Rect& rect, const Color& color, double width,
                std::function<void()> lost = {});

    // Asks the display thread to quit and waits until it has: the window is gone and no request
    // posted by setRect or resetRect runs after this returns. It returns within one second of
    // the display's last answer, and within ten seconds whatever the display does: a display
    // thread held that long (an X server stopped or hung) is left to take the window down once
    // the display answers again,
    // or to end when it goes; it calls lost no more, and the next overlay's constructor waits
    // for it. Must not be called on the display thread, nor while another thread is still
    // calling setRect or resetRect.
    virtual ~RectOverlay();

    RectOverlay(const RectOverlay&) = delete;
    RectOverlay& operator=(const RectOverlay&) = delete;

    // Replaces the outlined region and asks for a repaint. Safe from any thread; the display
    // thread repaints soon after and never sees a half-written region. Calls that come faster
    // than the repaints share one, which draws the latest region. While the monitor shown on
    // holds the region's centre the outline stays on it; once the centre leaves it, the monitor
    // is chosen again as at construction, and the window (or layer surface) is made anew on the
    // one that holds the centre. While none does, the overlay says "could not identify monitor"
    // once and shows nothing, until a later region lies on a monitor. On X11 the window rises
    // above every other window, menus and tooltips included, at each repaint.
    void setRect(const Rect& rect);

    // Sets the region to zero and asks for a repaint, like setRect. The zero region keeps the
    // monitor shown on, whose window shows it as a mark a few pixels across at the screen's
    // origin (the corner of a monitor there, nothing on a monitor elsewhere).
    void resetRect();

  private:
    // The display thread and everything it owns; created with the overlay, gone with it.
    std::unique_ptr<rectoverlay::OverlayCore> core;
};
