#include "x11/x11_start.h"

#include "diagnostics.h"
#include "x11/x11_loss.h"
#include "x11/x11_window.h"
#include "x11/x_probe.h"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rectoverlay {

namespace {

// Tells GDK which backends it may take, before it starts: X11, since a Wayland surface can be
// placed on an output only through the layer shell, which is the overlay's own. A server that
// takes the connection and has not answered within the answer limit is left out, even where
// GDK_BACKEND names it: GDK would wait for it for ever.
void chooseBackends(const WaylandPeer& wayland) {
    const char* requested = getenv("GDK_BACKEND");
    const bool x11Tried = !requested || strstr(requested, "x11") || strstr(requested, "*");
    const bool xSilent = x11Tried && probeXServer() == XServer::silent;
    // The "*" keeps any other backend that GDK_BACKEND names (on Wayland GDK then opens a display
    // that cannot place the window, and says so), unless a server is silent: neither the list
    // nor GDK_BACKEND may then lead GDK there. Nor may GDK_BACKEND's order lead GDK to a
    // compositor without a layer shell ("wayland,x11", "*") where X11 may be tried.
    std::vector<std::string> backends;
    if (!xSilent)
        backends.push_back("x11");
    const bool waylandKeptOut =
        wayland.silent || (x11Tried && !xSilent && wayland.withoutLayerShell);
    if (!waylandKeptOut)
        backends.push_back(xSilent ? "wayland" : "*");
    std::string allowed;
    for (const std::string& backend : backends)
        allowed += (allowed.empty() ? "" : ",") + backend;
    // GDK keeps a copy of each list it is given and never frees the one before, so a host that
    // makes overlay after overlay gives it a new list only when the choice changes.
    static std::string given;
    if (allowed != given) {
        gdk_set_allowed_backends(allowed.c_str());
        given = allowed;
    }
}

} // namespace

std::unique_ptr<Surface> startX11Surface(SurfaceHost& host, const Outline& outline,
                                         const WaylandPeer& wayland) {
    chooseBackends(wayland);
    if (!initGdkWatchingX11([&host] { host.strand(); })) {
        report("failed gdk_init_check");
        return nullptr;
    }
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        report("display backend cannot place windows on the screen");
        return nullptr;
    }
    auto window = std::make_unique<X11Window>(host, outline);
    window->start();
    return window;
}

} // namespace rectoverlay
