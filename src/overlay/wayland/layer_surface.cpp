#include "wayland/layer_surface.h"

#include "diagnostics.h"

#include "wayland/protocols.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

namespace rectoverlay {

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

namespace {

bool sameArea(const OutputArea& a, const OutputArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.scale.device * b.scale.logical == b.scale.device * a.scale.logical;
}

} // namespace

const wl_callback_listener LayerSurface::settledListener{onOutputsSettled};
const wl_callback_listener LayerSurface::frameListener{onFrame};
const zwlr_layer_surface_v1_listener LayerSurface::layerListener{onConfigure, onClosed};
const wp_fractional_scale_v1_listener LayerSurface::fractionalListener{onPreferredScale};
const wl_surface_listener LayerSurface::surfaceListener{onEnter, onLeave};

LayerSurface::LayerSurface(SurfaceHost& host, const Outline& outline)
    : host(host), outline(outline),
      outputs(
          connection, [this] { outputsChanged(); }, [this](const Output& o) { outputGoing(o); }),
      buffers(connection, [this] { bufferReleased(); }) {}

std::unique_ptr<LayerSurface> LayerSurface::connect(Reach& reach, SurfaceHost& host,
                                                    const Outline& outline) {
    std::unique_ptr<LayerSurface> surface{new LayerSurface(host, outline)};
    reach = surface->connection.open(surface->outputs);
    if (reach != Reach::layerShell && reach != Reach::silent)
        return nullptr;
    return surface;
}

void LayerSurface::show(const Rect& shown) {
    region = shown;
    started = true;
    if (!watched)
        connection.watch([this] { host.markLost(); });
    watched = true;
    chooseOutput();
    connection.flush();
}

void LayerSurface::awaitAnswer() {
    // A compositor that hangs up instead of answering is a lost display, as later.
    connection.watch([this] { host.markLost(); });
    watched = true;
    connection.awaitAnswer([this](bool layerShell) {
        if (layerShell)
            show(host.latestRegion());
        else
            report("display backend cannot place windows on the screen");
    });
    connection.flush();
}

LayerSurface::~LayerSurface() {
    // Nothing is dispatched while the members end, each with its proxies.
    connection.stopWatching();
}

// ---- choosing the output ----

void LayerSurface::outputsChanged() {
    if (!started || settle)
        return;
    // An output's change comes as several events, and a compositor that shuts down removes its
    // outputs before it hangs up: the choice waits until the compositor has answered a round trip,
    // which one that is going never does.
    settle = connection.adopt(wl_display_sync(connection.display()));
    wl_callback_add_listener(settle.get(), &settledListener, this);
}

void LayerSurface::outputGoing(const Output& output) {
    if (window && window->output == &output)
        window.reset();
}

void LayerSurface::onOutputsSettled(void* data, wl_callback*, uint32_t) {
    auto* outline = static_cast<LayerSurface*>(data);
    outline->settle.reset();
    outline->chooseOutput();
}

void LayerSurface::chooseOutput() {
    OutputArea area;
    Output* output = outputs.choose(region, area);
    if (!output) {
        window.reset();
        if (onOutput)
            report("could not identify monitor");
        onOutput = false;
        return;
    }
    onOutput = true;
    // A change elsewhere in the layout leaves the surface alone; one of its own output makes it
    // anew, so that nothing the compositor kept of the old one lingers.
    if (window && window->output == output && sameArea(window->area, area))
        return;
    createSurface(*output, area);
}

// ---- the surface ----

void LayerSurface::createSurface(Output& output, const OutputArea& area) {
    window.reset();
    buffers.clear();
    shownStroke.clear();
    dirty = false;
    const Globals& globals = connection.globals();
    auto made = std::make_unique<Window>();
    made->output = &output;
    made->area = area;
    made->surface = connection.adopt(wl_compositor_create_surface(globals.compositor.get()));
    wl_surface_add_listener(made->surface.get(), &surfaceListener, this);
    if (globals.viewporter)
        made->viewport = connection.adopt(
            wp_viewporter_get_viewport(globals.viewporter.get(), made->surface.get()));
    if (globals.fractionalScales) {
        made->fractional = connection.adopt(wp_fractional_scale_manager_v1_get_fractional_scale(
            globals.fractionalScales.get(), made->surface.get()));
        wp_fractional_scale_v1_add_listener(made->fractional.get(), &fractionalListener, this);
    }
    // An empty input region: the compositor sends every click to the surface below.
    wl_region* none = wl_compositor_create_region(globals.compositor.get());
    wl_surface_set_input_region(made->surface.get(), none);
    wl_region_destroy(none);
    // Compositor rules match on the namespace, as X11 ones match on the window class.
    made->layer = connection.adopt(zwlr_layer_shell_v1_get_layer_surface(
        globals.layerShell.get(), made->surface.get(), output.output.get(),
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
    if (!started)
        return;
    // The output is chosen again, by the start's rule, once the centre has left the one shown on
    // (or while none held it); a change of the outputs under way chooses when it has settled.
    const bool leaves =
        window ? leavesMonitor(region, window->area.box(), window->area.scale) : !onOutput;
    if (!leaves)
        draw();
    else if (!settle)
        chooseOutput();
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

void LayerSurface::bufferReleased() {
    if (dirty && window && !window->frame)
        draw();
}

void LayerSurface::draw() {
    dirty = true;
    if (connection.gone() || !window || window->width == 0 || window->frame)
        return;
    Buffer* buffer = buffers.freeBuffer(deviceSize(window->drawn));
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
    if (connection.globals().compositorVersion >= 4)
        for (const PixelBox& box : changed)
            wl_surface_damage_buffer(s, box.x, box.y, box.width, box.height);
    else
        wl_surface_damage(s, 0, 0, INT32_MAX, INT32_MAX);
    // The next draw waits for the compositor's next frame: moves that come faster share it.
    window->frame = connection.adopt(wl_surface_frame(s));
    wl_callback_add_listener(window->frame.get(), &frameListener, this);
    wl_surface_commit(s);
    buffer->busy = true;
}

} // namespace rectoverlay
