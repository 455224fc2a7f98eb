// The one place that knows which display systems the overlay can show on, and picks the surface:
// the layer surface where the Wayland compositor offers a layer shell, the X11 window elsewhere.
#pragma once

#include "surface.h"

#include <functional>
#include <memory>

namespace rectoverlay {

// What the Wayland side left for the X11 path to know.
struct WaylandOutcome {
    bool x11Allowed = true; // false when GDK_BACKEND names Wayland alone: the failure is reported
    bool silent = false;    // a compositor took the connection and did not answer in time
};

// The layer surface, on a connection of its own, when GDK_BACKEND allows Wayland and the
// compositor offers a layer shell; GDK is then not started. Null otherwise.
std::unique_ptr<Surface> openLayerSurface(SurfaceHost& host, const Outline& outline,
                                          WaylandOutcome& outcome);

// Tells GDK which backends it may take, before it starts: X11, since a Wayland surface can be
// placed on an output only through the layer shell, which is the overlay's own. A server that
// takes the connection and has not answered within five seconds is left out, even where GDK_BACKEND
// names it: GDK would wait for it for ever.
void chooseBackends(const WaylandOutcome& wayland);

// gdk_init_check, with each display system's handling of a lost connection in place from the
// start. Should the display go while GDK is still opening it, lost is called on this thread and
// must not return.
bool startGdk(const std::function<void()>& lost);

// The X11 window for the display GDK has opened, or null, reported on standard error, when the
// display is not X11.
std::unique_ptr<Surface> openSurface(SurfaceHost& host, const Outline& outline);

} // namespace rectoverlay
