// Small owning handles for the C objects the overlay holds: each releases its object with the
// library's own call, moves but never copies, and never throws from its destructor.
#pragma once

#include <cairo.h>
#include <glib.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <utility>

namespace rectoverlay {

// Releases a pointer with the given C function.
template <auto release> struct Release {
    template <typename T> void operator()(T* object) const noexcept { release(object); }
};

template <typename T, auto release> using Owned = std::unique_ptr<T, Release<release>>;

using OwnedRegion = Owned<cairo_region_t, cairo_region_destroy>;
using OwnedContext = Owned<cairo_t, cairo_destroy>;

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

} // namespace rectoverlay
