// How the rest of the overlay reaches the X11 side. The shared library carries no X11 code: the
// X11 side is a module of its own, loaded with dlopen the first time an overlay takes the X11
// path, so that a process on the layer surface never maps GDK, X11 or XCB, nor pays for their
// relocations. The static archive, whose client links GDK anyway, holds the X11 side and calls it
// directly. This file is built once for each.
#pragma once

#include "surface.h"
#include "x11/x11_start.h"

#include <memory>

namespace rectoverlay {

// startX11Surface, through the module where there is one; null once a failure has been
// reported. A module that cannot be loaded (missing, or a library it needs missing) is reported
// in one line, "cannot load the X11 display module: <what the loader said>", and counts as a
// display-side failure. The module is never unloaded: GDK cannot be.
std::unique_ptr<Surface> startX11Side(SurfaceHost& host, const Outline& outline,
                                      const WaylandPeer& wayland);

} // namespace rectoverlay
