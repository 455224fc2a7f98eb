// The window's shape and paint. Only the pixels the stroke touches belong to the window: the X
// server and the compositor then handle those pixels alone however large the monitor is, and the
// screen can show no more than the outline, whether a compositor blends the window or not.
#include "x11/x11_window.h"

#include "diagnostics.h"
#include "handles.h"
#include "stroke.h"

#include <gdk/gdkx.h>

#include <X11/extensions/shape.h>

#include <cstdio>
#include <vector>

namespace rectoverlay {

namespace {

std::vector<XRectangle> xRectangles(const std::vector<PixelBox>& boxes) {
    std::vector<XRectangle> result;
    for (const PixelBox& b : boxes)
        result.push_back({short(b.x), short(b.y), static_cast<unsigned short>(b.width),
                          static_cast<unsigned short>(b.height)});
    return result;
}

} // namespace

void X11Window::shapeWindow(const std::vector<PixelBox>& kept) {
    // With no monitor under the region's centre there is nothing to show it on.
    if (!onMonitor) {
        gdk_window_hide(window);
        return;
    }
    const std::vector<PixelBox> now = footprint();
    std::vector<PixelBox> boxes = now;
    boxes.insert(boxes.end(), kept.begin(), kept.end());
    shown = repaintBoxes(logicalCover(kept, monitor.scale), logicalCover(now, monitor.scale));
    // GDK clips its paint buffers to its own copy of the shape, which it keeps in logical pixels
    // and hands to the server only when it next paints the window.
    gdk_window_shape_combine_region(window, regionOf(logicalCover(boxes, monitor.scale)).get(), 0,
                                    0);
    // The server has the exact shape at once: before the window is first mapped, and before the
    // repaint that follows a move.
    cutTo(boxes);
    // The paint comes next, and then the shape of the footprint alone.
    if (!kept.empty())
        return;
    followShape();
    // A compositor may leave the last outline on the screen when the shape becomes empty
    // (xcompmgr does), but every one repaints where a window was unmapped.
    if (footprint().empty()) {
        gdk_window_hide(window);
        return;
    }
    if (!gdk_window_is_visible(window))
        showThenRaise();
}

OwnedRegion X11Window::regionOf(const std::vector<PixelBox>& boxes) {
    OwnedRegion region{cairo_region_create()};
    for (const PixelBox& b : boxes) {
        const cairo_rectangle_int_t box{b.x, b.y, b.width, b.height};
        cairo_region_union_rectangle(region.get(), &box);
    }
    return region;
}

void X11Window::showThenRaise() {
    // Mapped before it is raised, never raised first as gdk_window_show does. xcompmgr (1.1.8)
    // decides whether a window casts a shadow (none for one with an alpha channel) only as it
    // sees the window mapped; a restack it hears of before then, once other windows have come
    // above this one, gives the window a shadow as large as itself, which it keeps: the whole
    // monitor darkened, and the next one's edge.
    gdk_window_show_unraised(window);
    gdk_window_raise(window);
}

std::vector<PixelBox> X11Window::footprint() const {
    return outlineFootprint(rect, monitor.area, monitor.scale, outline.lineWidth);
}

void X11Window::followShape() {
    // marco keeps the shape it met at the map and notices a new one only when the window
    // moves, and then only when it really moves. A move there and back leaves the window's
    // pixels where they are, but other compositors repaint the window's whole extent for it
    // (xcompmgr: ten times the server's cost of a move at 3840x2160), so it is made for marco
    // alone.
    if (!shapeOverlooked || !gdk_window_is_visible(window))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const int x = monitor.area.x * monitor.scale, y = monitor.area.y * monitor.scale;
    XMoveWindow(display, GDK_WINDOW_XID(window), x + 1, y);
    XMoveWindow(display, GDK_WINDOW_XID(window), x, y);
}

void X11Window::cutTo(const std::vector<PixelBox>& boxes) {
    std::vector<XRectangle> exact = xRectangles(boxes);
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0,
                            0, exact.data(), int(exact.size()), ShapeSet, Unsorted);
}

void X11Window::paint(const cairo_region_t* exposed) {
    if (!window)
        return;
    // Box by box: GDK paints through a buffer as large as the extents of the region it is given,
    // and the server fills every pixel of it, so one region of the whole outline would cost what
    // the area inside it costs. Only the exposed part of each box is drawn.
    for (const PixelBox& b : shown) {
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
        strokeOutline(context.get(), rect, monitor, outline);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_end_paint(window);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    // GDK has just handed the server its own copy of a changed shape, rounded out to logical
    // pixels: beside each edge a device pixel that the stroke leaves transparent, and that would
    // show black whenever no compositor runs.
    if (monitor.scale > 1)
        cutTo(footprint());

    // Raised again after every paint, so that windows mapped later do not cover the outline;
    // but a window hidden for want of a monitor or of anything to show stays hidden.
    if (gdk_window_is_visible(window))
        gdk_window_show(window);
}

} // namespace rectoverlay
