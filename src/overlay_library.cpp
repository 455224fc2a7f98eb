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
    // Lazily bound, as the program was when it linked the display libraries: binding all of
    // their symbols at once would cost start-up time and private pages for calls never made.
    void* library = dlopen(RECT_OVERLAY_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        fail(name);
    find(library, "rect_overlay_create", createOverlay, name);
    find(library, "rect_overlay_destroy", destroy, name);
    find(library, "rect_overlay_set_program_name", setName, name);
}
