#include "choose_surface.h"

#include "rect_overlay.h"

#include "wayland/layer_shell.h"
#include "wayland/layer_surface.h"
#include "x11/x11_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cstdio>

bool chooseBackends() {
    const bool layerShell = offersLayerShell() && loadGtk();
    // The "*" keeps any backend that GDK_BACKEND names.
    gdk_set_allowed_backends(layerShell ? "wayland,x11,*" : "x11,*");
    return layerShell;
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
