#include "wayland/layer_surface.h"

#include "diagnostics.h"

#include "wayland/protocols.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace rectoverlay {

struct LayerSurface::Output {
    LayerSurface* owner = nullptr;
    uint32_t name = 0;
    WaylandObject<wl_output> output;
    WaylandObject<zxdg_output_v1> xdgOutput;
    int32_t x = 0, y = 0; // the layout, from xdg-output, or wl_output's geometry
    int32_t logicalWidth = 0, logicalHeight = 0; // from xdg-output
    int32_t modeWidth = 0, modeHeight = 0;       // the current mode, before the transform
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int32_t wholeScale = 1; // wl_output's, for a compositor without xdg-output
    uint32_t preferred = 0; // fractional-scale-v1's scale for a surface on it, in 120ths
    bool closedOn = false;  // the surface on it was closed, and it has not changed since

    static void onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                           const char*, const char*, int32_t transform);
    static void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                       int32_t);
    static void onDone(void* data, wl_output*);
    static void onScale(void* data, wl_output*, int32_t factor);
    static void onName(void*, wl_output*, const char*) {}
    static void onDescription(void*, wl_output*, const char*) {}
    static void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y);
    static void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height);
    static void onXdgDone(void* data, zxdg_output_v1*);
    static void onXdgName(void*, zxdg_output_v1*, const char*) {}
    static void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
    static const wl_output_listener listener;
    static const zxdg_output_v1_listener xdgListener;
};

struct LayerSurface::Window {
    Output* output = nullptr;
    OutputArea area; // the output as it was when the surface was made
    WaylandObject<wl_surface> surface;
    WaylandObject<wp_viewport> viewport;
    WaylandObject<wp_fractional_scale_v1> fractional;
    WaylandObject<zwlr_layer_surface_v1> layer;
    WaylandObject<wl_callback> frame;
    uint32_t width = 0, height = 0; // logical, as configured; 0 until then
    OutputArea drawn;               // the area drawn at: the configured size at the output's scale
    // fractional-scale-v1's scale for the surface, in 120ths, and whether it is the output's: a
    // surface not yet on any output is told the compositor's default (KWin: 1), which says
    // nothing of the output.
    uint32_t preferred = 0;
    bool entered = false;
};

struct LayerSurface::Buffer {
    WaylandObject<wl_buffer> buffer;
    Mapping pixels;
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> image{nullptr,
                                                                       cairo_surface_destroy};
    PixelBox size;
    LayerSurface* owner = nullptr;
    bool busy = false;            // the compositor has not released it
    std::vector<PixelBox> stroke; // the pixels it holds that are not transparent

    static void onRelease(void* data, wl_buffer*);
    static const wl_buffer_listener listener;
};

namespace {

using Clock = std::chrono::steady_clock;

void onDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener doneListener{onDone};

// wl_display_roundtrip, giving up at the deadline.
LayerSurface::Answer roundTrip(wl_display* display, Clock::time_point deadline) {
    using Answer = LayerSurface::Answer;
    WaylandObject<wl_callback> callback{wl_display_sync(display)};
    bool done = false;
    if (!callback || wl_callback_add_listener(callback.get(), &doneListener, &done) != 0)
        return Answer::failed;
    while (!done) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return Answer::failed;
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return Answer::none;
        }
        if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0)
            return Answer::failed;
    }
    return Answer::came;
}

// Binds the global at the lower of the offered version and the one the code knows.
template <class T>
void bindInto(WaylandObject<T>& into, wl_registry* registry, uint32_t name,
              const wl_interface& interface, uint32_t offered, uint32_t known) {
    into.reset(
        static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, known))));
}

bool sameArea(const OutputArea& a, const OutputArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.scale.device * b.scale.logical == b.scale.device * a.scale.logical;
}

} // namespace

// ---- the outputs ----

void LayerSurface::Output::onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t,
                                      int32_t, int32_t, const char*, const char*,
                                      int32_t transform) {
    auto* output = static_cast<Output*>(data);
    // xdg-output's logical position is the one in the layout; wl_output's is kept only without it.
    if (!output->xdgOutput) {
        output->x = x;
        output->y = y;
    }
    output->transform = transform;
}

