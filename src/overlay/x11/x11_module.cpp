// The X11 module's entry, in the module alone: the shared library loads the module with dlopen
// only once the overlay takes the X11 path, so that a process on the layer surface never maps
// GDK, X11 or XCB.
#include "x11/x11_start.h"

extern "C" __attribute__((visibility("default"))) rectoverlay::Surface*
rectOverlayStartX11Surface(rectoverlay::SurfaceHost& host, const rectoverlay::Outline& outline,
                           const rectoverlay::WaylandPeer& wayland) {
    return rectoverlay::startX11Surface(host, outline, wayland).release();
}
