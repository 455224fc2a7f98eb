// GDK's start on X11, for the overlay alone: the backends it may take, the overlay's handling of
// a lost server in place from the first moment, and the window on the display it opened (GDK_GL,
// which keeps GDK's GL set-up off, is start_environment's). In the shared library this is the
// X11 module's, entered through its one exported symbol.
#pragma once

#include "surface.h"

#include <memory>

namespace rectoverlay {

// What the overlay's own Wayland connection found, if it tried one.
struct WaylandPeer {
    bool silent = false;            // a compositor took the connection and did not answer
    bool withoutLayerShell = false; // a compositor answered and offers no layer shell
};

// Starts GDK on X11 (through XWayland under a compositor without a layer shell) and the window
// that shows the latest region; null once a failure has been reported. A silent Wayland
// compositor is kept from GDK too, and so is one without a layer shell where X11 may be tried.
std::unique_ptr<Surface> startX11Surface(SurfaceHost& host, const Outline& outline,
                                         const WaylandPeer& wayland);

} // namespace rectoverlay

// The one symbol the X11 module exports, which the shared library looks up by this name once it
// has loaded the module: startX11Surface, its surface handed over as a plain pointer, which the
// caller owns. The static archive calls startX11Surface itself and has no such symbol.
extern "C" rectoverlay::Surface*
rectOverlayStartX11Surface(rectoverlay::SurfaceHost& host, const rectoverlay::Outline& outline,
                           const rectoverlay::WaylandPeer& wayland);