void LayerSurface::Output::onMode(void* data, wl_output*, uint32_t flags, int32_t width,
                                  int32_t height, int32_t) {
    auto* output = static_cast<Output*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output->modeWidth = width;
        output->modeHeight = height;
    }
}

void LayerSurface::Output::onScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->wholeScale = std::max(1, factor);
}

void LayerSurface::Output::onDone(void* data, wl_output*) {
    auto* output = static_cast<Output*>(data);
    output->closedOn = false;
    output->owner->outputsChanged();
}

void LayerSurface::Output::onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* output = static_cast<Output*>(data);
    output->x = x;
    output->y = y;
}

void LayerSurface::Output::onLogicalSize(void* data, zxdg_output_v1*, int32_t width,
                                         int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
}

void LayerSurface::Output::onXdgDone(void* data, zxdg_output_v1*) {
    onDone(data, nullptr);
}

const wl_output_listener LayerSurface::Output::listener{onGeometry, onMode, onDone,
                                                        onScale,    onName, onDescription};
const zxdg_output_v1_listener LayerSurface::Output::xdgListener{
    onLogicalPosition, onLogicalSize, onXdgDone, onXdgName, onXdgDescription};
const wl_registry_listener LayerSurface::registryListener{onGlobal, onGlobalRemove};
const wl_callback_listener LayerSurface::settledListener{onOutputsSettled};
const wl_callback_listener LayerSurface::frameListener{onFrame};
const zwlr_layer_surface_v1_listener LayerSurface::layerListener{onConfigure, onClosed};
const wp_fractional_scale_v1_listener LayerSurface::fractionalListener{onPreferredScale};
const wl_surface_listener LayerSurface::surfaceListener{onEnter, onLeave};
const wl_buffer_listener LayerSurface::Buffer::listener{onRelease};

// ---- the connection ----

LayerSurface::LayerSurface(SurfaceHost& host, const Outline& outline)
    : host(host), outline(outline) {}

std::unique_ptr<LayerSurface> LayerSurface::connect(Reach& reach, SurfaceHost& host,
                                                    const Outline& outline) {
    reach = Reach::none;
    // libwayland's own complaints, one line each, with the program's name first as every
    // diagnostic of the program.
    wl_log_set_handler_client(reportLibraryMessage);
    // Without a runtime directory GDK does not try Wayland, and libwayland would say so.
    if (!getenv("XDG_RUNTIME_DIR"))
        return nullptr;
    std::unique_ptr<LayerSurface> surface{new LayerSurface(host, outline)};
    surface->display.reset(wl_display_connect(nullptr));
    if (!surface->display)
        return nullptr;
    switch (surface->readGlobals()) {
    case Answer::came:
        break;
    case Answer::none:
        reach = Reach::silent;
        return nullptr;
    case Answer::failed:
        return nullptr;
    }
    if (!surface->layerShell || !surface->compositor || !surface->shm) {
        reach = Reach::noLayerShell;
        return nullptr;
    }
    reach = Reach::layerShell;
    return surface;
}

LayerSurface::Answer LayerSurface::readGlobals() {
    registry.reset(wl_display_get_registry(display.get()));
    if (!registry || wl_registry_add_listener(registry.get(), &registryListener, this) != 0)
        return Answer::failed;
    // The first answer brings the globals; the second what the outputs bound then say of
    // themselves. Both within the one limit, so that a silent compositor holds nothing up longer.
    const auto deadline = Clock::now() + answerLimit;
    const Answer globals = roundTrip(display.get(), deadline);
    return globals == Answer::came && layerShell ? roundTrip(display.get(), deadline) : globals;
}

