#include "x11/shaped_window.h"

#include "handles.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <string>
#include <vector>

namespace rectoverlay {

namespace {

// Compositor rules (shadow, fade, blur) match on the class, so it must not follow the invocation
// name of whatever program embeds the overlay.
char windowInstance[] = "rect-overlay";
char windowClass[] = "Rect-overlay";

std::vector<XRectangle> xRectangles(const std::vector<PixelBox>& boxes) {
    std::vector<XRectangle> result;
    for (const PixelBox& b : boxes)
        result.push_back({short(b.x), short(b.y), static_cast<unsigned short>(b.width),
                          static_cast<unsigned short>(b.height)});
    return result;
}

} // namespace

OwnedRegion regionOf(const std::vector<PixelBox>& boxes) {
    OwnedRegion region{cairo_region_create()};
    for (const PixelBox& b : boxes) {
        const cairo_rectangle_int_t box{b.x, b.y, b.width, b.height};
        cairo_region_union_rectangle(region.get(), &box);
    }
    return region;
}

ShapedWindow::ShapedWindow(const Monitor& monitor, const Outline& outline, const Rect& region,
                           bool hidden)
    : on(monitor), stroke(outline), drawn(region), offMonitor(hidden) {
    GdkWindowAttr attributes{};
    // Property notices tell when the server has caught up with a move.
    attributes.event_mask = GDK_EXPOSURE_MASK | GDK_PROPERTY_CHANGE_MASK;
    attributes.x = on.area.x;
    attributes.y = on.area.y;
    attributes.width = on.area.width;
    attributes.height = on.area.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(gdk_screen_get_default());
    attributes.window_type = GDK_WINDOW_TEMP;
    window = gdk_window_new(gdk_get_default_root_window(), &attributes,
                            GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    // GDK turns the window's sync counter odd as each frame starts and even once it is drawn.
    // mutter reads the counter as it takes the window on and shows nothing of it while it is odd;
    // should the frame end between that read and mutter's alarm on the counter, mutter waits for
    // a next frame that an idle overlay never draws. The overlay paints when it is moved, not at
    // the compositor's pace: without the counter, compositors show each paint as it comes, and
    // GDK, with frame sync off, does not wait for their word that a frame reached the screen.
    gdk_x11_window_set_frame_sync_enabled(window, FALSE);
    XDeleteProperty(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                    gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window),
                                                          "_NET_WM_SYNC_REQUEST_COUNTER"));

    gdk_window_set_opaque_region(window, nullptr);
    gdk_window_set_keep_above(window, TRUE);
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    // An empty input shape: every click goes through. (gdk_window_set_child_input_shapes, which
    // makes the same empty shape of a window without children, loses its region.)
    const OwnedRegion noInput{cairo_region_create()};
    gdk_window_input_shape_combine_region(window, noInput.get(), 0, 0);
    gdk_window_set_accept_focus(window, FALSE);

    Display* display = GDK_WINDOW_XDISPLAY(window);
    XClassHint hint{windowInstance, windowClass};
    XSetClassHint(display, GDK_WINDOW_XID(window), &hint);
    // A shadow would fall over the whole monitor, the window's extent, and beyond it. picom
    // leaves out the shadow of a window that asks so.
    const long noShadow = 0;
    XChangeProperty(
        display, GDK_WINDOW_XID(window),
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "_COMPTON_SHADOW"),
        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&noShadow), 1);
    shapeOverlooked = overlooksShapes();
    shape({});
}

ShapedWindow::~ShapedWindow() {
    if (window)
        gdk_window_destroy(window);
}

void ShapedWindow::forgetPaints() {
    // GDK keeps the areas it last painted into a window (for GL's buffer age) and frees them when
    // it handles a change of the window's size, but not when the window is destroyed: without a
    // change of size before the end, each overlay would leave them behind. Hidden first, so that
    // the change does not show.
    GdkDisplay* display = gdk_window_get_display(window);
    gdk_window_hide(window);
    gdk_window_resize(window, 1, 1);
    gdk_display_sync(display);
    while (GdkEvent* event = gdk_display_get_event(display))
        gdk_event_free(event);
}

