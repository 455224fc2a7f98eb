// The floor of the layer-shell path: the least libwayland-client, cairo and wl_shm client that
// shows the same stroke, built as layer-shell tools such as swaybg and slurp are. One layer
// surface on the overlay layer over the whole output, one shared-memory buffer of its size, the
// stroke drawn once with cairo; nothing follows outputs, scales or moves. Clicks go through (an
// empty input region). It runs until it is killed or the compositor closes the surface.
//   rect-overlay-wayland-floor LEFT TOP WIDTH HEIGHT   (logical pixels of the output)
#include <cairo.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// The layer shell names an argument "namespace", which C++ keeps for itself.
#define namespace layerNamespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace {

wl_compositor* compositor;
wl_shm* shm;
wl_output* firstOutput; // where the surface goes, as the region's place is relative to it
zwlr_layer_shell_v1* layerShell;
uint32_t configuredWidth, configuredHeight;
bool configured, closed;

void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, wl_output_interface.name) == 0 && !firstOutput)
        firstOutput =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onConfigure(void*, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width,
                 uint32_t height) {
    configuredWidth = width;
    configuredHeight = height;
    configured = true;
    zwlr_layer_surface_v1_ack_configure(surface, serial);
}

void onClosed(void*, zwlr_layer_surface_v1*) {
    closed = true;
}

const zwlr_layer_surface_v1_listener layerListener{onConfigure, onClosed};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const int left = atoi(argv[1]), top = atoi(argv[2]), width = atoi(argv[3]),
              height = atoi(argv[4]);
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !layerShell || !firstOutput) {
        fprintf(
            stderr,
            "rect-overlay-wayland-floor: no compositor, shared memory, output or layer shell\n");
        return 1;
    }

    wl_surface* surface = wl_compositor_create_surface(compositor);
    wl_region* nothing = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, nothing);
    wl_region_destroy(nothing);
    zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
        layerShell, surface, firstOutput, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "rect-overlay-floor");
    zwlr_layer_surface_v1_add_listener(layer, &layerListener, nullptr);
    zwlr_layer_surface_v1_set_anchor(
        layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    wl_surface_commit(surface);
    while (!configured && !closed && wl_display_dispatch(display) != -1) {
    }
    if (closed || configuredWidth == 0 || configuredHeight == 0) {
        fprintf(stderr, "rect-overlay-wayland-floor: the surface was closed or has no size\n");
        return 1;
    }

    // One buffer in shared memory, which starts out transparent: only the stroke is drawn.
    const int stride = int(configuredWidth) * 4;
    const size_t size = size_t(stride) * configuredHeight;
    const int fd = memfd_create("rect-overlay-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
        return 1;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return 1;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, int32_t(configuredWidth), int32_t(configuredHeight),
                                  stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);

    cairo_surface_t* target = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, int(configuredWidth),
        int(configuredHeight), stride);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgba(cr, 0.8, 0, 0, 1);
    cairo_rectangle(cr, left + 1, top + 1, width - 2, height - 2);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);

    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, left - 1, top - 1, width + 2, height + 2);
    wl_surface_commit(surface);
    while (!closed && wl_display_dispatch(display) != -1) {
    }
    return 0;
}