void LayerSurface::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version) {
    auto* outline = static_cast<LayerSurface*>(data);
    const std::string_view kind = interface;
    if (kind == wl_compositor_interface.name) {
        outline->compositorVersion = std::min(version, 4u);
        bindInto(outline->compositor, registry, name, wl_compositor_interface, version, 4);
    } else if (kind == wl_shm_interface.name) {
        bindInto(outline->shm, registry, name, wl_shm_interface, version, 1);
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        bindInto(outline->layerShell, registry, name, zwlr_layer_shell_v1_interface, version, 4);
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        bindInto(outline->xdgOutputs, registry, name, zxdg_output_manager_v1_interface, version, 3);
        for (Output& output : outline->outputs)
            outline->watchLogical(output);
    } else if (kind == wp_viewporter_interface.name) {
        bindInto(outline->viewporter, registry, name, wp_viewporter_interface, version, 1);
    } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
        bindInto(outline->fractionalScales, registry, name,
                 wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (kind == wl_output_interface.name) {
        outline->bindOutput(name, version);
    }
}

void LayerSurface::bindOutput(uint32_t name, uint32_t version) {
    Output& output = outputs.emplace_back();
    output.owner = this;
    output.name = name;
    bindInto(output.output, registry.get(), name, wl_output_interface, version, 4);
    wl_output_add_listener(output.output.get(), &Output::listener, &output);
    watchLogical(output);
}

void LayerSurface::watchLogical(Output& output) {
    if (!xdgOutputs)
        return;
    output.xdgOutput.reset(
        zxdg_output_manager_v1_get_xdg_output(xdgOutputs.get(), output.output.get()));
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &Output::xdgListener, &output);
}

void LayerSurface::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
    static_cast<LayerSurface*>(data)->removeGlobal(name);
}

void LayerSurface::removeGlobal(uint32_t name) {
    const auto output = std::find_if(outputs.begin(), outputs.end(),
                                     [&](const Output& o) { return o.name == name; });
    if (output == outputs.end())
        return;
    if (window && window->output == &*output)
        window.reset();
    outputs.erase(output);
    outputsChanged();
}

OutputArea LayerSurface::areaOf(const Output& output) const {
    OutputArea area;
    area.x = output.x;
    area.y = output.y;
    const bool turned = output.transform % 2 == 1; // 90 and 270 degrees, flipped or not
    const int32_t deviceWidth = turned ? output.modeHeight : output.modeWidth;
    const int32_t deviceHeight = turned ? output.modeWidth : output.modeHeight;
    if (output.logicalWidth > 0 && output.logicalHeight > 0) {
        area.width = output.logicalWidth;
        area.height = output.logicalHeight;
        area.scale = scaleFromMode(deviceWidth, output.logicalWidth);
    } else {
        area.width = deviceWidth / output.wholeScale;
        area.height = deviceHeight / output.wholeScale;
        area.scale = {output.wholeScale, 1};
    }
    if (output.preferred)
        area.scale = scaleFromPreferred(output.preferred);
    return area;
}

// ---- choosing the output ----

void LayerSurface::outputsChanged() {
    if (!started || settle)
        return;
    // An output's change comes as several events, and a compositor that shuts down removes its
    // outputs before it hangs up: the choice waits until the compositor has answered a round trip,
    // which one that is going never does.
    settle.reset(wl_display_sync(display.get()));
    wl_callback_add_listener(settle.get(), &settledListener, this);
}

void LayerSurface::onOutputsSettled(void* data, wl_callback*, uint32_t) {
    auto* outline = static_cast<LayerSurface*>(data);
    outline->settle.reset();
    outline->chooseOutput();
}

void LayerSurface::chooseOutput() {
    std::vector<OutputArea> areas;
    std::vector<Output*> candidates;
    for (Output& output : outputs) {
        const OutputArea area = areaOf(output);
        if (output.closedOn || area.width <= 0 || area.height <= 0)
            continue;
        areas.push_back(area);
        candidates.push_back(&output);
    }
    const int chosen = rectoverlay::chooseOutput(region, areas);
    if (chosen < 0) {
        window.reset();
        if (onOutput)
            report("could not identify monitor");
        onOutput = false;
        return;
    }
    onOutput = true;
    Output& output = *candidates[size_t(chosen)];
    const OutputArea& area = areas[size_t(chosen)];
    // A change elsewhere in the layout leaves the surface alone; one of its own output makes it
    // anew, so that nothing the compositor kept of the old one lingers.
    if (window && window->output == &output && sameArea(window->area, area))
        return;
    createSurface(output, area);
}

