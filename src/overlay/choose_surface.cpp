#include "choose_surface.h"

#include "rect_overlay.h"

#include "wayland/layer_surface.h"
#include "x11/x11_window.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
                                          bool& x11Allowed) {
    const BackendChoice choice = backendChoice();
    x11Allowed = !choice.only;
    if (!choice.wayland)
        return nullptr;
    // A Wayland surface can be placed on an output only through a layer shell; without one,
    // XWayland places the X11 window.
    LayerSurface::Reach reach;
    std::unique_ptr<Surface> surface = LayerSurface::connect(reach, host, outline);
    if (!surface && choice.only)
        fprintf(stderr, "%s: %s\n", programName,
                reach == LayerSurface::Reach::none
                    ? "failed gdk_init_check"
                    : "display backend cannot place windows on the screen");
    return surface;
}

void chooseBackends() {
    // The "*" keeps any backend that GDK_BACKEND names.
    gdk_set_allowed_backends("x11,*");
}

std::unique_ptr<Surface> openSurface(SurfaceHost& host, const Outline& outline) {
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return std::make_unique<X11Window>(host, outline);
    fprintf(stderr, "%s: display backend cannot place windows on the screen\n", programName);
    return nullptr;
}
