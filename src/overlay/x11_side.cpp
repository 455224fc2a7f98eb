#include "x11_side.h"

#ifdef RECT_OVERLAY_X11_MODULE
#include "diagnostics.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string>
#endif

namespace rectoverlay {

#ifdef RECT_OVERLAY_X11_MODULE

namespace {

// RECT_OVERLAY_X11_MODULE, a path relative to the directory of the file this library was loaded
// from: so the module is found beside the library in the build tree as where it is installed,
// with no directory of the build written into the library.
std::string modulePath() {
    Dl_info library{};
    if (!dladdr(reinterpret_cast<void*>(&startX11Side), &library) || !library.dli_fname)
        return RECT_OVERLAY_X11_MODULE;
    // A library loaded by a relative path (a host's dlopen("./librect-overlay.so.1")) is named
    // so here, relative to the working directory of the moment.
    char* resolved = realpath(library.dli_fname, nullptr);
    const std::string file = resolved ? resolved : library.dli_fname;
    free(resolved);
    const size_t slash = file.rfind('/');
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) +
           RECT_OVERLAY_X11_MODULE;
}

// Worked out as the library loads, before the host may change its working directory.
const std::string loadedModulePath = modulePath();

} // namespace

std::unique_ptr<Surface> startX11Side(SurfaceHost& host, const Outline& outline,
                                      const WaylandPeer& wayland) {
    // Bound lazily, as the program binds the library; once loaded, a later dlopen returns the
    // same module.
    void* module = dlopen(loadedModulePath.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    auto* start = module ? reinterpret_cast<decltype(&rectOverlayStartX11Surface)>(
                               dlsym(module, "rectOverlayStartX11Surface"))
                         : nullptr;
    if (!start) {
        const char* why = dlerror();
        report("cannot load the X11 display module: %s", why ? why : "no entry point");
        return nullptr;
    }
    return std::unique_ptr<Surface>(start(host, outline, wayland));
}

#else

std::unique_ptr<Surface> startX11Side(SurfaceHost& host, const Outline& outline,
                                      const WaylandPeer& wayland) {
    return startX11Surface(host, outline, wayland);
}

#endif

} // namespace rectoverlay
