// The one place that knows which display systems the overlay can show on, and picks the surface
// for the display that GDK opens.
#pragma once

#include "surface.h"

#include <functional>
#include <memory>

// Tells GDK which backends it may take, before it starts: Wayland only where the compositor
// offers a layer shell, which alone places a surface on an output; elsewhere XWayland places the
// X11 window. A server that takes the connection and has not answered within a second is left
// out, even where GDK_BACKEND names it: GDK would wait for it for ever. True when the layer
// surface can be used.
bool chooseBackends();

// gdk_init_check, with each display system's handling of a lost connection in place from the
// start. Should the display go while GDK is still opening it, lost is called on this thread and
// must not return.
bool startGdk(const std::function<void()>& lost);

// The surface for the display GDK has opened, or null, reported on standard error, when none
// can place windows on the screen there.
std::unique_ptr<Surface> openSurface(bool layerShell, SurfaceHost& host, const Outline& outline);
