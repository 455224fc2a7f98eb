#include "x11/x11_paint.h"

#include "diagnostics.h"
#include "handles.h"

#include <cairo.h>

namespace rectoverlay {

namespace {

// Strokes the outline with cairo's OVER operator, on a context whose origin is the top left corner
// of the window that covers the monitor.
void strokeOutline(cairo_t* cr, const Rect& region, const Monitor& monitor,
                   const Outline& outline) {
    const StrokePath path =
        windowStrokePath(region, monitor.area, monitor.scale, outline.lineWidth);
    const Color& c = outline.color;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_rectangle(cr, double(path.x), double(path.y), double(path.width), double(path.height));
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(cr, double(outline.lineWidth));
    cairo_stroke(cr);
}

} // namespace

void paintWindow(ShapedWindow& shaped, const cairo_region_t* exposed) {
    GdkWindow* window = shaped.get();
    const Monitor& monitor = shaped.monitor();
    // Box by box: GDK paints through a buffer as large as the extents of the region it is given,
    // and the server fills every pixel of it, so one region of the whole outline would cost what
    // the area inside it costs. Only the exposed part of each box is drawn.
    for (const PixelBox& b : shaped.shown()) {
        const cairo_rectangle_int_t box{b.x, b.y, b.width, b.height};
        // Declared before the context, so that the context is released first.
        OwnedRegion part{cairo_region_create_rectangle(&box)};
        if (!part || cairo_region_intersect(part.get(), exposed) != CAIRO_STATUS_SUCCESS) {
            report("error: no region to draw in");
            return;
        }
        if (cairo_region_is_empty(part.get()))
            continue;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_begin_paint_region(window, part.get());
        OwnedContext context{gdk_cairo_create(window)};
        G_GNUC_END_IGNORE_DEPRECATIONS
        // No clear: GDK paints the window into a new buffer each time, which cairo starts fully
        // transparent, so the old stroke's pixels in the box are cleared. The region is the one
        // the shape was cut for.
        strokeOutline(context.get(), shaped.region(), monitor, shaped.outline());
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_end_paint(window);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (shaped.visible())
        gdk_window_show(window);
}

} // namespace rectoverlay
