/*
 * Asks the Wayland compositor whether it advertises a layer shell, and binds a table of library
 * functions at run time. The probe uses a connection of its own, closed again before the answer is
 * returned. Loading is separate: neither half calls the other or shares state with it.
 */
#include "layer_shell.h"

#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace {

struct DisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDeleter {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (strcmp(interface, "zwlr_layer_shell_v1") == 0)
        *static_cast<bool*>(data) = true;
}

// Has nothing to do, but must exist: libwayland aborts on an event whose listener entry is null.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

Gtk* openGtk() {
    // Never closed: GTK keeps types and threads that cannot be unloaded.
    void* library = dlopen("libgtk-layer-shell.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static Gtk gtk;
// One missing symbol fails the whole load, so a caller never gets a partly filled table. dlsym
// also searches the library's dependencies.
#define RECT_OVERLAY_LOAD(name)                                                                    \
    gtk.name = reinterpret_cast<decltype(gtk.name)>(dlsym(library, #name));                        \
    if (!gtk.name)                                                                                 \
        return nullptr;
    RECT_OVERLAY_GTK_FUNCTIONS(RECT_OVERLAY_LOAD)
#undef RECT_OVERLAY_LOAD
    return &gtk;
}

} // namespace

bool offersLayerShell() {
    // GDK does not try Wayland without a runtime directory, and libwayland would complain of it
    // on standard error.
    if (!getenv("XDG_RUNTIME_DIR"))
        return false;
    std::unique_ptr<wl_display, DisplayDeleter> display{wl_display_connect(nullptr)};
    if (!display)
        return false;
    // Declared after display, so destroyed before it: a proxy must not outlive its connection.
    std::unique_ptr<wl_registry, RegistryDeleter> registry{wl_display_get_registry(display.get())};
    bool offered = false;
    // The round trip returns once the compositor has announced its globals, so offered is settled
    // by then.
    if (!registry || wl_registry_add_listener(registry.get(), &registryListener, &offered) != 0 ||
        wl_display_roundtrip(display.get()) < 0)
        return false;
    return offered;
}

const Gtk* loadGtk() {
    // Runs openGtk once, even with several threads calling; a failure is kept too and not retried.
    static const Gtk* gtk = openGtk();
    return gtk;
}
