#include "x11/x11_start.h"

#include "diagnostics.h"
#include "x11/x11_loss.h"
#include "x11/x11_window.h"
#include "x11/x_probe.h"

#include <gdk/gdkx.h>

#include <cstdlib>
#include <cstring>

namespace rectoverlay {

namespace {

// Tells GDK which backends it may take, before it starts: X11, since a Wayland surface can be
// placed on an output only through the layer shell, which is the overlay's own (a silent Wayland
// compositor is waited for there and never reaches this). An X server that takes the connection
// and has not answered within the answer limit is left out, even where GDK_BACKEND names it: GDK
// would wait for it for ever.
void chooseBackends() {
    const char* requested = getenv("GDK_BACKEND");
    const bool x11Tried = !requested || strstr(requested, "x11") || strstr(requested, "*");
    const bool xSilent = x11Tried && probeXServer() == XServer::silent;
    // The "*" keeps any other backend that GDK_BACKEND names (on Wayland GDK then opens a display
    // that cannot place the window, and says so), unless the X server is silent: neither the
    // list nor GDK_BACKEND may then lead GDK there.
    gdk_set_allowed_backends(xSilent ? "wayland" : "x11,*");
}

} // namespace

bool disableGdkGl() {
    return !getenv("GDK_GL") && setenv("GDK_GL", "disable", 0) == 0;
}

void restoreGdkGl() {
    unsetenv("GDK_GL");
}

std::unique_ptr<Surface> startX11Surface(SurfaceHost& host, const Outline& outline) {
    chooseBackends();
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
