#include "choose_surface.h"

#include "rect_overlay.h"

#include "wayland/layer_shell.h"
#include "wayland/layer_surface.h"
#include "x11/x11_window.h"
#include "x11/x_probe.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

bool chooseBackends() {
    const LayerShell wayland = probeLayerShell();
    const bool layerShell = wayland == LayerShell::offered && loadGtk();
    // Asked only when GDK may try X11: under a layer shell the question alone would start a
    // lazily started XWayland for nothing.
    const char* requested = getenv("GDK_BACKEND");
    const bool x11Tried =
        requested ? strstr(requested, "x11") || strstr(requested, "*") : !layerShell;
    const bool xSilent = x11Tried && probeXServer() == XServer::silent;
    // The "*" keeps any backend that GDK_BACKEND names, unless a server is silent: neither the
    // list nor GDK_BACKEND may then lead GDK there.
    std::vector<std::string> backends;
    if (layerShell)
        backends.push_back("wayland");
    if (!xSilent)
        backends.push_back("x11");
    if (!xSilent && wayland != LayerShell::silent)
        backends.push_back("*");
    else if (!layerShell && wayland != LayerShell::silent)
        backends.push_back("wayland");
    std::string allowed;
    for (const std::string& backend : backends)
        allowed += (allowed.empty() ? "" : ",") + backend;
    gdk_set_allowed_backends(allowed.c_str());
    return layerShell;
}

bool startGdk(const std::function<void()>& lost) {
    return initGdkWatchingX11(lost);
}

std::unique_ptr<Surface> openSurface(bool layerShell, SurfaceHost& host, const Outline& outline) {
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display))
        return std::make_unique<X11Window>(host, outline);
    if (layerShell && GDK_IS_WAYLAND_DISPLAY(display) && LayerSurface::ready())
        return std::make_unique<LayerSurface>(host, outline);
    fprintf(stderr, "%s: display backend cannot place windows on the screen\n", programName);
    return nullptr;
}
