// The window's life and the events that reach it.
#include "x11_window.h"

#include "../rect_overlay.h"

#include <gdk/gdkx.h>

#include <X11/Xutil.h>

#include <cstdio>

namespace {

// Compositor rules (shadow, fade, blur) match on the class, so it must not follow the invocation
// name of whatever program embeds the overlay.
char windowInstance[] = "rect-overlay";
char windowClass[] = "Rect-overlay";

} // namespace

X11Window::X11Window(SurfaceHost& host, const Outline& outline) : host(host), outline(outline) {
    if (!watchDisplay()) {
        lost = true;
        host.markLost();
    }
}

X11Window::~X11Window() {
    if (!lost)
        unwatchDisplay();
    if (!window)
        return;
    g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
    onTop.reset();
    // A lost server took the window with it, and its connection must not be used again.
    if (!lost) {
        gdk_window_destroy(window);
        // Nothing iterates the display any more, so send the destruction now.
        gdk_display_flush(gdk_display_get_default());
    }
}

void X11Window::createWindow(const Monitor& chosen, const Rect& region) {
    monitor = chosen;
    rect = region;
    openWindow();
    GdkScreen* screen = gdk_screen_get_default();
    // The window goes from blended to drawn straight onto the screen and back.
    g_signal_connect(screen, "composited-changed", G_CALLBACK(onCompositedChanged), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
    onTop = std::make_unique<StayOnTop>(window);
}

void X11Window::openWindow() {
    GdkWindowAttr attributes{};
    attributes.event_mask = GDK_EXPOSURE_MASK;
    attributes.x = monitor.area.x;
    attributes.y = monitor.area.y;
    attributes.width = monitor.area.width;
    attributes.height = monitor.area.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(gdk_screen_get_default());
    attributes.window_type = GDK_WINDOW_TEMP;
    window = gdk_window_new(gdk_get_default_root_window(), &attributes,
                            GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);

    gdk_window_set_opaque_region(window, nullptr);
    gdk_window_set_keep_above(window, TRUE);
    gdk_event_handler_set(onDisplayEvent, this, nullptr);
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    // With no children the union of their input shapes is empty: every click goes through.
    gdk_window_set_child_input_shapes(window);
    gdk_window_set_accept_focus(window, FALSE);

    XClassHint hint{windowInstance, windowClass};
    XSetClassHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hint);
    shapeWindow();
}

void X11Window::reopenWindow() {
    // A window created now, shaped before it maps, is announced to the compositor like any new
    // one, whatever the compositor made of the old one.
    gdk_window_destroy(window);
    openWindow();
    if (onTop)
        onTop->follow(window);
}

GdkRectangle X11Window::wholeWindow() const {
    return {0, 0, monitor.area.width, monitor.area.height};
}

void X11Window::redraw(const Rect& region) {
    if (!window || lost)
        return;
    rect = region;
    // The shape first: the repaint it asks for then draws the region the shape was cut for.
    shapeWindow();
    const GdkRectangle whole = wholeWindow();
    gdk_window_invalidate_rect(window, &whole, FALSE);
}

void X11Window::handleEvent(GdkEvent* event) {
    if (gdk_event_get_event_type(event) == GDK_EXPOSE)
        paint();
}

void X11Window::compositedChanged() {
    // Without a compositor the window is drawn straight onto the screen: its shape keeps that to
    // the outline, which a repaint shows as it was.
    if (!gdk_screen_is_composited(gdk_screen_get_default())) {
        redraw(rect);
        return;
    }
    // A compositor that starts while the window is mapped may never draw it: xfwm4 leaves out
    // the override-redirect windows it finds mapped when it starts.
    reopenWindow();
}

void X11Window::monitorsChanged() {
    Monitor found = monitor;
    const bool onNow = host.findMonitor(found);
    if (!onNow && onMonitor)
        fprintf(stderr, "%s: could not identify monitor\n", programName);
    // A change elsewhere in the layout leaves the window alone.
    const PixelBox& a = monitor.area;
    const PixelBox& b = found.area;
    if (onNow && onMonitor && a.x == b.x && a.y == b.y && a.width == b.width &&
        a.height == b.height && found.scale == monitor.scale)
        return;
    if (onNow)
        monitor = found;
    onMonitor = onNow;
    // Rather than moved and resized, the window is made anew where the monitor now is: a new
    // window is one that nothing (a compositor, GDK's idea of the window's size) can have
    // half-noticed. Layout changes are rare, and a new window costs little more than a repaint.
    // With no monitor under the centre it stays hidden where it was.
    reopenWindow();
}

void X11Window::onDisplayEvent(GdkEvent* event, gpointer data) {
    static_cast<X11Window*>(data)->handleEvent(event);
}

void X11Window::onCompositedChanged(GdkScreen*, gpointer data) {
    static_cast<X11Window*>(data)->compositedChanged();
}

void X11Window::onMonitorsChanged(GdkScreen*, gpointer data) {
    static_cast<X11Window*>(data)->monitorsChanged();
}
