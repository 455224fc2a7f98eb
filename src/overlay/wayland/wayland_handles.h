// Handles for the layer surface's Wayland objects, on top of the generic ones: each proxy knows
// whether its connection is gone, so that one teardown serves every end.
#pragma once

#include "handles.h"

#include <wayland-client.h>

#include <cstddef>

struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_fractional_scale_v1_listener;
struct wp_viewport;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_layer_surface_v1_listener;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zxdg_output_v1_listener;

namespace rectoverlay {

using OwnedWlDisplay = Owned<wl_display, wl_display_disconnect>;

// Whether the connection that a proxy was made on is gone: held by the connection, seen by each
// of its handles.
struct ConnectionState {
    bool gone = false;
};

// Ends each kind of proxy with the request its protocol names (wl_surface_destroy, ...) while its
// connection lives, and on this side only once it is gone, where a request would only be refused
// with a message. So one teardown serves a normal end and a lost compositor alike.
struct ProxyDeleter {
    const ConnectionState* connection = nullptr;

    template <class T> void operator()(T* proxy) const noexcept {
        if (!forgotten(proxy))
            destroy(proxy);
    }

  private:
    static void destroy(wl_registry* proxy) noexcept;
    static void destroy(wl_compositor* proxy) noexcept;
    static void destroy(wl_shm* proxy) noexcept;
    static void destroy(wl_shm_pool* proxy) noexcept;
    static void destroy(wl_buffer* proxy) noexcept;
    static void destroy(wl_surface* proxy) noexcept;
    static void destroy(wl_callback* proxy) noexcept;
    static void destroy(wl_output* proxy) noexcept;
    static void destroy(zwlr_layer_shell_v1* proxy) noexcept;
    static void destroy(zwlr_layer_surface_v1* proxy) noexcept;
    static void destroy(zxdg_output_manager_v1* proxy) noexcept;
    static void destroy(zxdg_output_v1* proxy) noexcept;
    static void destroy(wp_viewporter* proxy) noexcept;
    static void destroy(wp_viewport* proxy) noexcept;
    static void destroy(wp_fractional_scale_manager_v1* proxy) noexcept;
    static void destroy(wp_fractional_scale_v1* proxy) noexcept;

    // True when the proxy has been forgotten because the connection is gone.
    bool forgotten(void* proxy) const noexcept;
};
// Made only by Connection::adopt, which gives each the connection's state.
template <class T> using WaylandObject = std::unique_ptr<T, ProxyDeleter>;

// A shared mapping unmapped on destruction.
class Mapping {
  public:
    Mapping() = default;
    Mapping(void* data, size_t size) : data(data), size(size) {}
    Mapping(Mapping&& other) noexcept : data(other.data), size(other.size) { other.data = nullptr; }
    Mapping& operator=(Mapping&& other) noexcept;
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    unsigned char* bytes() const { return static_cast<unsigned char*>(data); }

  private:
    void* data = nullptr;
    size_t size = 0;
};

} // namespace rectoverlay
