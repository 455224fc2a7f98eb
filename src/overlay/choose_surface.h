// The one place that knows which display systems the overlay can show on, and picks the surface:
// the layer surface where the Wayland compositor offers a layer shell, the X11 window elsewhere.
#pragma once

#include "surface.h"

#include <memory>

// The layer surface, on a connection of its own, when GDK_BACKEND allows Wayland and the
// compositor offers a layer shell; GDK is then not started. Null otherwise; x11Allowed is false
// when GDK_BACKEND names Wayland alone, and the failure has then been reported.
std::unique_ptr<Surface> openLayerSurface(SurfaceHost& host, const Outline& outline,
                                          bool& x11Allowed);

// Tells GDK, before it starts, to take X11 unless GDK_BACKEND names another backend.
void chooseBackends();

// The X11 window for the display GDK has opened, or null, reported on standard error, when the
// display is not X11.
std::unique_ptr<Surface> openSurface(SurfaceHost& host, const Outline& outline);
