#include "overlay_library.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

[[noreturn]] void fail(const char* name) {
    fprintf(stderr, "%s: %s\n", name, dlerror());
    exit(127);
}

template <typename Function>
void find(void* library, const char* symbol, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library, symbol));
    if (!function)
        fail(name);
}

} // namespace

OverlayLibrary::OverlayLibrary(const char* name) {
    // RTLD_NOW: a library that lacks a symbol fails here, with nothing on screen, not later.
    void* library = dlopen(RECT_OVERLAY_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        fail(name);
    find(library, "rect_overlay_create", createOverlay, name);
    find(library, "rect_overlay_destroy", destroy, name);
    find(library, "rect_overlay_set_program_name", setName, name);
}
