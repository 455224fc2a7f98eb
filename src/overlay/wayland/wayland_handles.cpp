// The Wayland objects' handles of wayland_handles.h: each proxy destroyed with its own request, or
// forgotten once its connection is gone.
#include "wayland/wayland_handles.h"

#include "wayland/protocols.h"

#include <sys/mman.h>
#include <unistd.h>

namespace rectoverlay {

// Runs before every destroy below. A deleter with no connection state counts as living, so its
// proxy goes on to destroy. wl_proxy_destroy frees the client's side without sending a request.
bool ProxyDeleter::forgotten(void* proxy) const noexcept {
    if (!connection || !connection->gone)
        return false;
    wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    return true;
}

void ProxyDeleter::destroy(wl_registry* proxy) noexcept {
    wl_registry_destroy(proxy);
}
void ProxyDeleter::destroy(wl_compositor* proxy) noexcept {
    wl_compositor_destroy(proxy);
}
void ProxyDeleter::destroy(wl_shm* proxy) noexcept {
    wl_shm_destroy(proxy);
}
void ProxyDeleter::destroy(wl_shm_pool* proxy) noexcept {
    wl_shm_pool_destroy(proxy);
}
void ProxyDeleter::destroy(wl_buffer* proxy) noexcept {
    wl_buffer_destroy(proxy);
}
void ProxyDeleter::destroy(wl_surface* proxy) noexcept {
    wl_surface_destroy(proxy);
}
// The core protocol gives a callback no destroy request, so this frees only the client's side; its
// listener is not called afterwards, even if the done event is still on its way.
void ProxyDeleter::destroy(wl_callback* proxy) noexcept {
    wl_callback_destroy(proxy);
}
void ProxyDeleter::destroy(wl_output* proxy) noexcept {
    // The release request exists only from a certain version on, and sending it on an older
    // binding would be a protocol error; there the client's side alone is freed.
    if (wl_output_get_version(proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(proxy);
    else
        wl_output_destroy(proxy);
}
void ProxyDeleter::destroy(zwlr_layer_shell_v1* proxy) noexcept {
    // A request from version 3 on; before, the proxy is only forgotten.
    if (zwlr_layer_shell_v1_get_version(proxy) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(proxy);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
}
void ProxyDeleter::destroy(zwlr_layer_surface_v1* proxy) noexcept {
    zwlr_layer_surface_v1_destroy(proxy);
}
void ProxyDeleter::destroy(zxdg_output_manager_v1* proxy) noexcept {
    zxdg_output_manager_v1_destroy(proxy);
}
void ProxyDeleter::destroy(zxdg_output_v1* proxy) noexcept {
    zxdg_output_v1_destroy(proxy);
}
void ProxyDeleter::destroy(wp_viewporter* proxy) noexcept {
    wp_viewporter_destroy(proxy);
}
void ProxyDeleter::destroy(wp_viewport* proxy) noexcept {
    wp_viewport_destroy(proxy);
}
void ProxyDeleter::destroy(wp_fractional_scale_manager_v1* proxy) noexcept {
    wp_fractional_scale_manager_v1_destroy(proxy);
}
void ProxyDeleter::destroy(wp_fractional_scale_v1* proxy) noexcept {
    wp_fractional_scale_v1_destroy(proxy);
}

// The swap hands the old mapping to other, whose destructor unmaps it, so it may outlive this
// assignment until other ends. Assigning a mapping to itself changes nothing.
Mapping& Mapping::operator=(Mapping&& other) noexcept {
    std::swap(data, other.data);
    std::swap(size, other.size);
    return *this;
}

Mapping::~Mapping() {
    // Null marks a default-made or moved-from mapping. The move constructor clears the other's
    // data but not its size, so data alone tells whether there is something to unmap.
    if (data)
        munmap(data, size);
}

} // namespace rectoverlay
