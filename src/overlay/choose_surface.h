// The one place that knows which display systems the overlay can show on, and picks the surface
// for the display that GDK opens.
#pragma once

#include "surface.h"

#include <memory>

// Tells GDK which backends it may take, before it starts: Wayland only where the compositor
// offers a layer shell, which alone places a surface on an output; elsewhere XWayland places the
// X11 window. True when the layer surface can be used.
bool chooseBackends();

// The surface for the display GDK has opened, or null, reported on standard error, when none
// can place windows on the screen there.
std::unique_ptr<Surface> openSurface(bool layerShell, SurfaceHost& host, const Outline& outline);
