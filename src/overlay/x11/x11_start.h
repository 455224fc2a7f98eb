// GDK's start on X11, for the overlay alone: the backends it may take, its GL set-up off, the
// overlay's handling of a lost server in place from the first moment, and the window on the
// display it opened.
#pragma once

#include "surface.h"

#include <memory>
#include <optional>
#include <string>

namespace rectoverlay {

// What the environment said of a variable before the start changed it: unset (nullopt) or a
// value.
using EnvironmentValue = std::optional<std::string>;

// Sets GDK_GL=disable, whatever the environment says, and returns what it said. The overlay never
// draws with GL: GDK's GL set-up loads the whole GL driver when it is the first client of a
// server, and a GL paint under way when the server dies spins inside Mesa's software driver and
// never returns, so the loss is never reported. Called on the constructor's thread, before the
// display thread starts.
EnvironmentValue disableGdkGl();
// Puts back what disableGdkGl found.
void restoreGdkGl(const EnvironmentValue& before);
// Unsets a GDK_SCALE that GDK cannot use, and returns its value for restoreGdkScale; nullopt
// when it is unset or usable. GDK takes any number, even 0, negative ones and ones no monitor is
// large enough for, and then draws nothing sensible and lets pixman complain on standard error;
// the overlay takes such a value as no value, scale 1. Called as disableGdkGl is.
std::optional<std::string> setAsideUnusableGdkScale();
void restoreGdkScale(const std::string& value);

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
