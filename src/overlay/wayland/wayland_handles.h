// Handles for the layer surface's Wayland objects, on top of the generic ones.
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

namespace rectoverlay {

using OwnedWlDisplay = Owned<wl_display, wl_display_disconnect>;

// Destroys each kind of proxy with the request its protocol names (wl_surface_destroy, ...).
struct ProxyDeleter {
    void operator()(wl_registry* proxy) const noexcept;
    void operator()(wl_compositor* proxy) const noexcept;
    void operator()(wl_shm* proxy) const noexcept;
    void operator()(wl_shm_pool* proxy) const noexcept;
    void operator()(wl_buffer* proxy) const noexcept;
    void operator()(wl_surface* proxy) const noexcept;
    void operator()(wl_callback* proxy) const noexcept;
    void operator()(wl_output* proxy) const noexcept;
    void operator()(zwlr_layer_shell_v1* proxy) const noexcept;
    void operator()(zwlr_layer_surface_v1* proxy) const noexcept;
    void operator()(zxdg_output_manager_v1* proxy) const noexcept;
    void operator()(zxdg_output_v1* proxy) const noexcept;
    void operator()(wp_viewporter* proxy) const noexcept;
    void operator()(wp_viewport* proxy) const noexcept;
    void operator()(wp_fractional_scale_manager_v1* proxy) const noexcept;
    void operator()(wp_fractional_scale_v1* proxy) const noexcept;
};
template <class T> using WaylandObject = std::unique_ptr<T, ProxyDeleter>;

// Forgets the proxy on this side only, sending nothing: for a connection that is gone, where a
// request would only be refused with a message.
template <class T, class D> void abandon(std::unique_ptr<T, D>& object) noexcept {
    if (object)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(object.release()));
}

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