// ---- the surface ----

void LayerSurface::createSurface(Output& output, const OutputArea& area) {
    window.reset();
    buffers.clear();
    shownStroke.clear();
    dirty = false;
    auto made = std::make_unique<Window>();
    made->output = &output;
    made->area = area;
    made->surface.reset(wl_compositor_create_surface(compositor.get()));
    wl_surface_add_listener(made->surface.get(), &surfaceListener, this);
    if (viewporter)
        made->viewport.reset(wp_viewporter_get_viewport(viewporter.get(), made->surface.get()));
    if (fractionalScales) {
        made->fractional.reset(wp_fractional_scale_manager_v1_get_fractional_scale(
            fractionalScales.get(), made->surface.get()));
        wp_fractional_scale_v1_add_listener(made->fractional.get(), &fractionalListener, this);
    }
    // An empty input region: the compositor sends every click to the surface below.
    wl_region* none = wl_compositor_create_region(compositor.get());
    wl_surface_set_input_region(made->surface.get(), none);
    wl_region_destroy(none);
    // Compositor rules match on the namespace, as X11 ones match on the window class.
    made->layer.reset(zwlr_layer_shell_v1_get_layer_surface(
        layerShell.get(), made->surface.get(), output.output.get(),
        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "rect-overlay"));
    zwlr_layer_surface_v1_add_listener(made->layer.get(), &layerListener, this);
    zwlr_layer_surface_v1_set_anchor(made->layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Covers the whole output, panels included, and moves nothing else aside.
    zwlr_layer_surface_v1_set_exclusive_zone(made->layer.get(), -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        made->layer.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // The first commit carries no buffer; the compositor answers with the surface's size.
    wl_surface_commit(made->surface.get());
    window = std::move(made);
}

void LayerSurface::onConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                               uint32_t height) {
    static_cast<LayerSurface*>(data)->configure(serial, width, height);
}

void LayerSurface::configure(uint32_t serial, uint32_t width, uint32_t height) {
    if (!window)
        return;
    zwlr_layer_surface_v1_ack_configure(window->layer.get(), serial);
    if (width == window->width && height == window->height)
        return;
    window->width = width;
    window->height = height;
    OutputArea drawn = window->area;
    drawn.width = int32_t(std::min<uint32_t>(width, INT32_MAX));
    drawn.height = int32_t(std::min<uint32_t>(height, INT32_MAX));
    if (window->viewport) {
        // The buffer holds the output's device pixels, and the viewport shows them on the
        // surface's logical size: one buffer pixel on each device pixel.
        wp_viewport_set_destination(window->viewport.get(), int32_t(width), int32_t(height));
    } else {
        // Without a viewport only whole scales can be told; a fractional one is drawn at the
        // next whole scale and left to the compositor to resample.
        const int64_t whole = std::max<int64_t>(1, (drawn.scale.device + drawn.scale.logical - 1) /
                                                       drawn.scale.logical);
        drawn.scale = {whole, 1};
        wl_surface_set_buffer_scale(window->surface.get(), int32_t(whole));
    }
    window->drawn = drawn;
    buffers.clear();
    shownStroke.clear();
    window->frame.reset();
    draw();
}

void LayerSurface::onClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<LayerSurface*>(data)->surfaceClosed();
}

void LayerSurface::surfaceClosed() {
    // The compositor shows the surface no more: as if its output had gone, until that output
    // changes or another one holds the centre.
    if (window && window->output)
        window->output->closedOn = true;
    window.reset();
    outputsChanged();
}

void LayerSurface::onPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t preferred) {
    auto* outline = static_cast<LayerSurface*>(data);
    if (!outline->window)
        return;
    outline->window->preferred = preferred;
    outline->takePreferredScale();
}

