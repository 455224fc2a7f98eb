// Small owning handles for the C objects the overlay holds: each releases its object with the
// library's own call, moves but never copies, and never throws from its destructor.
#pragma once

#include <cairo.h>
#include <glib.h>
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <utility>

// Releases a pointer with the given C function.
template <auto release> struct Release {
    template <typename T> void operator()(T* object) const noexcept { release(object); }
};

template <typename T, auto release> using Owned = std::unique_ptr<T, Release<release>>;

using OwnedRegion = Owned<cairo_region_t, cairo_region_destroy>;
using OwnedContext = Owned<cairo_t, cairo_destroy>;

// A reply or an event, which XCB hands over in memory from malloc.
template <typename T> using OwnedReply = Owned<T, free>;
using OwnedXcb = Owned<xcb_connection_t, xcb_disconnect>;

using OwnedWlDisplay = Owned<wl_display, wl_display_disconnect>;
using OwnedWlRegistry = Owned<wl_registry, wl_registry_destroy>;
using OwnedWlCallback = Owned<wl_callback, wl_callback_destroy>;

// A source attached to the default main context, taken out of it and released with the handle.
struct DestroySource {
    void operator()(GSource* source) const noexcept {
        g_source_destroy(source);
        g_source_unref(source);
    }
};
using OwnedSource = std::unique_ptr<GSource, DestroySource>;

// A file descriptor, closed with the handle.
class OwnedFd {
  public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fd(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        reset(std::exchange(other.fd, -1));
        return *this;
    }
    ~OwnedFd() { reset(); }

    int get() const { return fd; }
    void reset(int next = -1) noexcept {
        if (fd >= 0)
            close(fd);
        fd = next;
    }

  private:
    int fd = -1;
};

// The id of a source attached to the default main context, removed with the handle. A callback
// that returns G_SOURCE_REMOVE releases its id first, as the context removes it itself.
class SourceId {
  public:
    SourceId() = default;
    explicit SourceId(guint id) : id(id) {}
    SourceId(SourceId&& other) noexcept : id(std::exchange(other.id, 0)) {}
    SourceId& operator=(SourceId&& other) noexcept {
        reset(std::exchange(other.id, 0));
        return *this;
    }
    ~SourceId() { reset(); }

    void reset(guint next = 0) noexcept {
        if (id)
            g_source_remove(id);
        id = next;
    }
    void release() noexcept { id = 0; }

  private:
    guint id = 0;
};

// ---- the layer surface's Wayland objects ----

struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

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
