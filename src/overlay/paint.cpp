// Painting the outline: on every expose of the X11 window, on every draw of the layer surface.
#include "rect_overlay.h"

#include "cairo_owned.h"
#include "geometry.h"

#include <cstdio>

void RectOverlay::paint() {
    if (!window)
        return;
    const cairo_rectangle_int_t whole = wholeWindow();
    // Declared before the context, so that the context is released first.
    OwnedRegion region{cairo_region_create_rectangle(&whole)};
    if (!region || cairo_region_status(region.get()) != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "%s: error: no region to draw in\n", programName);
        return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_begin_paint_region(window, region.get());
    OwnedContext context{gdk_cairo_create(window)};
    G_GNUC_END_IGNORE_DEPRECATIONS
    // No clear: GDK paints the window into a new buffer each time, which cairo starts fully
    // transparent. The region is the one the shape was cut for.
    strokeOutline(context.get(), shownRect);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_end_paint(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    context.reset();
    region.reset();
#ifndef RECT_OVERLAY_UNSHAPED
    // GDK has just handed the server its own copy of a changed shape, rounded out to logical
    // pixels: beside each edge a device pixel that the stroke leaves transparent, and that would
    // show black whenever no compositor runs.
    if (scale > 1)
        cutToFootprint();
#endif

    // Raised again after every paint, so that windows mapped later do not cover the outline;
    // but a window hidden for want of a monitor or of anything to show stays hidden.
    if (gdk_window_is_visible(window))
        gdk_window_show(window);
}

void RectOverlay::drawOutline(cairo_t* cr) {
    // The paint buffer starts with whatever GTK put there; only the stroke may be opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);

    Rect current;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        current = rect;
    }
    strokeOutline(cr, current);
}

void RectOverlay::strokeOutline(cairo_t* cr, const Rect& region) const {
    const StrokePath path = windowStrokePath(region, monitorArea(), scale, lineWidth);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_rectangle(cr, double(path.x), double(path.y), double(path.width), double(path.height));
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, double(lineWidth));
    cairo_stroke(cr);
}