void LayerSurface::onEnter(void* data, wl_surface*, wl_output* output) {
    auto* outline = static_cast<LayerSurface*>(data);
    if (!outline->window || !outline->window->output ||
        outline->window->output->output.get() != output)
        return;
    outline->window->entered = true;
    outline->takePreferredScale();
}

// A scale taken before the surface is on its output would make it anew at that scale, and the
// new one would be told the default again: made anew without end.
void LayerSurface::takePreferredScale() {
    Output* output = window->output;
    if (!window->entered || !window->preferred || !output || output->preferred == window->preferred)
        return;
    output->preferred = window->preferred;
    outputsChanged();
}

// ---- drawing ----

void LayerSurface::redraw(const Rect& newRegion) {
    region = newRegion;
    draw();
}

void LayerSurface::onFrame(void* data, wl_callback*, uint32_t) {
    static_cast<LayerSurface*>(data)->frameDone();
}

void LayerSurface::frameDone() {
    if (!window)
        return;
    window->frame.reset();
    if (dirty)
        draw();
}

void LayerSurface::Buffer::onRelease(void* data, wl_buffer*) {
    auto* buffer = static_cast<Buffer*>(data);
    buffer->busy = false;
    if (buffer->owner->dirty && buffer->owner->window && !buffer->owner->window->frame)
        buffer->owner->draw();
}

LayerSurface::Buffer* LayerSurface::freeBuffer() {
    for (auto& buffer : buffers)
        if (!buffer->busy)
            return buffer.get();
    // Two are enough: one the compositor shows, one to draw the next frame in.
    if (buffers.size() >= 2)
        return nullptr;
    const PixelBox size = deviceSize(window->drawn);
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
    buffer->owner = this;
    buffer->pixels = Mapping(data, bytes);
    buffer->size = size;
    WaylandObject<wl_shm_pool> pool{wl_shm_create_pool(shm.get(), file.get(), int32_t(bytes))};
    buffer->buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, size.width, size.height, stride,
                                                   WL_SHM_FORMAT_ARGB8888));
    wl_buffer_add_listener(buffer->buffer.get(), &Buffer::listener, buffer.get());
    buffer->image.reset(cairo_image_surface_create_for_data(
        buffer->pixels.bytes(), CAIRO_FORMAT_ARGB32, size.width, size.height, stride));
    buffers.push_back(std::move(buffer));
    return buffers.back().get();
}

void LayerSurface::draw() {
    dirty = true;
    if (gone || !window || window->width == 0 || window->frame)
        return;
    Buffer* buffer = freeBuffer();
    if (!buffer)
        return;
    dirty = false;
    const DeviceStroke stroke = deviceStroke(region, window->drawn, outline.lineWidth);
    std::vector<PixelBox> footprint = strokeFootprint(stroke, buffer->size);
    // What changes: the pixels of the stroke this buffer holds, and those of the new one.
    std::vector<PixelBox> changed = buffer->stroke;
    changed.insert(changed.end(), footprint.begin(), footprint.end());
    cairo_t* cr = cairo_create(buffer->image.get());
    for (const PixelBox& box : changed)
        cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const Color& color = outline.color;
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_rectangle(cr, stroke.left, stroke.top, stroke.right - stroke.left,
                    stroke.bottom - stroke.top);
    cairo_set_line_width(cr, stroke.width);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(buffer->image.get());
    buffer->stroke = footprint;

    wl_surface* s = window->surface.get();
    wl_surface_attach(s, buffer->buffer.get(), 0, 0);
    // The compositor keeps what it showed and takes from the new buffer only what is damaged:
    // the stroke it showed last goes too.
    changed.insert(changed.end(), shownStroke.begin(), shownStroke.end());
    shownStroke = std::move(footprint);
    if (compositorVersion >= 4)
        for (const PixelBox& box : changed)
            wl_surface_damage_buffer(s, box.x, box.y, box.width, box.height);
    else
        wl_surface_damage(s, 0, 0, INT32_MAX, INT32_MAX);
    // The next draw waits for the compositor's next frame: moves that come faster share it.
    window->frame.reset(wl_surface_frame(s));
    wl_callback_add_listener(window->frame.get(), &frameListener, this);
    wl_surface_commit(s);
    buffer->busy = true;
}

