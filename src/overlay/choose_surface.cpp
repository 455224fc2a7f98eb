#include "choose_surface.h"

#include "diagnostics.h"
#include "wayland/layer_surface.h"
#include "x11_side.h"

#include <cstdlib>
#include <cstring>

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

std::unique_ptr<Surface> startSurface(SurfaceHost& host, const Outline& outline) {
    const BackendChoice choice = backendChoice();
    Reach reach = Reach::none;
    if (choice.wayland) {
        // A Wayland surface can be placed on an output only through a layer shell; without one,
        // XWayland places the X11 window.
        if (std::unique_ptr<LayerSurface> surface = LayerSurface::connect(reach, host, outline)) {
            if (reach == Reach::layerShell) {
                surface->show(host.latestRegion());
                return surface;
            }
            // A compositor that took the connection is the session's, only slow: it is waited
            // for, never passed over for XWayland, whose window would take every click on its
            // monitor. The host goes on meanwhile.
            report("display does not answer; waiting for it");
            surface->awaitAnswer();
            return surface;
        }
        if (choice.only) {
            report("%s", reach == Reach::noLayerShell
                             ? "display backend cannot place windows on the screen"
                             : "failed gdk_init_check");
            return nullptr;
        }
    }
    return startX11Side(host, outline, {reach == Reach::silent, reach == Reach::noLayerShell});
}

} // namespace rectoverlay
