// The window's shape: only the pixels the stroke touches belong to the window. The X server and
// the compositor then handle those pixels alone however large the monitor is, and the screen can
// show no more than the outline, whether a compositor blends the window or not.
#include "rect_overlay.h"

#include "cairo_owned.h"
#include "geometry.h"

#include <gdk/gdkx.h>

#include <X11/extensions/shape.h>

#include <vector>

namespace {

std::vector<XRectangle> xRectangles(const std::vector<PixelBox>& boxes) {
    std::vector<XRectangle> result;
    for (const PixelBox& b : boxes)
        result.push_back({short(b.x), short(b.y), static_cast<unsigned short>(b.width),
                          static_cast<unsigned short>(b.height)});
    return result;
}

} // namespace

void RectOverlay::shapeWindow() {
    if (!window || lost)
        return;
#ifndef RECT_OVERLAY_UNSHAPED
    // The window's pixels outside its shape are not drawn again, but not every compositor
    // leaves them out: XWayland hands the whole window to the Wayland compositor, which would
    // go on showing every earlier outline. So the stroke's old pixels are made transparent
    // while the shape still holds them.
    clearFootprint();
#endif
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
    followShape();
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

void RectOverlay::clearFootprint() {
    if (!gdk_window_is_visible(window))
        return;
    std::vector<XRectangle> old = xRectangles(footprint());
    if (old.empty())
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const GC gc = XCreateGC(display, GDK_WINDOW_XID(window), 0, nullptr);
    XSetForeground(display, gc, 0); // transparent: no alpha, and premultiplied
    XFillRectangles(display, GDK_WINDOW_XID(window), gc, old.data(), int(old.size()));
    XFreeGC(display, gc);
}

void RectOverlay::followShape() {
    // marco keeps the shape it met at the map and notices a new one only when the window
    // moves, and then only when it really moves. A move there and back costs the server
    // little: the window's pixels stay where they are.
    if (!gdk_window_is_visible(window))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const int x = monitor.x * scale, y = monitor.y * scale;
    XMoveWindow(display, GDK_WINDOW_XID(window), x + 1, y);
    XMoveWindow(display, GDK_WINDOW_XID(window), x, y);
}

void RectOverlay::cutToFootprint() {
    std::vector<XRectangle> exact = xRectangles(footprint());
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0,
                            0, exact.data(), int(exact.size()), ShapeSet, Unsorted);
}
