// The one place that knows which display systems the overlay can show on, and starts the surface:
// the layer surface where the Wayland compositor offers a layer shell, the X11 window elsewhere.
#pragma once

#include "surface.h"

#include <memory>

namespace rectoverlay {

// The surface for the display the environment names, showing the latest region, on the display
// thread; null once a failure to start has been reported. A surface that is up but cannot show
// the outline yet (no compositing manager) waits for it itself.
std::unique_ptr<Surface> startSurface(SurfaceHost& host, const Outline& outline);

} // namespace rectoverlay
