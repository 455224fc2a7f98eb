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

void paintWindow(ShapedWindow& shaped) {
    GdkWindow* window = shaped.get();
    const Monitor& monitor = shaped.monitor();
    // The whole window in its own coordinates.
    const cairo_rectangle_int_t whole{0, 0, monitor.area.width, monitor.area.height};
    // Declared before the context, so that the context is released first.
    OwnedRegion region{cairo_region_create_rectangle(&whole)};
    if (!region || cairo_region_status(region.get()) != CAIRO_STATUS_SUCCESS) {
        report("error: no region to draw in");
        return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_begin_paint_region(window, region.get());
    OwnedContext context{gdk_cairo_create(window)};
    G_GNUC_END_IGNORE_DEPRECATIONS
    // No clear: GDK paints the window into a new buffer each time, which cairo starts fully
    // transparent. The region is the one the shape was cut for.
    strokeOutline(context.get(), shaped.region(), monitor, shaped.outline());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_end_paint(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    context.reset();
    region.reset();
    // GDK has just handed the server its own copy of a changed shape, rounded out to logical
    // pixels: beside each edge a device pixel that the stroke leaves transparent, and that would
    // show black whenever no compositor runs.
    if (monitor.scale > 1)
        shaped.cutTo(shaped.footprint());
    if (shaped.visible())
        gdk_window_show(window);
}

} // namespace rectoverlay
