// The shared-memory buffers the surface draws in: each a memory file mapped here and shared with
// the compositor as a wl_buffer, busy from its commit until the compositor releases it.
#pragma once

#include "geometry.h"
#include "wayland/connection.h"
#include "wayland/wayland_handles.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

namespace rectoverlay {

class BufferPool;

struct Buffer {
    WaylandObject<wl_buffer> buffer;
    Mapping pixels;
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> image{nullptr,
                                                                       cairo_surface_destroy};
    PixelBox size;
    BufferPool* pool = nullptr;
    bool busy = false;            // the compositor has not released it
    std::vector<PixelBox> stroke; // the pixels it holds that are not transparent

    static void onRelease(void* data, wl_buffer*);
    static const wl_buffer_listener listener;
};

class BufferPool {
  public:
    // released is called when the compositor gives a buffer back.
    BufferPool(const Connection& connection, std::function<void()> released);
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A buffer the compositor does not hold, made of the given size in device pixels if need be
    // (every buffer of the pool has the size of the first); null while both are busy, or when
    // none can be made.
    Buffer* freeBuffer(const PixelBox& size);
    // Drops every buffer, for a surface of another size.
    void clear() { buffers.clear(); }

  private:
    friend struct Buffer;
    const Connection& connection;
    std::function<void()> whenReleased;
    std::vector<std::unique_ptr<Buffer>> buffers;
};

} // namespace rectoverlay
