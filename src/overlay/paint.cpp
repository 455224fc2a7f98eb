// Painting the outline: on every expose of the X11 window, on every draw of the layer surface.
#include "rect_overlay.h"

#include "geometry.h"

#include <cstdio>
#include <memory>

namespace {

struct RegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

} // namespace

void RectOverlay::paint() {
    if (!window)
        return;
    const cairo_rectangle_int_t whole = wholeWindow();
    // Declared before the context, so that the context is released first.
    std::unique_ptr<cairo_region_t, RegionDeleter> region{cairo_region_create_rectangle(&whole)};
    if (!region || cairo_region_status(region.get()) != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "%s: error: no region to draw in\n", programName);
        return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_begin_paint_region(window, region.get());
    std::unique_ptr<cairo_t, ContextDeleter> context{gdk_cairo_create(window)};
    G_GNUC_END_IGNORE_DEPRECATIONS
    drawOutline(context.get());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_end_paint(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    context.reset();
    region.reset();

    // Raised again after every paint, so that windows mapped later do not cover the outline;
    // but a window hidden for want of a compositor or a monitor stays hidden.
    if (showable())
        gdk_window_show(window);
}

void RectOverlay::drawOutline(cairo_t* cr) {
    // The paint buffer starts with whatever GDK put there; only the stroke may be opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);

    Rect current;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        current = rect;
    }
    const StrokePath path = strokePath(current, monitorArea(), scale, lineWidth);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_rectangle(cr, double(path.x), double(path.y), double(path.width), double(path.height));
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, double(lineWidth));
    cairo_stroke(cr);
}
