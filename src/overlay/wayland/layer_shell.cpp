#include "layer_shell.h"

#include "../handles.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <poll.h>

namespace {

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (strcmp(interface, "zwlr_layer_shell_v1") == 0)
        *static_cast<bool*>(data) = true;
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener doneListener{onDone};

// A compositor answers a round trip in a millisecond or so; one that has not answered in this
// time is taken to be silent, and GDK is kept from it.
constexpr int answerLimitMs = 1000;

enum class Answer { came, none, failed };

// wl_display_roundtrip, but giving up after the limit.
Answer roundTrip(wl_display* display) {
    OwnedWlCallback callback{wl_display_sync(display)};
    bool done = false;
    if (!callback || wl_callback_add_listener(callback.get(), &doneListener, &done) != 0)
        return Answer::failed;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerLimitMs);
    while (!done) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return Answer::failed;
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        wl_display_flush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return Answer::none;
        }
        if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0)
            return Answer::failed;
    }
    return Answer::came;
}

Gtk* openGtk() {
    // Never closed: GTK keeps types and threads that cannot be unloaded.
    void* library = dlopen("libgtk-layer-shell.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    static Gtk gtk;
#define RECT_OVERLAY_LOAD(name)                                                                    \
    gtk.name = reinterpret_cast<decltype(gtk.name)>(dlsym(library, #name));                        \
    if (!gtk.name)                                                                                 \
        return nullptr;
    RECT_OVERLAY_GTK_FUNCTIONS(RECT_OVERLAY_LOAD)
#undef RECT_OVERLAY_LOAD
    return &gtk;
}

} // namespace

LayerShell probeLayerShell() {
    // GDK does not try Wayland without a runtime directory, and libwayland would complain of it
    // on standard error.
    if (!getenv("XDG_RUNTIME_DIR"))
        return LayerShell::absent;
    OwnedWlDisplay display{wl_display_connect(nullptr)};
    if (!display)
        return LayerShell::absent;
    OwnedWlRegistry registry{wl_display_get_registry(display.get())};
    bool offered = false;
    if (!registry || wl_registry_add_listener(registry.get(), &registryListener, &offered) != 0)
        return LayerShell::absent;
    switch (roundTrip(display.get())) {
    case Answer::came:
        return offered ? LayerShell::offered : LayerShell::absent;
    case Answer::none:
        return LayerShell::silent;
    case Answer::failed:
        break;
    }
    return LayerShell::absent;
}

const Gtk* loadGtk() {
    static const Gtk* gtk = openGtk();
    return gtk;
}
