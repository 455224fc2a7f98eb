#include "choose_surface.h"

#include "diagnostics.h"

#include "wayland/layer_surface.h"
#include "x11/x11_window.h"
#include "x11/x_probe.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace rectoverlay {

namespace {

// What GDK_BACKEND asks for: GDK's own choice (unset), Wayland among others, or Wayland alone.
struct BackendChoice {
    bool wayland = true; // Wayland may be tried
    bool only = false;   // nothing but Wayland may be tried
};

BackendChoice backendChoice() {
    const char* named = getenv("GDK_BACKEND");
    if (!named || !*named)
        return {};
    const bool any = strstr(named, "*") != nullptr;
    const bool wayland = any || strstr(named, "wayland") != nullptr;
    return {wayland, wayland && !any && strstr(named, "x11") == nullptr};
}

} // namespace

std::unique_ptr<Surface> openLayerSurface(SurfaceHost& host, const Outline& outline,
                                          WaylandOutcome& outcome) {
    const BackendChoice choice = backendChoice();
    outcome.x11Allowed = !choice.only;
    if (!choice.wayland)
        return nullptr;
    // A Wayland surface can be placed on an output only through a layer shell; without one,
    // XWayland places the X11 window.
    LayerSurface::Reach reach;
    std::unique_ptr<Surface> surface = LayerSurface::connect(reach, host, outline);
    outcome.silent = reach == LayerSurface::Reach::silent;
    if (!surface && choice.only)
        report("%s", reach == LayerSurface::Reach::noLayerShell
                         ? "display backend cannot place windows on the screen"
                         : "failed gdk_init_check");
    return surface;
}

void chooseBackends(const WaylandOutcome& wayland) {
    const char* requested = getenv("GDK_BACKEND");
    const bool x11Tried = !requested || strstr(requested, "x11") || strstr(requested, "*");
    const bool xSilent = x11Tried && probeXServer() == XServer::silent;
    // The "*" keeps any other backend that GDK_BACKEND names (on Wayland GDK then opens a display
    // that cannot place the window, and says so), unless a server is silent: neither the list
    // nor GDK_BACKEND may then lead GDK there.
    std::vector<std::string> backends;
    if (!xSilent)
        backends.push_back("x11");
    if (!xSilent && !wayland.silent)
        backends.push_back("*");
    else if (!wayland.silent)
        backends.push_back("wayland");
    std::string allowed;
    for (const std::string& backend : backends)
        allowed += (allowed.empty() ? "" : ",") + backend;
    gdk_set_allowed_backends(allowed.c_str());
}

bool startGdk(const std::function<void()>& lost) {
    return initGdkWatchingX11(lost);
}

std::unique_ptr<Surface> openSurface(SurfaceHost& host, const Outline& outline) {
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return std::make_unique<X11Window>(host, outline);
    report("display backend cannot place windows on the screen");
    return nullptr;
}

} // namespace rectoverlay
