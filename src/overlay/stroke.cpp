/*
 * Strokes the rectangle that windowStrokePath derives from the region, the monitor and the line
 * width. The context keeps the source, operator and line width set here; cairo_stroke clears only
 * the path.
 */
#include "stroke.h"

namespace rectoverlay {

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

} // namespace rectoverlay