bool ShapedWindow::visible() const {
    return gdk_window_is_visible(window);
}

void ShapedWindow::reshape(const Rect& region, const std::vector<PixelBox>& kept) {
    drawn = region;
    shape(kept);
}

bool ShapedWindow::overlooksShapes() {
    // The window manager names itself on the window that _NET_SUPPORTING_WM_CHECK points at.
    GdkDisplay* display = gdk_display_get_default();
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    auto property = [&](Window on, const char* name, Atom type) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(x, on, gdk_x11_get_xatom_by_name_for_display(display, name), 0, 64,
                               False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            actualType == type && data)
            value.assign(reinterpret_cast<const char*>(data),
                         format == 32 ? count * sizeof(long) : count * size_t(format / 8));
        if (data)
            XFree(data);
        return value;
    };
    // The check window may be gone by the time it is asked.
    gdk_x11_display_error_trap_push(display);
    const std::string check = property(GDK_ROOT_WINDOW(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    std::string name;
    if (check.size() == sizeof(long))
        name = property(Window(*reinterpret_cast<const long*>(check.data())), "_NET_WM_NAME",
                        gdk_x11_get_xatom_by_name_for_display(display, "UTF8_STRING"));
    gdk_x11_display_error_trap_pop_ignored(display);
    return name.find("Marco") != std::string::npos; // "Metacity (Marco)"
}

void ShapedWindow::shape(const std::vector<PixelBox>& kept) {
    // With no monitor under the region's centre there is nothing to show it on.
    if (offMonitor) {
        gdk_window_hide(window);
        return;
    }
    const std::vector<PixelBox> now = footprint();
    std::vector<PixelBox> boxes = now;
    boxes.insert(boxes.end(), kept.begin(), kept.end());
    shownBoxes = repaintBoxes(logicalCover(kept, on.scale), logicalCover(now, on.scale));
    // The server alone has the shape, exact to the device pixel, at once: before the window is
    // first mapped, and before the repaint that follows a move. GDK is not told of it: it would
    // hand the server a copy of its own, in logical pixels, at its next paint, and every change
    // of shape costs a compositor a repaint (xcompmgr of the shape's extents, picom of the
    // window's). The paint keeps to the shape by itself, box by box.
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

void ShapedWindow::showThenRaise() {
    // Mapped before it is raised, never raised first as gdk_window_show does. xcompmgr (1.1.8)
    // decides whether a window casts a shadow (none for one with an alpha channel) only as it
    // sees the window mapped; a restack it hears of before then, once other windows have come
    // above this one, gives the window a shadow as large as itself, which it keeps: the whole
    // monitor darkened, and the next one's edge.
    gdk_window_show_unraised(window);
    gdk_window_raise(window);
}

std::vector<PixelBox> ShapedWindow::footprint() const {
    return outlineFootprint(drawn, on.area, on.scale, stroke.lineWidth);
}

void ShapedWindow::followShape() {
    // marco keeps the shape it met at the map and notices a new one only when the window
    // moves, and then only when it really moves. A move there and back leaves the window's
    // pixels where they are, but other compositors repaint the window's whole extent for it
    // (xcompmgr: ten times the server's cost of a move at 3840x2160), so it is made for marco
    // alone.
    if (!shapeOverlooked || !gdk_window_is_visible(window))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(window);
    const int x = on.area.x * on.scale, y = on.area.y * on.scale;
    XMoveWindow(display, GDK_WINDOW_XID(window), x + 1, y);
    XMoveWindow(display, GDK_WINDOW_XID(window), x, y);
}

void ShapedWindow::cutTo(const std::vector<PixelBox>& boxes) {
    std::vector<XRectangle> exact = xRectangles(boxes);
    XShapeCombineRectangles(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), ShapeBounding, 0,
                            0, exact.data(), int(exact.size()), ShapeSet, Unsorted);
}

} // namespace rectoverlay
