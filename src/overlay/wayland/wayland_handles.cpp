// The Wayland objects' handles of wayland_handles.h: each proxy destroyed with its own request.
#include "wayland/wayland_handles.h"

#include "wayland/protocols.h"

#include <sys/mman.h>
#include <unistd.h>

namespace rectoverlay {

void ProxyDeleter::operator()(wl_registry* proxy) const noexcept {
    wl_registry_destroy(proxy);
}
void ProxyDeleter::operator()(wl_compositor* proxy) const noexcept {
    wl_compositor_destroy(proxy);
}
void ProxyDeleter::operator()(wl_shm* proxy) const noexcept {
    wl_shm_destroy(proxy);
}
void ProxyDeleter::operator()(wl_shm_pool* proxy) const noexcept {
    wl_shm_pool_destroy(proxy);
}
void ProxyDeleter::operator()(wl_buffer* proxy) const noexcept {
    wl_buffer_destroy(proxy);
}
void ProxyDeleter::operator()(wl_surface* proxy) const noexcept {
    wl_surface_destroy(proxy);
}
void ProxyDeleter::operator()(wl_callback* proxy) const noexcept {
    wl_callback_destroy(proxy);
}
void ProxyDeleter::operator()(wl_output* proxy) const noexcept {
    if (wl_output_get_version(proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(proxy);
    else
        wl_output_destroy(proxy);
}
void ProxyDeleter::operator()(zwlr_layer_shell_v1* proxy) const noexcept {
    // A request from version 3 on; before, the proxy is only forgotten.
    if (zwlr_layer_shell_v1_get_version(proxy) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(proxy);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
}
void ProxyDeleter::operator()(zwlr_layer_surface_v1* proxy) const noexcept {
    zwlr_layer_surface_v1_destroy(proxy);
}
void ProxyDeleter::operator()(zxdg_output_manager_v1* proxy) const noexcept {
    zxdg_output_manager_v1_destroy(proxy);
}
void ProxyDeleter::operator()(zxdg_output_v1* proxy) const noexcept {
    zxdg_output_v1_destroy(proxy);
}
void ProxyDeleter::operator()(wp_viewporter* proxy) const noexcept {
    wp_viewporter_destroy(proxy);
}
void ProxyDeleter::operator()(wp_viewport* proxy) const noexcept {
    wp_viewport_destroy(proxy);
}
void ProxyDeleter::operator()(wp_fractional_scale_manager_v1* proxy) const noexcept {
    wp_fractional_scale_manager_v1_destroy(proxy);
}
void ProxyDeleter::operator()(wp_fractional_scale_v1* proxy) const noexcept {
    wp_fractional_scale_v1_destroy(proxy);
}

Mapping& Mapping::operator=(Mapping&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
}

Mapping::~Mapping() {
    if (data)
        munmap(data, size);
}

} // namespace rectoverlay
