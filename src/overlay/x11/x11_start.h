// GDK's start on X11, for the overlay alone: the backends it may take, its GL set-up off, the
// overlay's handling of a lost server in place from the first moment, and the window on the
// display it opened.
#pragma once

#include "surface.h"

#include <memory>

namespace rectoverlay {

// Sets GDK_GL=disable unless the environment has it; true when it was set here. GDK's GL set-up,
// which the overlay never uses, loads the whole GL driver when it is the first client of a
// server. Called on the constructor's thread, before the display thread starts.
bool disableGdkGl();
// Takes back what disableGdkGl set.
void restoreGdkGl();

// Starts GDK on X11 (through XWayland under a compositor without a layer shell) and the window
// that shows the latest region; null once a failure has been reported. A Wayland compositor that
// took the connection and did not answer (waylandSilent) is kept from GDK too.
std::unique_ptr<Surface> startX11Surface(SurfaceHost& host, const Outline& outline,
                                         bool waylandSilent);

} // namespace rectoverlay
