#include "wayland/buffer_pool.h"

#include <sys/mman.h>
#include <unistd.h>

namespace rectoverlay {

const wl_buffer_listener Buffer::listener{onRelease};

void Buffer::onRelease(void* data, wl_buffer*) {
    auto* buffer = static_cast<Buffer*>(data);
    buffer->busy = false;
    buffer->pool->whenReleased();
}

BufferPool::BufferPool(const Connection& connection, std::function<void()> released)
    : connection(connection), whenReleased(std::move(released)) {}

Buffer* BufferPool::freeBuffer(const PixelBox& size) {
    for (auto& buffer : buffers)
        if (!buffer->busy)
            return buffer.get();
    // Two are enough: one the compositor shows, one to draw the next frame in.
    if (buffers.size() >= 2)
        return nullptr;
    if (size.width <= 0 || size.height <= 0 || size.width > 32767 || size.height > 32767)
        return nullptr;
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size.width);
    const size_t bytes = size_t(stride) * size_t(size.height);
    // Pages the outline never touches are never given memory: the buffer starts transparent as
    // a fresh file does, and each draw writes only the pixels of the old and the new stroke.
    OwnedFd file{memfd_create("rect-overlay", MFD_CLOEXEC)};
    if (file.get() < 0 || ftruncate(file.get(), off_t(bytes)) != 0)
        return nullptr;
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (data == MAP_FAILED)
        return nullptr;
    auto buffer = std::make_unique<Buffer>();
    buffer->pool = this;
    buffer->pixels = Mapping(data, bytes);
    buffer->size = size;
    WaylandObject<wl_shm_pool> pool = connection.adopt(
        wl_shm_create_pool(connection.globals().shm.get(), file.get(), int32_t(bytes)));
    buffer->buffer = connection.adopt(wl_shm_pool_create_buffer(
        pool.get(), 0, size.width, size.height, stride, WL_SHM_FORMAT_ARGB8888));
    wl_buffer_add_listener(buffer->buffer.get(), &Buffer::listener, buffer.get());
    buffer->image.reset(cairo_image_surface_create_for_data(
        buffer->pixels.bytes(), CAIRO_FORMAT_ARGB32, size.width, size.height, stride));
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

} // namespace rectoverlay
