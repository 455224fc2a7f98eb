// The window's shape: only the pixels the stroke touches belong to the window. The X server and
// the compositor then handle those pixels alone however large the monitor is, and the screen can
// show no more than the outline, whether a compositor blends the window or not.
#include "rect_overlay.h"

#include "cairo_owned.h"
#include "geometry.h"

#include <gdk/gdkx.h>

#include <X11/extensions/shape.h>

#include <vector>

void RectOverlay::shapeWindow() {
    if (!window || lost)
        return;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        shownRect = rect;
    }
    // With no monitor under the region's centre there is nothing to show it on.
    if (!onMonitor) {
        gdk_window_hide(window);
        return;
    }
#ifndef RECT_OVERLAY_UNSHAPED
    // GDK clips its paint buffers to its own copy of the shape, which it keeps in logical pixels
    // and hands to the server only when it next paints the window.
    OwnedRegion region{cairo_region_create()};
    for (const PixelBox& b : logicalCover(footprint(), scale)) {
        const cairo_rectangle_int_t box{b.x, b.y, b.width, b.height};
        cairo_region_union_rectangle(region.get(), &box);
    }
    gdk_window_shape_combine_region(window, region.get(), 0, 0);
    // The server has the exact shape at once: before the window is first mapped, and before the
    // repaint that follows a move.
    cutToFootprint();
    // A compositor may leave the last outline on the screen when the shape becomes empty
    // (xcompmgr does), but every one repaints where a window was unmapped.
    if (footprint().empty()) {
        gdk_window_hide(window);
        return;
    }
#endif
    if (!gdk_window_is_visible(window))
        gdk_window_show(window);
}

std::vector<PixelBox> RectOverlay::footprint() const {
    return outlineFootprint(shownRect, monitorArea(), scale, lineWidth);
}

void RectOverlay::cutToFootprint() {
    std::vector<XRectangle> exact;
    for (const PixelBox& b : footprint())
        exact.push_back({short(b.x), short(b.y), static_cast<unsigned short>(b.width),
                         static_cast<unsigned short>(b.height)});
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0,
                            0, exact.data(), int(exact.size()), ShapeSet, Unsorted);
}