// ---- the loop ----

namespace {

// The connection's source: GLib's part, then the surface it reads for.
struct Watch {
    GSource source;
    LayerSurface* surface;
};

LayerSurface* surfaceOf(GSource* source) {
    return reinterpret_cast<Watch*>(source)->surface;
}

} // namespace

void LayerSurface::show(const Rect& shown) {
    region = shown;
    started = true;
    static GSourceFuncs funcs{onPrepare, onCheck, onDispatch, nullptr, nullptr, nullptr};
    source.reset(g_source_new(&funcs, sizeof(Watch)));
    reinterpret_cast<Watch*>(source.get())->surface = this;
    poll = {wl_display_get_fd(display.get()), G_IO_IN | G_IO_HUP | G_IO_ERR, 0};
    g_source_add_poll(source.get(), &poll);
    g_source_attach(source.get(), nullptr);
    chooseOutput();
    wl_display_flush(display.get());
}

gboolean LayerSurface::onPrepare(GSource* source, gint* timeout) {
    return surfaceOf(source)->prepareRead(timeout);
}

gboolean LayerSurface::onCheck(GSource* source) {
    return surfaceOf(source)->checkRead();
}

gboolean LayerSurface::onDispatch(GSource* source, GSourceFunc, gpointer) {
    return surfaceOf(source)->dispatchEvents();
}

bool LayerSurface::prepareRead(gint* timeout) {
    *timeout = -1;
    if (gone)
        return false;
    // Events read already, by a round trip or another thread, are dispatched first.
    if (wl_display_prepare_read(display.get()) != 0)
        return true;
    reading = true;
    // Requests made since the last iteration go out before the wait; a socket that is full
    // is written again once it can take more.
    const bool flushed = wl_display_flush(display.get()) >= 0;
    poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    if (!flushed && errno == EAGAIN)
        poll.events |= G_IO_OUT;
    return false;
}

bool LayerSurface::checkRead() {
    if (!reading)
        return !gone;
    reading = false;
    if (poll.revents & G_IO_IN) {
        if (wl_display_read_events(display.get()) != 0)
            gone = true;
        return true;
    }
    wl_display_cancel_read(display.get());
    if (poll.revents & (G_IO_HUP | G_IO_ERR))
        gone = true;
    return gone || (poll.revents & G_IO_OUT);
}

bool LayerSurface::dispatchEvents() {
    if (!gone && wl_display_dispatch_pending(display.get()) < 0)
        gone = true;
    if (!gone && wl_display_get_error(display.get()) != 0)
        gone = true;
    if (gone) {
        fail();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void LayerSurface::fail() {
    host.markLost();
}

LayerSurface::~LayerSurface() {
    if (reading)
        wl_display_cancel_read(display.get());
    source.reset();
    if (!gone) {
        settle.reset();
        window.reset();
        buffers.clear();
        outputs.clear();
        fractionalScales.reset();
        viewporter.reset();
        xdgOutputs.reset();
        layerShell.reset();
        shm.reset();
        compositor.reset();
        registry.reset();
        // Nothing reads the connection any more: the surface's end goes out now.
        if (display)
            wl_display_flush(display.get());
        return;
    }
    // The compositor is gone: every proxy is forgotten without a request.
    abandon(settle);
    if (window) {
        abandon(window->frame);
        abandon(window->layer);
        abandon(window->fractional);
        abandon(window->viewport);
        abandon(window->surface);
    }
    for (auto& buffer : buffers)
        abandon(buffer->buffer);
    for (Output& output : outputs) {
        abandon(output.xdgOutput);
        abandon(output.output);
    }
    abandon(fractionalScales);
    abandon(viewporter);
    abandon(xdgOutputs);
    abandon(layerShell);
    abandon(shm);
    abandon(compositor);
    abandon(registry);
}

} // namespace rectoverlay
